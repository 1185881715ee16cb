// One input is one file: a demuxer opened over bytes the caller opened
// (a file, standard input, a picture held in memory) that opens nothing
// itself. What a demuxer would open beyond those bytes (an HLS or M3U
// playlist's segments, a concat list's files, an image pattern's pictures,
// an SDP's RTP streams) goes either through the format context's io_open,
// which refuses every call, or, for network streams, through FFmpeg's
// protocols, which an empty whitelist refuses (and which FFmpeg tells of
// only in its log). Songs, covers and logos are all opened so.
//
// Demuxers that open an inner one (concat) hand it the same io_open but
// not the opaque pointer: what was refused is kept for the thread that
// reads, with the outer demuxer's name where it asked itself.
#pragma once

#include <string>

#include "cli/media/ffmpeg_handles.h"

// Opens the demuxer FFmpeg finds for what `io` reads, and stores it in
// `input`; `name` is the file's name as the demuxer is told it ("-" for
// standard input), which some probe by. Returns FFmpeg's error code.
int openConfinedInput(AVIOContext *io, const std::string &name, const AVIOInterruptCB &interrupt,
                      ffmpeg::InputFormat *input);

// Whatever else went wrong, an input that asked for another file or
// address since openConfinedInput() is refused as what it is: throws
// Failure "`shownName`: is a playlist ..., not `what`".
void refuseNestedSources(const std::string &shownName, const std::string &what);
