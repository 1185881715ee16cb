/*
 * Draws the band by sending its pixels through a chain of filters, from a buffer source to a
 * buffer sink. draw() calls build() when the band's size differs from the one the graph was made
 * for, then sends commands for what changed, then passes one frame through. The add functions
 * append to the chain by way of last_, so the order of calls in build() is the order of drawing.
 * The filter pointers belong to graph_ and last as long as it does.
 */
#include "cli/window/play_overlay.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "cli/media/ffmpeg_handles.h"
#include "cli/media/filter_graph.h"
#include "cli/media/title_font.h"
#include "engine/failure.h"

namespace {

// A time as players show it: M:SS, or H:MM:SS from an hour on.
std::string clock(double seconds, bool hours) {
    const long whole = std::lround(std::floor(std::max(0.0, seconds)));
    char text[32];
    if (hours)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

// The same, as drawtext's expansion of the picture's time t.
std::string clockExpansion(bool hours) {
    return hours
               ? "%{eif:trunc(t/3600):d}:%{eif:mod(trunc(t/60),60):d:2}:%{eif:mod(trunc(t),60):d:2}"
               : "%{eif:trunc(t/60):d}:%{eif:mod(trunc(t),60):d:2}";
}

// At most `most` characters of `text` (UTF-8), an ellipsis ending one that
// was cut.
std::string shortened(const std::string &text, size_t most) {
    size_t characters = 0;
    for (size_t at = 0; at < text.size(); at++) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so a cut falls
        // between characters. With `most` 3, "abcd" becomes "abc" and the ellipsis, while "abc"
        // stays whole.
        if ((text[at] & 0xC0) == 0x80) continue;
        if (++characters > most) return text.substr(0, at) + "\u2026";
    }
    return text;
}

// The band's layout, in pixels, for a band of width x rows.
struct Layout {
    int margin, fontSize, textTop, barTop, barHeight, markWidth, nameLeft;
    // For 100 rows: margin 12, bar 6 high from row 82, font 32, text from row 25, mark strokes 8
    // wide. The name then starts at 48, one margin after the pause mark, which ends at 36.
    Layout(int width, int rows) {
        margin = std::max(2, rows / 8);
        barHeight = std::max(2, rows / 16);
        barTop = rows - margin - barHeight;
        fontSize = std::max(8, rows * 8 / 25);
        textTop = std::max(1, (barTop - fontSize) / 2);
        markWidth = std::max(2, fontSize / 4);
        nameLeft = std::min(width, 2 * margin + 3 * markWidth);
    }
};

}  // namespace

PlayOverlay::PlayOverlay(std::string name, double lengthSeconds)
    : name_(std::move(name)), length_(lengthSeconds) {}

PlayOverlay::~PlayOverlay() = default;

int PlayOverlay::rows(int width, int height) {
    // A height of 720 at width 1280 gives 102 rows, and 1080 at 1920 gives 154, cut to 140. The
    // lower bound is the height itself in windows under 28 rows, so the band never exceeds the
    // window.
    return std::clamp(std::min(height / 7, width / 5), std::min(height, 28), 140);
}

void PlayOverlay::setLength(double lengthSeconds) {
    if (lengthSeconds == length_) return;
    length_ = lengthSeconds;
    // draw() turns away bands narrower than 1, so no band it accepts matches 0.
    width_ = 0;  // built again for the new length
}

// Each filter comes after the last one added.
AVFilterContext *PlayOverlay::add(const char *filter, const char *name,
                                  const std::string &options) {
    return linked(addFilter(graph_.get(), filter, name, options));
}
AVFilterContext *PlayOverlay::addText(const char *name, const std::string &font,
                                      const std::string &text, bool expanded,
                                      const std::string &options) {
    return linked(::addText(graph_.get(), name, font, text, expanded,
                            "fontcolor=white:borderw=1:bordercolor=black@0.8:" + options));
}
AVFilterContext *PlayOverlay::linked(AVFilterContext *filter) {
    // The first filter has nothing before it and is just remembered.
    if (last_) checkDrawing(avfilter_link(last_, 0, filter, 0), filter->name);
    last_ = filter;
    return filter;
}

void PlayOverlay::command(const char *target, const char *what, const std::string &value) {
    // The target is the instance name given to add(), such as "bar", not the kind of filter.
    checkDrawing(
        avfilter_graph_send_command(graph_.get(), target, what, value.c_str(), nullptr, 0, 0),
        target);
}

