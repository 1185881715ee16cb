// A virtual X display of the test's own: Xvfb on a free display number it
// picks itself (-displayfd), of 24 bits a pixel unless asked for another
// depth, stopped when the object goes. name() is empty when Xvfb could not
// start.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "test/run_process.h"

class VirtualDisplay {
  public:
    explicit VirtualDisplay(int depth = 24) {
        const std::string numberFile =
            testing::TempDir() + "xvfb-display-" + std::to_string(getpid());
        const std::string pidFile = numberFile + ".pid";
        runProcess("Xvfb -displayfd 3 -screen 0 1024x768x" + std::to_string(depth) +
                   " -nolisten tcp 3>'" + numberFile + "' >/dev/null 2>&1 & echo $! > '" + pidFile +
                   "'");
        for (int i = 0; i < 200 && name_.size() < 2; i++) {
            usleep(50000);
            name_ = ":" + runProcess("cat '" + numberFile + "'").out;
            name_.erase(name_.find_last_not_of('\n') + 1);
        }
        if (name_.size() < 2) name_.clear();
        pid_ = runProcess("cat '" + pidFile + "'").out;
        std::filesystem::remove(numberFile);
        std::filesystem::remove(pidFile);
    }
    ~VirtualDisplay() { runProcess("kill " + pid_); }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    const std::string &name() const { return name_; }

  private:
    std::string name_;
    std::string pid_;
};
