// The quivelle subcommands. Each add*Command registers its options and the
// callback that runs it; a callback reports failure by throwing Failure.
#pragma once

#include <CLI/CLI.hpp>

void addTraceCommand(CLI::App &app);
void addInfoCommand(CLI::App &app);
void addRenderCommand(CLI::App &app);
void addPlayCommand(CLI::App &app);
