/*
 * Turns the text of command-line options into numbers, and times back into text for messages. The
 * parsers read with std::from_chars, which ignores the locale and says where it stopped, so
 * trailing characters they do not know are refused, not dropped. Bad input throws a UsageFailure
 * that names the option and repeats the text given. Nothing is kept between calls.
 */
#include "cli/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "cli/usage_failure.h"
#include "engine/failure.h"
#include "engine/module_loader.h"

// Where the module is looked for, in the words of the system it runs on.
#ifdef _WIN32
constexpr const char *moduleHelp =
    "Module library to load (default: the QuivelleVis.svp beside quivelle.exe); like any "
    "plugin, its code runs inside quivelle, so load only modules you trust";
#else
constexpr const char *moduleHelp =
    "Module library to load (default: the QuivelleVis.svp beside quivelle, else the installed "
    "one in LIBDIR/quivelle/); like any plugin, its code runs inside quivelle, so load only "
    "modules you trust";
#endif

void addModuleOption(CLI::App *command, std::filesystem::path *modulePath) {
    *modulePath = defaultModulePath();
    // CLI11 writes through this reference while parsing, so the path must outlive that; the
    // default set above stands when the option is absent.
    command->add_option("--module", *modulePath, moduleHelp)->type_name("FILE");
}

PictureSize parseSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                      int maxHeight) {
    PictureSize size{0, 0};
    const char *end = text.data() + text.size();
    auto [afterWidth, widthError] = std::from_chars(text.data(), end, size.width);
    const bool separated = widthError == std::errc() && afterWidth != end &&
                           (*afterWidth == 'x' || *afterWidth == 'X');
    // Reads on only when there is a separator: for "1280", afterWidth is the end of the text and
    // afterWidth + 1 would lie beyond it.
    auto [afterHeight, heightError] =
        separated ? std::from_chars(afterWidth + 1, end, size.height)
                  : std::from_chars_result{afterWidth, std::errc::invalid_argument};
    if (!separated || heightError != std::errc() || afterHeight != end)
        throw UsageFailure("--size " + text + ": expected WIDTHxHEIGHT such as 1280x720");
    if (size.width < minWidth || size.height < minHeight || size.width > maxWidth ||
        size.height > maxHeight)
        throw UsageFailure("--size " + text + ": must be from " + std::to_string(minWidth) + "x" +
                           std::to_string(minHeight) + " to " + std::to_string(maxWidth) + "x" +
                           std::to_string(maxHeight));
    return size;
}

namespace {

// True only when the whole of text is a number. A minus sign is taken, so callers check the sign
// themselves, and value may be written even on failure, as 30 is for "30x".
bool parseWhole(std::string_view text, int64_t *value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

double parseTime(const std::string &text, const std::string &option) {
    const UsageFailure bad(option + " " + text + ": expected seconds or [[HH:]MM:]SS[.frac]");
    std::string_view rest = text;
    const bool negative = rest.starts_with('-');
    if (negative) rest.remove_prefix(1);
    std::vector<std::string_view> fields;
    for (size_t colon; (colon = rest.find(':')) != std::string_view::npos;) {
        fields.push_back(rest.substr(0, colon));
        rest.remove_prefix(colon + 1);
    }
    if (fields.size() > 2) throw bad;
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(rest.data(), rest.data() + rest.size(), seconds, std::chars_format::fixed);
    // The fixed format stops at an exponent, so "1e3" fails the end check, but it still reads
    // "inf" and "nan", hence isfinite. Sixty or more is refused only after a colon: "90" passes,
    // "1:60" does not.
    if (rest.empty() || error != std::errc() || end != rest.data() + rest.size() ||
        !std::isfinite(seconds) || (!fields.empty() && seconds >= 60))
        throw bad;
    // Goes from the minutes back to the hours, the weight growing 60 times a step: 1:02:03.5 is
    // 3.5 + 2 * 60 + 1 * 3600 = 3723.5.
    double scale = 60;
    for (size_t i = fields.size(); i-- > 0; scale *= 60) {
        int64_t whole = 0;
        if (!parseWhole(fields[i], &whole) || whole < 0 ||
            (i == 1 && fields.size() == 2 && whole >= 60))
            throw bad;
        seconds += static_cast<double>(whole) * scale;
    }
    return negative ? -seconds : seconds;
}

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(seconds) < 1e9 ? "%.3f" : "%.3g", seconds);
    std::string shown = text;
    // 2.500 becomes 2.5 and 3.000 becomes 3. With an exponent, as in 1.5e+20, the last zeros
    // belong to the exponent and must stay.
    if (shown.find('.') != std::string::npos && shown.find('e') == std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') shown.pop_back();
    }
    return shown;
}

