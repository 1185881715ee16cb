// The quivelle subcommands. Each add*Command registers its options and the
// callback that runs it; a callback reports failure by throwing Failure.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

void addTraceCommand(CLI::App &app);
void addInfoCommand(CLI::App &app);
// `arguments` is the whole command line, kept for as long as `app` parses:
// render tells apart an option's optional value given as "--cover FILE"
// from one given as "--cover=FILE".
void addRenderCommand(CLI::App &app, const std::vector<std::string> &arguments);
void addPlayCommand(CLI::App &app);
