#include "cli/media/title_font.h"

#include <fontconfig/fontconfig.h>

#include <memory>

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

std::string fontWithEvery(const std::string &text) {
    const std::unique_ptr<FcCharSet, CharSetFreer> needed(FcCharSetCreate());
    const auto *bytes = reinterpret_cast<const FcChar8 *>(text.data());
    for (size_t at = 0; at < text.size();) {
        FcChar32 character = 0;
        const int length = FcUtf8ToUcs4(bytes + at, &character, static_cast<int>(text.size() - at));
        if (length <= 0) throw Failure("the title is not UTF-8 text: " + text);
        // Spaces and controls need no glyph of their own.
        if (character > ' ') FcCharSetAddChar(needed.get(), character);
        at += static_cast<size_t>(length);
    }
    const std::unique_ptr<FcPattern, PatternFreer> pattern(
        FcNameParse(reinterpret_cast<const FcChar8 *>("DejaVu Sans")));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    const std::unique_ptr<FcFontSet, FontSetFreer> fonts(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result));
    if (!fonts || fonts->nfont == 0) throw Failure("fontconfig knows no font to draw the title in");
    for (int i = 0; i < fonts->nfont; i++) {
        FcCharSet *has = nullptr;
        FcChar8 *file = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch &&
            FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch &&
            FcCharSetIsSubset(needed.get(), has))
            return reinterpret_cast<const char *>(file);
    }
    throw Failure("no installed font has every character of the title \"" + text +
                  "\" (fontconfig lists them: fc-list)");
}

}  // namespace

// fontconfig is started for the one search and finished after it: drawtext
// is handed the file itself and never asks fontconfig again, and what it
// would keep would stay allocated to the end of the render.
std::string titleFontFile(const std::string &text) {
    if (!FcInit()) throw Failure("fontconfig cannot start: no font can be found for the title");
    struct Finish {
        ~Finish() { FcFini(); }
    } finish;
    return fontWithEvery(text);
}
