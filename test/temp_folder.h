// A folder of a test's own: made, empty, under the test run's temporary
// folder, and removed with all it holds when the test ends. A folder that
// cannot be made fails the test at once. suiteFolder() is one for a test
// program's files that several tests share, removed when it exits.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class TempFolder {
  public:
    explicit TempFolder(const std::string &prefix) {
        std::string name = testing::TempDir() + prefix + ".XXXXXX";
        if (!mkdtemp(name.data())) throw std::runtime_error("cannot make " + name);
        path_ = name;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The test program's own folder, made on first use.
inline const std::filesystem::path &suiteFolder() {
    static const TempFolder folder("suite");
    return folder.path();
}
