// Option helpers the commands share.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

// --module PATH, defaulting to QuivelleVis.svp beside the executable.
void addModuleOption(CLI::App *command, std::filesystem::path *modulePath);

struct PictureSize {
    int width;
    int height;
};

// "WxH" within the given bounds, else Failure.
PictureSize parseSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                      int maxHeight);
