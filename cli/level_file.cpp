/*
 * Reads fixed-size frames straight into the caller's FrameData, counting the complete ones for the
 * error message.
 */
#include "cli/level_file.h"

#include <utility>

#include "engine/failure.h"

LevelFile::LevelFile(std::FILE *stream, std::string name)
    : stream_(stream), name_(std::move(name)) {}

bool LevelFile::next(FrameData *frame) {
    static_assert(sizeof frame->bandLevels == 512);
    const size_t got = std::fread(frame->bandLevels, 1, sizeof frame->bandLevels, stream_);
    // Tested before the count, because a failed read also comes back short and would pass for a
    // clean end or a partial frame.
    if (std::ferror(stream_)) throw Failure("cannot read levels from " + name_);
    if (got == 0) return false;
    if (got < sizeof frame->bandLevels) {
        throw Failure(name_ + ": trailing partial frame of " + std::to_string(got) +
                      " bytes after " + std::to_string(framesRead_) +
                      " complete frames (a frame is 512 bytes)");
    }
    framesRead_++;
    return true;
}