FrameRate parseFrameRate(const std::string &text) {
    const UsageFailure bad("--fps " + text +
                           ": expected frames a second from 1 to 240, such as 60, "
                           "29.97 or 30000/1001");
    // Terms of up to 18 digits each, any number of decimals (those past the
    // twelfth change nothing a clock could show).
    int64_t num = 0, den = 1;
    const size_t slash = text.find('/');
    const size_t point = text.find('.');
    std::string_view view = text;
    if (slash != std::string::npos) {
        if (!parseWhole(view.substr(0, slash), &num) || !parseWhole(view.substr(slash + 1), &den))
            throw bad;
    } else if (point != std::string::npos) {
        std::string_view fraction = view.substr(point + 1);
        int64_t whole = 0, part = 0;
        if (!parseWhole(view.substr(0, point), &whole) || whole > 240 ||
            fraction.find_first_not_of("0123456789") != std::string_view::npos || fraction.empty())
            throw bad;
        // Twelve digits keep 240 * 10^12 well inside int64_t. 23.976 becomes 23976/1000, reduced
        // below to 2997/125.
        fraction = fraction.substr(0, 12);
        parseWhole(fraction, &part);
        for (size_t i = 0; i < fraction.size(); i++)
            den *= 10;
        num = whole * den + part;
    } else if (!parseWhole(view, &num)) {
        throw bad;
    }
    // The denominator is tested first, so zero never divides. Whole division turns 240.5 into 240,
    // so a remainder at 240 is refused too.
    if (den <= 0 || num <= 0 || num / den < 1 || num / den > 240 ||
        (num / den == 240 && num % den != 0))
        throw bad;
    int64_t common = std::gcd(num, den);
    num /= common;
    den /= common;
    // Encoders and the frame clock take terms of a few million at most: a
    // finer rate becomes the nearest one in millionths.
    constexpr int64_t finest = 1000000;
    if (den > finest) {
        // Only the fraction goes through double, and num * finest, which could overflow, is never
        // formed. 2997002997/50000000 is 59 with 47002997 left over, rounded to 940060 millionths:
        // 59940060/1000000, then 2997003/50000.
        const int64_t whole = num / den, rest = num % den;
        num = whole * finest +
              std::llround(static_cast<double>(rest) / static_cast<double>(den) * finest);
        den = finest;
        common = std::gcd(num, den);
        num /= common;
        den /= common;
    }
    return FrameRate{num, den};
}

int64_t parseBitrate(const std::string &text, const std::string &option) {
    double value = 0;
    const char *end = text.data() + text.size();
    const auto [after, error] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    double scale = 1;
    const std::string_view suffix(after, static_cast<size_t>(end - after));
    if (suffix == "k" || suffix == "K")
        scale = 1e3;
    else if (suffix == "M" || suffix == "m")
        scale = 1e6;
    else if (!suffix.empty())
        value = -1;
    // An unknown suffix has made value -1, so it fails here along with rates out of range. The
    // negated comparison also catches the NaN that "nan" is read as.
    if (error != std::errc() || !(value * scale >= 1000) || value * scale > 1e10)
        throw UsageFailure(option + " " + text + ": expected bits a second such as 192k or 2.5M");
    return std::llround(value * scale);
}
