// Text bound for the terminal. A message may quote what a file says (a
// tag, a file name, a playlist's line): its control characters (ESC, BEL,
// C1's CSI and OSC, DEL) would otherwise set the terminal's title, move the
// cursor or clear the screen. They are shown as escapes (\e, \x07, \u009b),
// as are bytes that are not UTF-8; line breaks between a message's lines
// stay.
#pragma once

#include <string>
#include <string_view>

// `text` with every control character but the line break escaped.
std::string printable(std::string_view text);

// "quivelle: TEXT" on standard error, printable, as one line of its own
// (on a terminal, in place of a progress bar drawn there).
void warn(std::string_view text);