void PlayOverlay::build(int width, int height) {
    // This frees the old graph and its filters, so last_ must be cleared before the first add(),
    // which would otherwise link to a freed filter.
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) throw std::bad_alloc();
    graph_->nb_threads = 1;  // a band is too small to share out
    last_ = nullptr;
    const Layout at(width, height);
    const auto number = [](int value) { return std::to_string(value); };
    // The picture's time is the song's position, in milliseconds.
    source_ = add("buffer", "band",
                  "video_size=" + number(width) + "x" + number(height) +
                      ":pix_fmt=bgra:time_base=1/1000:pixel_aspect=1/1");
    add("drawbox", "dim",
        "x=0:y=0:w=" + number(width) + ":h=" + number(height) + ":color=black@0.7:t=fill");
    // The length decides the form of both times. With an unknown length the hours are left out,
    // and 4500 seconds show as 75:00.
    const bool known = length_ > 0, hours = length_ >= 3600;
    track_ = std::max(1, width - 2 * at.margin);
    if (known) {
        const std::string across = "x=" + number(at.margin) + ":y=" + number(at.barTop) +
                                   ":h=" + number(at.barHeight) + ":t=fill";
        add("drawbox", "track", across + ":w=" + number(track_) + ":color=white@0.3");
        add("drawbox", "bar", across + ":w=1:color=white");
    }
    // Two strokes with a gap of one stroke between them, switched off until draw() enables them.
    for (int bar = 0; bar < 2; bar++)
        add("drawbox", bar ? "mark right" : "mark left",
            "x=" + number(at.margin + 2 * bar * at.markWidth) + ":y=" + number(at.textTop) +
                ":w=" + number(at.markWidth) + ":h=" + number(at.fontSize) +
                ":color=white:t=fill:enable=0");
    const std::string time =
        clockExpansion(hours) + (known ? " / " + clock(length_, hours) : std::string());
    const TitleFont digits = titleFont("0123456789:/ ");
    const std::string textAt = ":fontsize=" + number(at.fontSize) + ":y=" + number(at.textTop);
    addText("time", digits.file, time, true, "x=w-tw-" + number(at.margin) + textAt);
    // The name in what is left beside the time, at a glyph's usual width.
    const int timeWidth = static_cast<int>((hours ? 17 : 13) * 0.6 * at.fontSize);
    // The time is taken as 13 characters ("59:59 / 59:59") or 17 with hours. At width 1280 and
    // font 32 it takes 249 pixels, leaving 959 for the name, or 49 characters of 19.2.
    const int room = width - at.nameLeft - timeWidth - 2 * at.margin;
    const size_t most = static_cast<size_t>(std::max(1, room) / std::max(1.0, 0.6 * at.fontSize));
    const TitleFont font = titleFont(shortened(name_, std::max<size_t>(1, most)));
    if (font.text.find_first_not_of(' ') != std::string::npos && room > 0)
        addText("name", font.file, font.text, false, "x=" + number(at.nameLeft) + textAt);
    sink_ = add("buffersink", "out", "");
    // Without this the filters could settle on another pixel format, and draw() copies the result
    // back as four bytes a pixel.
    const AVPixelFormat formats[] = {AV_PIX_FMT_BGRA, AV_PIX_FMT_NONE};
    checkDrawing(
        av_opt_set_int_list(sink_, "pix_fmts", formats, AV_PIX_FMT_NONE, AV_OPT_SEARCH_CHILDREN),
        "band");
    checkDrawing(avfilter_graph_config(graph_.get(), nullptr), "band");
    width_ = width;
    height_ = height;
    // Neither -1 is a value draw() can arrive at, so the first draw after a build sends both
    // commands.
    barWidth_ = -1;
    paused_ = -1;
}

void PlayOverlay::draw(const HostSurface &band, double positionSeconds, bool paused) {
    if (band.width < 1 || band.height < 1 || band.pitch < band.width) return;
    if (band.width != width_ || band.height != height_) build(band.width, band.height);
    if (length_ > 0) {
        // With a track of 1256, 30 seconds of 120 give 314 pixels. The minimum is 1 because
        // drawbox reads a width of 0 as the whole input's width.
        const int bar = std::clamp(
            static_cast<int>(std::lround(track_ * std::min(1.0, positionSeconds / length_))), 1,
            track_);
        if (bar != barWidth_) command("bar", "w", std::to_string(bar));
        barWidth_ = bar;
    }
    if (static_cast<int>(paused) != paused_) {
        for (const char *mark : {"mark left", "mark right"})
            command(mark, "enable", paused ? "1" : "0");
        paused_ = paused;
    }

    // The band's own pixels go through, and the filters draw on them in
    // place: the buffer is the frame's only reference, so it is writable.
    ffmpeg::Frame frame(av_frame_alloc()), out(av_frame_alloc());
    if (!frame || !out) throw std::bad_alloc();
    uint8_t *pixels = reinterpret_cast<uint8_t *>(band.pixels);
    const int lineSize = band.pitch * 4;
    // The free callback does nothing, since the pixels stay the caller's.
    frame->buf[0] = av_buffer_create(
        pixels, static_cast<size_t>(lineSize) * band.height, [](void *, uint8_t *) {}, nullptr, 0);
    if (!frame->buf[0]) throw std::bad_alloc();
    frame->data[0] = pixels;
    frame->linesize[0] = lineSize;
    frame->width = band.width;
    frame->height = band.height;
    frame->format = AV_PIX_FMT_BGRA;
    // Milliseconds, to match the source's time base: 83.4 seconds become 83400, which the text
    // shows as 1:23.
    frame->pts = std::llround(std::max(0.0, positionSeconds) * 1000);
    // The source takes over the frame's reference instead of adding one, which keeps the buffer
    // writable for the filters.
    checkDrawing(av_buffersrc_add_frame(source_, frame.get()), "band");
    checkDrawing(av_buffersink_get_frame(sink_, out.get()), "band");
    // A filter may still have put its result in a buffer of its own, whose rows can have another
    // length, so it is copied back row by row.
    if (out->data[0] != pixels)
        for (int row = 0; row < band.height; row++)
            std::memcpy(pixels + static_cast<ptrdiff_t>(row) * lineSize,
                        out->data[0] + static_cast<ptrdiff_t>(row) * out->linesize[0],
                        static_cast<size_t>(band.width) * 4);
}
