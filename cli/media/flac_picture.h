// A FLAC file's picture as libFLAC reads it: for the covers FFmpeg's FLAC
// demuxer drops, those whose MIME type it does not know ("image/x-png", an
// empty one). The bytes come as they are; what they are is for the picture
// decoder to find out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The front cover of the FLAC file `path`, else its largest picture, or
// nothing when it has none or is no FLAC file.
std::optional<std::string> flacPicture(const std::filesystem::path &path);
