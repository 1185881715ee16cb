// Still pictures for the overlays: a picture file the user names (PNG,
// JPEG, WebP, anything FFmpeg decodes as a picture), or the cover a song
// carries (ID3 APIC, FLAC and Ogg pictures, MP4 covr: FFmpeg gives each as
// an attached picture).
//
// Both are taken by their bytes alone: a file is one file whatever its
// extension says (an HLS playlist or a concat list named .png is refused,
// and nothing it names is opened), and a song's cover is decoded as what
// its bytes are, whatever its tag calls it (taggers write JPEGs typed
// image/png). A picture may decode to at most maxPicturePixels, and a
// file may hold at most maxPictureBytes: what is beyond is refused,
// naming the file and its size, before it takes the memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "cli/media/ffmpeg_handles.h"

inline constexpr int64_t maxPicturePixels = 6000 * 6000;
inline constexpr int64_t maxPictureBytes = 64'000'000;

// The picture in `path`. Throws Failure naming the file.
ffmpeg::Frame readPictureFile(const std::filesystem::path &path);

// The picture in `bytes` (a song's attached picture); throws Failure
// naming `what` where it does not decode.
ffmpeg::Frame decodePictureBytes(std::string_view bytes, const std::string &what);
