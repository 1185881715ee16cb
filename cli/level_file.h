// Reads a level file: 512 bytes a frame, channel 0's 256 band levels then
// channel 1's. A trailing partial frame is an error, reported only after all
// complete frames have been handed out.
#pragma once

#include <cstdio>
#include <string>

#include "module/core/types.h"

class LevelFile {
  public:
    // `stream` stays owned by the caller; `name` is used in messages.
    LevelFile(std::FILE *stream, std::string name);

    // Fills frame->bandLevels with the next frame. Returns false at a clean
    // end; throws Failure on a partial frame or a read error.
    bool next(FrameData *frame);

  private:
    std::FILE *stream_;
    std::string name_;
    long framesRead_ = 0;
};
