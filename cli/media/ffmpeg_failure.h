// Failures of FFmpeg calls, said as the render says them: running out of
// memory as such (the render names the song and the output), anything
// else with FFmpeg's reason.
#pragma once

#include <new>
#include <string>

#include "cli/media/ffmpeg_handles.h"
#include "cli/media/ffmpeg_log.h"
#include "engine/failure.h"

namespace ffmpeg {

[[noreturn]] inline void fail(const std::string &what, int error) {
    if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
    throw Failure(what + " (" + errorText(error) + ")");
}

// For a call whose refusal FFmpeg explains only in its log, with the log
// forgotten just before it: a muxer that refuses a pixel format names
// those it takes, an encoder the value it does not know.
[[noreturn]] inline void failExplained(const std::string &what, int error) {
    if (error == AVERROR(ENOMEM)) throw std::bad_alloc();
    const std::string said = lastLoggedError();
    throw Failure(what + " (" + errorText(error) + (said.empty() ? "" : ": " + said) + ")");
}

}  // namespace ffmpeg
