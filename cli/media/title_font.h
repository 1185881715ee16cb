// The font a title is drawn in, found by fontconfig: DejaVu Sans where it
// has every character of the text, otherwise the first installed font, in
// fontconfig's order of likeness to it, that has them all (Japanese, say),
// and where none has them all the one that has the most. A title always
// draws: what no font has, and control characters, are left out.
#pragma once

#include <string>

struct TitleFont {
    std::string file;     // the font file, for drawtext
    std::string text;     // what of the title is drawn, UTF-8
    std::string missing;  // the characters left out for want of a font, if any
};

// The font for `title` (UTF-8, as repairedUtf8 leaves it). Throws Failure
// when fontconfig knows no font at all.
TitleFont titleFont(const std::string &title);
