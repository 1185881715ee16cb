// The quivelle subcommands. Each add*Command registers its options and the
// callback that runs it; a callback reports failure by throwing Failure.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>

// --module PATH, defaulting to QuivelleVis.svp beside the executable.
void addModuleOption(CLI::App *command, std::filesystem::path *modulePath);

struct Size {
    int width;
    int height;
};

// "WxH" within the given bounds, else Failure.
Size parseSize(const std::string &text, int minWidth, int minHeight, int maxWidth, int maxHeight);

void addTraceCommand(CLI::App &app);
void addInfoCommand(CLI::App &app);
void addRenderCommand(CLI::App &app);
void addPlayCommand(CLI::App &app);
