// Runs a shell command for a test, as a user would type it, and collects
// what it printed. Each command gets a time limit: a child that hangs is
// killed and its test fails, instead of stalling the whole run.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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
    // Tests run in parallel processes: each keeps its own stderr file.
    const std::string errPath =
        testing::TempDir() + "quivelle_stderr_" + std::to_string(getpid()) + ".txt";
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
    if (result.status == 124)
        ADD_FAILURE() << "gave up after " << limitSeconds << " s: " << command;
    return result;
}
