/*
 * Puts CLI11's output into the program's own form. Help is laid out by CLI11 first and then broken
 * again line by line to the width found for the terminal. Parse errors are told apart by exception
 * type and by CLI11's wording, then rephrased, so several branches depend on the exact text of its
 * messages; one that matches no branch is returned unchanged.
 */
#include "cli/help_text.h"

#include <stdlib.h>
#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <sstream>

int helpWidth() {
    int width = 0;
#ifndef _WIN32
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0) width = size.ws_col;
#endif
    // A terminal can report 0 columns, so COLUMNS is asked then too; atoi gives 0 for text that is
    // no number, which ends up as 80.
    if (width == 0)
        if (const char *columns = getenv("COLUMNS")) width = atoi(columns);
    if (width <= 0) width = 80;
    return std::clamp(width, 40, 100);
}

namespace {

// Where the words of a line begin that its continuation lines follow: after
// the first run of two spaces past the indent (an option's name, then its
// description), else the indent itself.
size_t continuationIndent(const std::string &line) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) return 0;
    const size_t gap = line.find("  ", indent);
    if (gap != std::string::npos) {
        const size_t words = line.find_first_not_of(' ', gap);
        // Words that start too far right would leave a narrow column, so the plain indent is used
        // instead: in a 120-character line they must start before 120 / 2 + 20 = 80.
        if (words != std::string::npos && words < line.size() / 2 + 20) return words;
    }
    return indent;
}

}  // namespace

std::string wrapHelp(const std::string &text, int width) {
    std::istringstream lines(text);
    std::string wrapped, line;
    while (std::getline(lines, line)) {
        const size_t indent = continuationIndent(line);
        const size_t limit = static_cast<size_t>(width);
        while (line.size() > limit) {
            // A space at index `limit` itself will do, as exactly `limit` characters stand before
            // it.
            size_t cut = line.rfind(' ', limit);
            // With no space between the indent and the limit, the search goes forward, so a long
            // word such as a path stays whole and its line runs past the limit.
            if (cut == std::string::npos || cut <= indent) cut = line.find(' ', limit);
            if (cut == std::string::npos) break;
            wrapped += line.substr(0, line.find_last_not_of(' ', cut) + 1) + "\n";
            const size_t next = line.find_first_not_of(' ', cut);
            if (next == std::string::npos) {
                line.clear();
                break;
            }
            line = std::string(indent, ' ') + line.substr(next);
        }
        // Blank lines of the text are kept, and a last line without a newline gains one.
        if (!line.empty() || !lines.eof()) wrapped += line + "\n";
    }
    return wrapped;
}

std::string HelpFormatter::make_help(const CLI::App *app, std::string name,
                                     CLI::AppFormatMode mode) const {
    return wrapHelp(CLI::Formatter::make_help(app, std::move(name), mode), helpWidth());
}

std::string commandList(const CLI::App &app) {
    // The filter matters: without one, CLI11 returns the subcommands already parsed, not those
    // registered.
    const auto commands = app.get_subcommands([](const CLI::App *) { return true; });
    std::string list;
    for (size_t i = 0; i < commands.size(); i++)
        list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    return list;
}

namespace {

// The first word after CLI11's "...: ", the option or value it speaks of.
std::string namedIn(const std::string &message) {
    const size_t colon = message.find(": ");
    std::string rest = colon == std::string::npos ? message : message.substr(colon + 2);
    return rest.substr(0, rest.find(' '));
}

}  // namespace

std::string usageMessage(const CLI::ParseError &error, const CLI::App &command) {
    const std::string what = error.what();
    const bool required = dynamic_cast<const CLI::RequiredError *>(&error) != nullptr;
    // An unknown option is the fault even where CLI11 found a missing one
    // first (it checks what is required before what is left over).
    const std::vector<std::string> left = command.remaining();
    if (dynamic_cast<const CLI::ExtrasError *>(&error) || (!left.empty() && required)) {
        const std::string extra = left.empty() ? namedIn(what) : left.front();
        return extra + (extra.rfind('-', 0) == 0 ? ": no such option" : ": unexpected argument");
    }
    if (required) {
        if (what == "A subcommand is required")
            return "expected a command: " + commandList(command);
        // "--output is required" becomes "no --output given; it is required".
        return "no " + what.substr(0, what.find(' ')) + " given; it is required";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch *>(&error))
        return what.substr(0, what.find(':')) + " needs a value";
    // "--jobs: Value 100 not in range 1 to 64"
    const size_t value = what.find(": Value "), range = what.find(" not in range ");
    // Here `value` is 6 and `range` is 17, so the 3 characters from 14 on are "100", and the
    // result is "--jobs 100: expected a number from 1 to 64".
    if (value != std::string::npos && range != std::string::npos && range > value) {
        const std::string bounds = what.substr(range + 14);
        const size_t to = bounds.find(" to ");
        if (to != std::string::npos)
            return what.substr(0, value) + " " + what.substr(value + 8, range - value - 8) +
                   ": expected a number from " + bounds.substr(0, to) + " to " +
                   bounds.substr(to + 4);
    }
    // "Could not convert: --jobs = x"
    const std::string unconverted = "Could not convert: ";
    const size_t equals = what.find(" = ");
    if (what.rfind(unconverted, 0) == 0 && equals != std::string::npos)
        return what.substr(unconverted.size(), equals - unconverted.size()) + " " +
               what.substr(equals + 3) + ": expected a number";
    return what;
}
