// What an output name asks for, decided once for every writer: the muxer
// that the name's extension (or a muxer named outright) picks, and whether
// the output is one file, a numbered picture sequence, one picture, or
// nothing at all.
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

enum class OutputKind {
    file,      // a video such as song.mp4
    sequence,  // pictures such as frames/%05d.png, numbered from 1
    still,     // one picture such as still.png
    discard,   // the null muxer: render, write nothing
};

struct OutputType {
    const AVOutputFormat *format;
    OutputKind kind;
};

// Throws Failure naming `outputName` (or `formatName`) when FFmpeg has no
// such muxer, or when the muxer writes somewhere other than a file.
OutputType chooseOutputType(const std::string &outputName, const std::string &formatName);

// The file extension an output named only by its folder gets: the first of
// the muxer `formatName`'s, png for a still, else mp4.
std::string usualExtension(const std::string &formatName, bool still);
