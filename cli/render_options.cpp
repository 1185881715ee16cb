/*
 * Turns one set of render options into what a single song's render needs: its output path in a
 * folder, the other files it reads, and a command line asking for the same render. The three
 * methods only read the options, so their order does not matter.
 */
#include "cli/render_options.h"

#include "cli/media/output_type.h"

// The extension is appended, not swapped in, so a dot in `stem` survives: "live.1" as mp4 becomes
// "live.1.mp4".
std::string RenderOptions::outputInFolder(const std::string &stem) const {
    return (std::filesystem::path(outputPath) /
            (stem + "." + usualExtension(formatName, !at.empty())))
        .string();
}

std::vector<ReadFile> RenderOptions::filesBesideSong() const {
    std::vector<ReadFile> files = {{modulePath, "the module"}};
    // A cover that is set but empty means the song's own picture, so there is no separate file to
    // list.
    if (cover && !cover->empty()) files.push_back({*cover, "the cover"});
    if (!logo.empty()) files.push_back({logo, "the logo"});
    return files;
}

std::vector<std::string> RenderOptions::arguments(const std::string &song,
                                                  const std::string &output) const {
    // `jobs` is left out, as this list is for one song, and --quiet goes in whatever `quiet`
    // holds.
    std::vector<std::string> list = {"render",
                                     "-o",
                                     output,
                                     "--size",
                                     size,
                                     "--fps",
                                     fps,
                                     "--start",
                                     start,
                                     "--module",
                                     modulePath.string(),
                                     "--quiet"};
    const std::pair<const char *, const std::string *> valued[] = {
        {"--duration", &duration},
        {"--to", &to},
        {"--at", &at},
        {"--format", &formatName},
        {"--video-codec", &videoCodec},
        {"--audio-codec", &audioCodec},
        {"--crf", &crf},
        {"--preset", &preset},
        {"--video-bitrate", &videoBitrate},
        {"--audio-bitrate", &audioBitrate},
        {"--for", &site},
        {"--pixel-scale", &pixelScale},
    };
    // An empty string means the option was not given, so it is left out rather than passed as an
    // empty value.
    for (const auto &[option, value] : valued)
        if (!value->empty()) list.insert(list.end(), {option, *value});
    // Each song's own tags and cover, unless given outright.
    const std::pair<const char *, const std::optional<std::string> *> overlays[] = {
        {"--title", &title}, {"--cover", &cover}};
    // Unset adds nothing, empty adds a bare "--title", and text adds one word such as
    // "--title=Two", which keeps the value tied to its option. The options added next keep a bare
    // one from standing right before the song.
    for (const auto &[option, value] : overlays)
        if (*value)
            list.push_back((*value)->empty() ? option : std::string(option) + "=" + **value);
    // These always hold a value, so they go unconditionally; a cover size of 0.3 is written
    // "0.300000".
    list.insert(list.end(),
                {"--title-position", titlePosition, "--cover-position", coverPosition,
                 "--cover-size", std::to_string(coverSize), "--logo-position", logoPosition});
    if (!logo.empty()) list.insert(list.end(), {"--logo", logo});
    if (progressBar) list.push_back("--progress-bar");
    if (doubleRows) list.push_back("--double-rows");
    if (force) list.push_back("--force");
    // After "--" a song is a song, even one named like an option.
    list.insert(list.end(), {"--", song});
    return list;
}
