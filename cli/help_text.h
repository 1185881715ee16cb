// The help the program prints, in its own words and within the terminal's
// width:
//  - HelpFormatter, CLI11's formatter with every line wrapped to
//    helpWidth(), an option's description continuing under itself;
//  - helpWidth(): the terminal's columns when standard output is one, else
//    COLUMNS, else 80; never below 40 or above 100, for readable lines;
//  - usageMessage(): a parse error of CLI11, said as the program says
//    everything, naming the option or value at fault;
//  - commandList(): the commands this build has, as "trace, info, render
//    or play".
#pragma once

#include <CLI/CLI.hpp>
#include <string>

int helpWidth();

// `text` with each line longer than `width` broken at spaces, the rest of
// a line indented as far as the text it continues (an option's
// description, or the line's own indent).
std::string wrapHelp(const std::string &text, int width);

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override;
};

std::string commandList(const CLI::App &app);

// `command` is the one being parsed (the program itself before a command
// is named).
std::string usageMessage(const CLI::ParseError &error, const CLI::App &command);
