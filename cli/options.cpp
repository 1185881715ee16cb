#include "cli/options.h"

#include <charconv>

#include "engine/failure.h"
#include "engine/module_loader.h"

void addModuleOption(CLI::App *command, std::filesystem::path *modulePath) {
    *modulePath = defaultModulePath();
    command->add_option("--module", *modulePath, "Module library to load")->capture_default_str();
}

PictureSize parseSize(const std::string &text, int minWidth, int minHeight, int maxWidth,
                      int maxHeight) {
    PictureSize size{0, 0};
    const char *end = text.data() + text.size();
    auto [afterWidth, widthError] = std::from_chars(text.data(), end, size.width);
    const bool separated = widthError == std::errc() && afterWidth != end &&
                           (*afterWidth == 'x' || *afterWidth == 'X');
    auto [afterHeight, heightError] =
        separated ? std::from_chars(afterWidth + 1, end, size.height)
                  : std::from_chars_result{afterWidth, std::errc::invalid_argument};
    if (!separated || heightError != std::errc() || afterHeight != end)
        throw Failure("--size " + text + ": expected WIDTHxHEIGHT such as 1280x720");
    if (size.width < minWidth || size.height < minHeight || size.width > maxWidth ||
        size.height > maxHeight)
        throw Failure("--size " + text + ": must be from " + std::to_string(minWidth) + "x" +
                      std::to_string(minHeight) + " to " + std::to_string(maxWidth) + "x" +
                      std::to_string(maxHeight));
    return size;
}
