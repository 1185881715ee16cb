// A shared library opened by path, closed when the object goes away. The
// platform's loader lives in dynamic_library_<platform>.cpp.
#pragma once

#include <filesystem>

class DynamicLibrary {
  public:
    // Throws Failure naming the path and the loader's reason.
    explicit DynamicLibrary(const std::filesystem::path &path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // The module's entry point, or nullptr when the library has none.
    void *findEntry(const char *name) const;

  private:
    std::filesystem::path path_;
    void *handle_;
};

// The folder holding the running executable.
std::filesystem::path executableDirectory();
