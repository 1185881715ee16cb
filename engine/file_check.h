// What keeps a path from being opened as an input file: "no such file",
// "is a directory", the system's own reason (a link loop, permission
// denied, a name too long), or nothing (an empty string).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

inline std::string inputFileProblem(const std::filesystem::path &path) {
    if (path.empty()) return "no such file (the name is empty)";
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) return error.message();
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory";
    return "";
}

// The same, for a file that must be read whole from its start (a module, a
// picture): a FIFO, a device or a socket will not do either.
inline std::string regularFileProblem(const std::filesystem::path &path) {
    std::string problem = inputFileProblem(path);
    std::error_code error;
    if (problem.empty() && !std::filesystem::is_regular_file(path, error))
        problem = "not a regular file (a FIFO, device or socket)";
    return problem;
}
