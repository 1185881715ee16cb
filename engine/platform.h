// What the engine and its front ends need from the operating system, implemented in
// platform_posix.cpp and platform_windows.cpp.
#pragma once

#include <filesystem>

// A shared library opened by path, closed when the object goes away.
class DynamicLibrary {
  public:
    // Throws Failure naming the path and the loader's reason.
    explicit DynamicLibrary(const std::filesystem::path &path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    // The exported function `name`, or nullptr when the library has none.
    // Where exports also have ordinals (Windows), the one at `ordinal` must
    // be the same function, else Failure.
    void *findEntry(const char *name, int ordinal) const;

  private:
    std::filesystem::path path_;
    void *handle_;
};

// The running executable, or an empty path when the system cannot say
// (Linux without /proc mounted and no name from exec). Never throws.
std::filesystem::path executablePath();

// The shared library (or executable) whose code holds `address`, or an
// empty path when the system cannot say. Never throws.
std::filesystem::path libraryContaining(const void *address);

// Standard input and output carry bytes unchanged: level files are binary,
// and trace output must match byte for byte across platforms.
void useBinaryStandardStreams();
