#include "cli/media/title_font.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/failure.h"

namespace {

struct PatternFreer {
    void operator()(FcPattern *pattern) const { FcPatternDestroy(pattern); }
};
struct CharSetFreer {
    void operator()(FcCharSet *set) const { FcCharSetDestroy(set); }
};
struct FontSetFreer {
    void operator()(FcFontSet *set) const { FcFontSetDestroy(set); }
};

struct Character {
    FcChar32 code;
    std::string bytes;
};

// The title's characters, without controls: C0's line breaks and tabs
// become spaces, the rest of C0, DEL and C1 go (a tag may hold anything).
std::vector<Character> drawableCharacters(const std::string &title) {
    std::vector<Character> characters;
    const auto *bytes = reinterpret_cast<const FcChar8 *>(title.data());
    for (size_t at = 0; at < title.size();) {
        FcChar32 code = 0;
        int length = FcUtf8ToUcs4(bytes + at, &code, static_cast<int>(title.size() - at));
        if (length <= 0) {  // not UTF-8: repairedUtf8 leaves none such
            code = 0xFFFD;
            length = 1;
        }
        const std::string text = title.substr(at, static_cast<size_t>(length));
        at += static_cast<size_t>(length);
        if (code == '\t' || code == '\n' || code == '\r')
            characters.push_back({' ', " "});
        else if (code >= ' ' && !(code >= 0x7F && code < 0xA0))
            characters.push_back({code, text});
    }
    return characters;
}

TitleFont chooseFont(const std::string &title) {
    const std::vector<Character> characters = drawableCharacters(title);
    const std::unique_ptr<FcPattern, PatternFreer> pattern(
        FcNameParse(reinterpret_cast<const FcChar8 *>("DejaVu Sans")));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcFontSet, FontSetFreer> fonts(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!fonts || fonts->nfont == 0) throw Failure("fontconfig knows no font to draw the title in");
    // The first font with the most of the characters; spaces need no glyph.
    FcCharSet *best = nullptr;
    const FcChar8 *bestFile = nullptr;
    size_t bestCount = 0;
    const size_t visible = static_cast<size_t>(std::count_if(
        characters.begin(), characters.end(), [](const Character &c) { return c.code > ' '; }));
    for (int i = 0; i < fonts->nfont && (!bestFile || bestCount < visible); i++) {
        FcCharSet *has = nullptr;
        FcChar8 *file = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
            FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        size_t count = 0;
        for (const Character &c : characters)
            count += c.code > ' ' && FcCharSetHasChar(has, c.code);
        if (!bestFile || count > bestCount) {
            best = has;
            bestFile = file;
            bestCount = count;
        }
    }
    if (!bestFile) throw Failure("fontconfig knows no font to draw the title in");
    TitleFont font{reinterpret_cast<const char *>(bestFile), "", ""};
    for (const Character &c : characters)
        (c.code <= ' ' || FcCharSetHasChar(best, c.code) ? font.text : font.missing) += c.bytes;
    return font;
}

}  // namespace

// fontconfig is started for the one search and finished after it: drawtext
// is handed the file itself and never asks fontconfig again, and what it
// would keep would stay allocated to the end of the render.
TitleFont titleFont(const std::string &title) {
    if (!FcInit()) throw Failure("fontconfig cannot start: no font can be found for the title");
    struct Finish {
        ~Finish() { FcFini(); }
    } finish;
    return chooseFont(title);
}
