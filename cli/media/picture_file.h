// Still pictures for the overlays: a picture file the user names (PNG,
// JPEG, WebP, anything FFmpeg decodes as a picture), or the cover a song
// carries (ID3 APIC, FLAC and Ogg pictures, MP4 covr: FFmpeg gives each as
// an attached picture).
#pragma once

#include <filesystem>
#include <string>

#include "cli/media/ffmpeg_handles.h"

// The picture in `path`, taken as one file by its name alone (no sequence
// patterns, no other protocol). Throws Failure naming the file.
ffmpeg::Frame readPictureFile(const std::filesystem::path &path);

// The picture in one packet of a stream with `codec`; throws Failure
// naming `what` where it does not decode.
ffmpeg::Frame decodePicture(const AVCodecParameters *codec, const AVPacket &packet,
                            const std::string &what);
