// The quivelle program's command line: its description, --version, and
// each command with its options, as one CLI::App. main parses it; the
// shell completions are made from it, so that they offer exactly what it
// takes. `arguments` is the whole command line, kept as long as `app`
// parses (render reads it).
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

void describeProgram(CLI::App &app, const std::vector<std::string> &arguments);
