/*
 * Opens libraries, looks up their exports and finds the file behind a piece of running code, all
 * through the Windows loader. Both path queries share one helper that grows its buffer until the
 * name fits.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "engine/failure.h"
#include "engine/platform.h"

static std::string lastErrorText() {
    // Read before any other system call can overwrite it.
    const DWORD code = GetLastError();
    char *text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast and the
    // LocalFree below.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string reason = length ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // System messages end in a full stop and line break, which would spoil the one-line message
    // around them.
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

DynamicLibrary::DynamicLibrary(const std::filesystem::path &path) : path_(path) {
    // An absolute path keeps LoadLibrary from searching the DLL path.
    handle_ = LoadLibraryW(std::filesystem::absolute(path).c_str());
    // A throw here skips the destructor, so FreeLibrary only gets a handle that loaded.
    if (!handle_)
        throw Failure("cannot load module " + path.string() + ": not a loadable library (" +
                      lastErrorText() + ")");
}

DynamicLibrary::~DynamicLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void *DynamicLibrary::findEntry(const char *name, int ordinal) const {
    const HMODULE module = static_cast<HMODULE>(handle_);
    const FARPROC byName = GetProcAddress(module, name);
    if (!byName) return nullptr;
    const FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(ordinal));
    if (byOrdinal != byName)
        throw Failure("cannot load module " + path_.string() + ": ordinal " +
                      std::to_string(ordinal) + " is not " + name);
    return reinterpret_cast<void *>(byName);
}

static std::filesystem::path fileOf(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        // A length equal to the buffer size means the name was cut off, so the buffer doubles,
        // from 260 to 520 and on, and the call repeats.
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path executablePath() {
    return fileOf(nullptr);
}

std::filesystem::path libraryContaining(const void *address) {
    HMODULE module = nullptr;
    // The flags make the second argument an address instead of a name and leave the reference
    // count alone, so nothing has to be released.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(address), &module))
        return {};
    return fileOf(module);
}

// Text mode would turn each written newline into two bytes and drop carriage returns on reading.
void useBinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}
