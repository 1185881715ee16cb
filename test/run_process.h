// Runs a shell command for a test and collects what it printed.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

struct ProcessResult {
    int status;
    std::string out;
    std::string err;
};

inline ProcessResult runProcess(const std::string &command) {
    // Tests run in parallel processes: each keeps its own stderr file.
    const std::string errPath =
        testing::TempDir() + "quivelle_stderr_" + std::to_string(getpid()) + ".txt";
    ProcessResult result{-1, {}, {}};
    FILE *pipe = popen((command + " 2>'" + errPath + "'").c_str(), "r");
    char chunk[4096];
    while (size_t got = std::fread(chunk, 1, sizeof chunk, pipe))
        result.out.append(chunk, got);
    const int raw = pclose(pipe);
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ostringstream err;
    err << std::ifstream(errPath).rdbuf();
    result.err = err.str();
    return result;
}
