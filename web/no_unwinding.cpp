// The WebAssembly build has no unwinding (Debian's libc++abi for wasm32
// leaves it out), so a throw, which the engine keeps for what cannot go on
// (memory exhausted), ends the call with a trap: the script sees a
// WebAssembly.RuntimeError and the page reports it.
#include <cstddef>

extern "C" void *__cxa_allocate_exception(size_t) {
    __builtin_trap();
}
extern "C" [[noreturn]] void __cxa_throw(void *, void *, void (*)(void *)) {
    __builtin_trap();
}
