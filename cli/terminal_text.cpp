/*
 * Makes text fit to show on a terminal: printable walks it one UTF-8 sequence at a time, and warn
 * sends its result to standard error.
 */
#include "cli/terminal_text.h"

#include <unistd.h>

#include <cstdio>

#include "cli/utf8.h"

namespace {

// `form` must take exactly one unsigned value; a result over 15 characters would be cut.
std::string escaped(const char *form, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

}  // namespace

std::string printable(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Length 0, a byte that starts no valid sequence, is handled first: the 0xC2 test further
        // down reads the next byte, which a valid sequence has.
        const size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            shown += escaped("\\x%02x", byte);
            at++;
        } else if (byte == '\n') {
            shown += '\n';
            at++;
        } else if (byte == 0x1B) {
            shown += "\\e";
            at++;
        } else if (byte < 0x20 || byte == 0x7F) {
            shown += escaped("\\x%02x", byte);
            at++;
        } else if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
            // U+0080 to U+009F, the C1 controls.
            shown += escaped("\\u%04x", static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

// The line-clearing sequence stays outside printable, which would show its ESC as \e.
void warn(std::string_view text) {
    // On a terminal, over a progress bar that may be on the line.
    std::fprintf(stderr, "%squivelle: %s\n", isatty(STDERR_FILENO) ? "\r\033[K" : "",
                 printable(text).c_str());
}
