// Converts the module's pictures (BGR0 in memory: red in bits 16-23, green
// in 8-15, blue in 0-7 of each 32-bit pixel) into an encoder's pixel format,
// tagged with the colour matrix it was converted with.
//
// The module draws every other row; the odd rows are the host's, black by
// default. A format that keeps one chroma sample per two rows (4:2:0, the
// default of every video) would average each drawn row's colour with the
// black row below it, or worse, take only the black row's: the video came
// out grey. So for such formats each chroma sample comes from its drawn row
// alone, and only the luma from every row: the drawn rows keep the module's
// colours exactly as far as the encoder keeps them.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "cli/media/ffmpeg_handles.h"

// BT.709 from 720 rows up, as HD video is; BT.601 (SMPTE 170M) below, as
// players assume for smaller pictures.
AVColorSpace colourSpaceFor(int height);

class PictureConverter {
  public:
    // From BGR0 pictures of fromWidth x fromHeight to `format` at width x
    // height, even where it subsamples chroma; YUV in `range` (limited for
    // video, full for JPEG). A larger size is a whole multiple of the
    // picture's, each pixel becoming a square of its own value; a picture
    // scaled up by 2 needs no care of its black rows, as each chroma sample
    // of 4:2:0 then covers one of its pixels.
    PictureConverter(int fromWidth, int fromHeight, int width, int height, AVPixelFormat format,
                     AVColorSpace colourSpace, AVColorRange range);

    // A BGR0 picture converted into a new buffer; the frame stays the
    // converter's and is replaced by the next call (a reference taken to
    // it stays valid).
    AVFrame *convert(const AVFrame *picture);

  private:
    // A new buffer for frame_, of the format converted to.
    void describeFrame();
    std::string cannotConvert() const;

    int fromHeight_, width_, height_;
    AVPixelFormat format_;
    AVColorSpace colourSpace_;
    AVColorRange range_;
    ffmpeg::Scaler everyRow_;   // all of the format, or its luma for 4:2:0
    ffmpeg::Scaler drawnRows_;  // 4:2:0 only: the even rows into 4:2:2 chroma
    ffmpeg::Frame frame_;
    std::vector<uint8_t> unusedLuma_;  // the drawn rows' luma, already in frame_
};
