// Runs a shell command for a test, as a user would type it, and collects
// what it printed, leaving no file behind. Each command gets a time limit:
// a child that hangs is killed and its test fails, instead of stalling the
// whole run.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "test/temp_folder.h"

struct ProcessResult {
    int status;  // the exit status; 124 when the time limit ran out
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

inline ProcessResult runProcess(const std::string &command, int limitSeconds = 300) {
    // Standard error goes to a file of the test program's own folder, read
    // once the command is done: a daemon the command starts (Wine's server,
    // say) may hold it open long after, where a pipe would wait for it.
    static std::atomic<int> calls{0};
    const std::string errPath = (suiteFolder() / ("stderr-" + std::to_string(++calls))).string();
    ProcessResult result{-1, {}, {}};
    const std::string limited = "timeout -k 5 " + std::to_string(limitSeconds) + " sh -c " +
                                shellQuoted(command) + " 2>'" + errPath + "'";
    FILE *pipe = popen(limited.c_str(), "r");
    char chunk[4096];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
        result.out.append(chunk, got);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ostringstream err;
    err << std::ifstream(errPath).rdbuf();
    result.err = err.str();
    std::remove(errPath.c_str());
    if (result.status == 124)
        ADD_FAILURE() << "gave up after " << limitSeconds << " s: " << command;
    return result;
}
