// What tests read back of a program's work, through the tools a user has:
// pictures decoded by FFmpeg, and a command's peak memory by GNU time.
//
//   decodedPixels(file, format, before, after)
//       every frame of `file` as raw bytes of the pixel format `format`
//       (bgra, rgb24, ...), ffmpeg's options `before` the input (-ss 2,
//       -pattern_type glob) and `after` it (-frames:v 1, -vf ...); a
//       decoding failure fails the test
//   peakKilobytes(command)
//       runs the shell command and gives its largest resident size, in kB;
//       a command that fails fails the test
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "test/run_process.h"
#include "test/temp_folder.h"

inline std::string decodedPixels(const std::string &file, const std::string &format,
                                 const std::string &before = "", const std::string &after = "") {
    const auto result = runProcess("ffmpeg -v error " + before + " -i " + shellQuoted(file) + " " +
                                   after + " -f rawvideo -pix_fmt " + format + " -");
    EXPECT_EQ(result.status, 0) << file << ": " << result.err;
    return result.out;
}

inline long peakKilobytes(const std::string &command) {
    static int calls = 0;
    const std::string report = (suiteFolder() / ("peak-" + std::to_string(++calls))).string();
    const auto result = runProcess("/usr/bin/time -f %M -o " + shellQuoted(report) + " sh -c " +
                                   shellQuoted(command));
    EXPECT_EQ(result.status, 0) << command << ": " << result.err;
    std::ifstream in(report);
    long kilobytes = 0;
    in >> kilobytes;
    std::remove(report.c_str());
    return kilobytes;
}
