// The font a title is drawn in, found by fontconfig: DejaVu Sans where it
// has every character of the text, otherwise the first installed font, in
// fontconfig's order of likeness to it, that has them all (Japanese, say).
#pragma once

#include <string>

// The font file for `text` (UTF-8). Throws Failure when fontconfig knows no
// font at all, or none that has every character.
std::string titleFontFile(const std::string &text);
