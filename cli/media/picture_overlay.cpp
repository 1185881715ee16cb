#include "cli/media/picture_overlay.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "cli/media/filter_graph.h"
#include "cli/media/title_font.h"
#include "cli/terminal_text.h"
#include "cli/usage_failure.h"
#include "engine/failure.h"

namespace {

// Where an overlay of w x h goes in a picture of W x H, in the expressions
// of overlay and drawtext, `margin` pixels from the edges.
std::pair<std::string, std::string> placeAt(Placement place, int margin, const char *w,
                                            const char *h) {
    const std::string m = std::to_string(margin);
    const std::string left = m, middle = std::string("(W-") + w + ")/2",
                      right = std::string("W-") + w + "-" + m;
    const std::string top = m, centre = std::string("(H-") + h + ")/2",
                      bottom = std::string("H-") + h + "-" + m;
    switch (place) {
        case Placement::topLeft:
            return {left, top};
        case Placement::top:
            return {middle, top};
        case Placement::topRight:
            return {right, top};
        case Placement::centre:
            return {middle, centre};
        case Placement::bottomLeft:
            return {left, bottom};
        case Placement::bottom:
            return {middle, bottom};
        case Placement::bottomRight:
            return {right, bottom};
    }
    return {left, top};
}

// A picture's characters, for sizing its text.
size_t characters(const std::string &text) {
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string ratio(AVRational value) {
    return std::to_string(value.num) + "/" + std::to_string(value.den);
}

}  // namespace

Placement parsePlacement(const std::string &name, const char *option) {
    const std::pair<const char *, Placement> names[] = {
        {"top-left", Placement::topLeft},   {"top", Placement::top},
        {"top-right", Placement::topRight}, {"centre", Placement::centre},
        {"center", Placement::centre},      {"bottom-left", Placement::bottomLeft},
        {"bottom", Placement::bottom},      {"bottom-right", Placement::bottomRight}};
    for (const auto &[text, place] : names)
        if (name == text) return place;
    throw UsageFailure(std::string(option) + " " + name +
                       ": expected top-left, top, top-right, centre, bottom-left, bottom or "
                       "bottom-right");
}

// A still picture scaled to `height` and laid over `below`: a source of one
// frame, which overlay then repeats over every picture.
AVFilterContext *PictureOverlay::addPicture(const char *name, const AVFrame *picture, int height,
                                            AVFilterContext *below, Placement place) {
    // At its aspect, within the picture's width less the margins: a
    // picture of extreme shape (7000x1) is fitted across, not scaled to
    // a million pixels' width.
    const double aspect = static_cast<double>(picture->width) / std::max(1, picture->height);
    const int widest = std::max(1, width_ - 2 * (height_ / 25));
    if (height * aspect > widest)
        height = std::max(1, static_cast<int>(std::lround(widest / aspect)));
    const int width =
        std::clamp(static_cast<int>(std::lround(static_cast<double>(height) * aspect)), 1, widest);
    const AVRational pixelAspect =
        picture->sample_aspect_ratio.num ? picture->sample_aspect_ratio : AVRational{1, 1};
    AVFilterContext *source = addFilter(
        graph_.get(), "buffer", name,
        "video_size=" + std::to_string(picture->width) + "x" + std::to_string(picture->height) +
            ":pix_fmt=" + av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format)) +
            ":time_base=1/1:pixel_aspect=" + ratio(pixelAspect));
    const std::string scaled = std::string(name) + " scaled";
    AVFilterContext *scale =
        addFilter(graph_.get(), "scale", scaled.c_str(),
                  "w=" + std::to_string(width) + ":h=" + std::to_string(height) + ":flags=bicubic");
    const auto [x, y] = placeAt(place, height_ / 25, "w", "h");
    const std::string laid = std::string(name) + " laid";
    AVFilterContext *overlay = addFilter(graph_.get(), "overlay", laid.c_str(),
                                         "x=" + x + ":y=" + y + ":format=rgb:eof_action=repeat");
    checkDrawing(avfilter_link(source, 0, scale, 0), name);
    checkDrawing(avfilter_link(below, 0, overlay, 0), name);
    checkDrawing(avfilter_link(scale, 0, overlay, 1), name);
    stills_.emplace_back(source, picture);
    return overlay;
}

