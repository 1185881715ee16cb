#include "cli/render_options.h"

std::vector<std::string> RenderOptions::arguments(const std::string &song,
                                                  const std::string &output) const {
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
    };
    for (const auto &[option, value] : valued)
        if (!value->empty()) list.insert(list.end(), {option, *value});
    if (doubleRows) list.push_back("--double-rows");
    if (force) list.push_back("--force");
    // After "--" a song is a song, even one named like an option.
    list.insert(list.end(), {"--", song});
    return list;
}
