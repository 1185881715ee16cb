#include "cli/media/picture_converter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <new>
#include <string>

#include "engine/failure.h"

namespace {

// At 1:1 the filter only decides how chroma is subsampled across a row,
// which the full-chroma flags make an average of the pixels a sample
// covers rather than a pick of one of them; scaled up, each pixel is taken
// as it is (nearest neighbour).
constexpr int scalerFlags = SWS_BICUBIC | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;

ffmpeg::Scaler makeScaler(int fromWidth, int fromHeight, int width, int height, AVPixelFormat to,
                          AVColorSpace colourSpace, AVColorRange range) {
    const bool same = fromWidth == width && fromHeight == height;
    ffmpeg::Scaler scaler(sws_getContext(fromWidth, fromHeight, AV_PIX_FMT_BGR0, width, height, to,
                                         same ? scalerFlags : SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                         nullptr, nullptr));
    if (!scaler)
        throw Failure("cannot convert pictures to " + std::string(av_get_pix_fmt_name(to)));
    const int *coefficients =
        sws_getCoefficients(colourSpace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_SMPTE170M);
    // From full-range RGB.
    if (sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients,
                                 range == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16, 1 << 16) < 0)
        throw Failure("cannot convert pictures to " + std::string(av_get_pix_fmt_name(to)) +
                      " in the colours the video is tagged with");
    return scaler;
}

bool halvesChromaRows(AVPixelFormat format) {
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    return descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB) &&
           descriptor->log2_chroma_w == 1 && descriptor->log2_chroma_h == 1 &&
           descriptor->nb_components == 3 && (descriptor->flags & AV_PIX_FMT_FLAG_PLANAR);
}

}  // namespace

void PictureConverter::describeFrame() {
    frame_->format = format_;
    frame_->width = width_;
    frame_->height = height_;
    frame_->colorspace = colourSpace_;
    frame_->color_range = range_;
    if (av_frame_get_buffer(frame_.get(), 0) < 0) throw std::bad_alloc();
}

AVColorSpace colourSpaceFor(int height) {
    return height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

PictureConverter::PictureConverter(int fromWidth, int fromHeight, int width, int height,
                                   AVPixelFormat format, AVColorSpace colourSpace,
                                   AVColorRange range)
    : fromHeight_(fromHeight),
      width_(width),
      height_(height),
      format_(format),
      colourSpace_(colourSpace),
      range_(range),
      frame_(av_frame_alloc()) {
    if (!frame_) throw std::bad_alloc();
    everyRow_ = makeScaler(fromWidth, fromHeight, width, height, format, colourSpace, range);
    if (fromHeight == height && halvesChromaRows(format)) {
        drawnRows_ = makeScaler(width, height / 2, width, height / 2, AV_PIX_FMT_YUV422P,
                                colourSpace, range);
        unusedLuma_.resize(static_cast<size_t>(width) * (height / 2));
    }
}

std::string PictureConverter::cannotConvert() const {
    return "cannot convert a picture to " + std::string(av_get_pix_fmt_name(format_));
}

AVFrame *PictureConverter::convert(const AVFrame *picture) {
    // A new buffer each time: the last one may still wait for the encoder.
    av_frame_unref(frame_.get());
    describeFrame();
    // sws_scale reads four planes and four strides, used or not.
    const uint8_t *rows[4] = {picture->data[0]};
    const int rowBytes[4] = {picture->linesize[0]};
    if (sws_scale(everyRow_.get(), rows, rowBytes, 0, fromHeight_, frame_->data, frame_->linesize) <
        0)
        throw Failure(cannotConvert());
    if (drawnRows_) {
        // The even rows alone, as a picture of half the height: its 4:2:2
        // chroma planes are exactly the 4:2:0 planes of the whole picture.
        const int everyOtherRow[4] = {2 * picture->linesize[0]};
        uint8_t *planes[4] = {unusedLuma_.data(), frame_->data[1], frame_->data[2]};
        const int planeBytes[4] = {width_, frame_->linesize[1], frame_->linesize[2]};
        if (sws_scale(drawnRows_.get(), rows, everyOtherRow, 0, height_ / 2, planes, planeBytes) <
            0)
            throw Failure(cannotConvert());
    }
    return frame_.get();
}