PictureOverlay::PictureOverlay(int width, int height, AVRational frameRate,
                               OverlaySettings settings)
    : graph_(avfilter_graph_alloc()),
      width_(width),
      height_(height),
      in_(av_frame_alloc()),
      out_(av_frame_alloc()) {
    if (!graph_ || !in_ || !out_) throw std::bad_alloc();
    // The overlays touch small parts of each picture: waking threads for
    // their slices measured far dearer than the drawing itself.
    graph_->nb_threads = 1;
    // The pictures go through as BGRA, the same bytes as the module's BGR0
    // but the form overlay blends in: no filter converts a whole picture.
    source_ = addFilter(graph_.get(), "buffer", "pictures",
                        "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                            ":pix_fmt=bgra:time_base=" + ratio(av_inv_q(frameRate)) +
                            ":pixel_aspect=1/1");
    AVFilterContext *last = source_;
    const int shortSide = std::min(width, height);
    if (settings.cover)
        last = addPicture("cover", settings.cover.get(),
                          std::max(1, static_cast<int>(std::lround(height * settings.coverShare))),
                          last, settings.coverPlace);
    const TitleFont font = settings.title ? titleFont(*settings.title) : TitleFont{};
    const bool titled = font.text.find_first_not_of(' ') != std::string::npos;
    if (!font.missing.empty())
        warn("warning: no installed font has " + font.missing + " of the title; " +
             (titled ? "it is drawn without them" : "there is no title to draw"));
    if (titled) {
        const std::string &title = font.text;
        // A size for the short side, smaller where a long title would not
        // fit across the picture.
        const double fitting = 0.9 * width / (0.6 * std::max<size_t>(1, characters(title)));
        const int size = std::max(8, static_cast<int>(std::min(shortSide * 0.055, fitting)));
        const auto [x, y] = placeAt(settings.titlePlace, height / 25, "tw", "th");
        AVFilterContext *text =
            addText(graph_.get(), "title", font.file, title, false,
                    "fontcolor=white:fontsize=" + std::to_string(size) +
                        ":borderw=" + std::to_string(std::max(1, size / 12)) +
                        ":bordercolor=black@0.8:fix_bounds=1:x=" + x + ":y=" + y);
        checkDrawing(avfilter_link(last, 0, text, 0), "title");
        last = text;
    }
    if (settings.progressSeconds > 0) {
        // A bar as wide as the picture, moved in from the left as the song
        // goes: each frame shows how far into the render its end is.
        const int barHeight = std::max(2, height / 120);
        bar_.reset(av_frame_alloc());
        if (!bar_) throw std::bad_alloc();
        bar_->format = AV_PIX_FMT_BGRA;
        bar_->width = width;
        bar_->height = barHeight;
        checkDrawing(av_frame_get_buffer(bar_.get(), 0), "progress bar");
        for (int row = 0; row < barHeight; row++)
            std::fill_n(reinterpret_cast<uint32_t *>(bar_->data[0] + row * bar_->linesize[0]),
                        width, 0xFFFFFFFFu);
        AVFilterContext *source =
            addFilter(graph_.get(), "buffer", "bar",
                      "video_size=" + std::to_string(width) + "x" + std::to_string(barHeight) +
                          ":pix_fmt=bgra:time_base=1/1:pixel_aspect=1/1");
        const double frame = av_q2d(av_inv_q(frameRate));
        char x[128];
        std::snprintf(x, sizeof x, "W*min(1,(t+%.9f)/%.9f)-W", frame, settings.progressSeconds);
        AVFilterContext *overlay =
            addFilter(graph_.get(), "overlay", "bar laid",
                      std::string("x=") + x + ":y=H-h:format=rgb:eof_action=repeat:eval=frame");
        checkDrawing(avfilter_link(last, 0, overlay, 0), "progress bar");
        checkDrawing(avfilter_link(source, 0, overlay, 1), "progress bar");
        stills_.emplace_back(source, bar_.get());
        last = overlay;
    }
    if (settings.logo)
        last = addPicture("logo", settings.logo.get(),
                          std::max(1, static_cast<int>(std::lround(height * settings.logoShare))),
                          last, settings.logoPlace);
    sink_ = addFilter(graph_.get(), "buffersink", "out", "");
    const AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
    checkDrawing(
        av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
        "pictures");
    checkDrawing(avfilter_link(last, 0, sink_, 0), "pictures");
    checkDrawing(avfilter_graph_config(graph_.get(), nullptr), "pictures");
    // Each still goes in once, at time 0, and then ends: overlay repeats it.
    for (const auto &[source, picture] : stills_) {
        ffmpeg::Frame still(av_frame_clone(picture));
        if (!still) throw std::bad_alloc();
        still->pts = 0;
        checkDrawing(av_buffersrc_add_frame(source, still.get()), "pictures");
        checkDrawing(av_buffersrc_add_frame(source, nullptr), "pictures");
    }
    stills_.clear();
}

PictureOverlay::~PictureOverlay() = default;

const AVFrame *PictureOverlay::apply(AVFrame *picture, int64_t index, bool take) {
    av_frame_unref(in_.get());
    if (take)
        av_frame_move_ref(in_.get(), picture);
    else
        checkDrawing(av_frame_ref(in_.get(), picture), "pictures");
    in_->pts = index;
    in_->format = AV_PIX_FMT_BGRA;
    checkDrawing(av_buffersrc_add_frame(source_, in_.get()), "pictures");
    av_frame_unref(out_.get());
    checkDrawing(av_buffersink_get_frame(sink_, out_.get()), "pictures");
    out_->format = AV_PIX_FMT_BGR0;  // the same bytes: the alpha means nothing after
    return out_.get();
}
