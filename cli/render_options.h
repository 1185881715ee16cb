// What quivelle render is asked for, as the command line gives it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/output_file.h"

struct RenderOptions {
    std::vector<std::string> audioPaths;  // none: the built-in demo
    std::string outputPath;
    std::string size = "1280x720";
    std::string fps = "60";
    std::string start = "0";
    std::string duration, to, at;
    std::string videoCodec, audioCodec, crf, preset, videoBitrate, audioBitrate;
    std::string formatName;
    std::string pixelScale = "auto";
    std::string site;  // --for: a preset of cli/site_presets.h, already applied to the rest
    // Drawn over the pictures: the title (empty: from the song's tags), the
    // cover (empty: the song's own), a progress bar, a logo.
    std::optional<std::string> title, cover;
    std::string titlePosition = "bottom-left", coverPosition = "top-left";
    double coverSize = 0.3;
    bool progressBar = false;
    std::string logo, logoPosition = "top-right";
    int jobs = 1;
    bool doubleRows = false;
    bool force = false;
    bool quiet = false;
    std::filesystem::path modulePath;

    // With -o naming a folder, the file there for `stem`: "videos/song.mp4",
    // with the extension of --format (png for --at, mp4 without either).
    std::string outputInFolder(const std::string &stem) const;

    // Every file a render of `song` (none: the demo) reads besides it: the
    // module, and the cover and logo files where given.
    std::vector<ReadFile> filesBesideSong() const;

    // The arguments of `quivelle render` for one song into `output`, quiet,
    // with every other option as given, the song last, after "--".
    std::vector<std::string> arguments(const std::string &song, const std::string &output) const;
};
