#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <string>

#include "engine/failure.h"
#include "engine/platform.h"

DynamicLibrary::DynamicLibrary(const std::filesystem::path &path) : path_(path) {
    // An absolute path keeps dlopen from searching the library path for a
    // bare file name: the module loaded is the file the user named.
    const std::string absolute = std::filesystem::absolute(path).string();
    handle_ = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        // dlerror repeats the path before its reason; keep only the reason.
        std::string reason = dlerror();
        if (reason.starts_with(absolute + ": ")) reason.erase(0, absolute.size() + 2);
        throw Failure("cannot load module " + path.string() + ": not a loadable library (" +
                      reason + ")");
    }
}

DynamicLibrary::~DynamicLibrary() {
    dlclose(handle_);
}

// ELF has no export ordinals: the name alone finds the entry.
void *DynamicLibrary::findEntry(const char *name, int) const {
    return dlsym(handle_, name);
}

std::filesystem::path executablePath() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return path;
    // Without /proc, the name the program was started by, which the kernel
    // passes to every process, taken from the folder it started in.
    const char *started = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (!started || !*started) return {};
    path = std::filesystem::absolute(started, error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path libraryContaining(const void *address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
    return error ? std::filesystem::path() : path;
}

void useBinaryStandardStreams() {}
