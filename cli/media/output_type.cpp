#include "cli/media/output_type.h"

#include <filesystem>

#include "cli/usage_failure.h"
#include "engine/failure.h"

namespace {

const AVOutputFormat *chooseFormat(const std::string &outputName, const std::string &formatName) {
    if (!formatName.empty()) {
        const AVOutputFormat *format = av_guess_format(formatName.c_str(), nullptr, nullptr);
        if (!format) throw UsageFailure("--format " + formatName + ": FFmpeg has no such muxer");
        return format;
    }
    if (outputName == "-")
        throw UsageFailure("-o -: standard output needs --format, such as matroska, nut or mpegts");
    const AVOutputFormat *format = av_guess_format(nullptr, outputName.c_str(), nullptr);
    if (!format)
        throw UsageFailure(
            outputName +
            ": unknown output type; use an extension such as .mp4, .webm or .png, or --format");
    return format;
}

// Whether a file name holds a picture number such as %05d, as FFmpeg's
// image muxer reads it. A folder may have a % in its name without making
// its pictures a sequence, and "100%.mp4" holds no number.
bool numbersPictures(const std::string &outputName) {
    const std::string name = std::filesystem::path(outputName).filename().string();
    char numbered[1024];
    return av_get_frame_filename2(numbered, sizeof numbered, name.c_str(), 1, 0) == 0;
}

// Audio muxers such as mp3's, flac's and aiff's name PNG as their video
// codec: all they take is a cover picture.
bool holdsVideo(const AVOutputFormat *format) {
    if (format->video_codec == AV_CODEC_ID_NONE) return false;
    return !(format->audio_codec != AV_CODEC_ID_NONE && format->video_codec == AV_CODEC_ID_PNG);
}

OutputKind kindOf(const AVOutputFormat *format, const std::string &outputName) {
    const std::string name = format->name;
    if (name == "null") return OutputKind::discard;
    // Only a real picture number makes a sequence: "100%.png" is one
    // picture.
    if (name == "image2")
        return numbersPictures(outputName) ? OutputKind::sequence : OutputKind::still;
    // An icon file holds one picture.
    if (name == "ico") return OutputKind::still;
    if (format->flags & AVFMT_NOFILE) throw UsageFailure("--format " + name + " is not supported");
    if (!holdsVideo(format))
        throw UsageFailure(outputName + ": " + name +
                           " holds sound but no video; use a video container such as .mp4, .mkv, "
                           ".webm or .mov");
    if (numbersPictures(outputName))
        throw UsageFailure(outputName +
                           ": a picture-number pattern needs a picture extension such as .png or "
                           ".jpg; " +
                           name + " is one file");
    return OutputKind::file;
}

}  // namespace

OutputType chooseOutputType(const std::string &outputName, const std::string &formatName) {
    if (outputName.empty()) throw UsageFailure("-o \"\": expected the name of a file to write");
    const AVOutputFormat *format = chooseFormat(outputName, formatName);
    return OutputType{format, kindOf(format, outputName)};
}

std::string usualExtension(const std::string &formatName, bool still) {
    if (formatName.empty()) return still ? "png" : "mp4";
    const AVOutputFormat *format = chooseFormat("", formatName);
    if (std::string(format->name) == "image2") return "png";
    const std::string extensions = format->extensions ? format->extensions : "";
    if (extensions.empty())
        throw UsageFailure("--format " + formatName +
                           " has no file extension to name outputs with");
    return extensions.substr(0, extensions.find(','));
}
