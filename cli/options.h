// Option helpers the commands share.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/frame_rate.h"

// --module PATH, defaulting to QuivelleVis.svp beside the executable.
void addModuleOption(CLI::App *command, std::filesystem::path *modulePath);

struct PictureSize {
    int width;
    int height;
};

// "WxH" within the given bounds, else Failure.
PictureSize parseSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                      int maxHeight);

// Seconds, as FFmpeg takes them: "90", "1.5", "1:30" or "01:02:03.25"
// (minutes and seconds below 60 after a colon), else Failure naming `option`.
double parseTime(const std::string &text, const std::string &option);
// Seconds for a message: "3", "2.5", "0.021"; very large ones as "1e+15".
std::string secondsText(double seconds);

// Frames a second as num / den: "60", "29.97" or "30000/1001"; Failure
// unless it lies from 1 to 240.
FrameRate parseFrameRate(const std::string &text);

// Bits a second as FFmpeg writes them: "192k", "2.5M" or "800000", else
// Failure naming `option`.
int64_t parseBitrate(const std::string &text, const std::string &option);
