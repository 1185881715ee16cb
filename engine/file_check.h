// What keeps a path from being opened as an input file: "no such file",
// "is a directory", or nothing (an empty string).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

inline std::string inputFileProblem(const std::filesystem::path &path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) return "no such file";
    if (std::filesystem::is_directory(status)) return "is a directory";
    return "";
}
