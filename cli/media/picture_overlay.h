// Draws what a published music video shows over the module's pictures, with
// FFmpeg's own filters in one libavfilter graph: the cover (overlay), the
// title (drawtext, in a font fontconfig finds for its text), a progress bar
// along the bottom (overlay, moved by the frame's time) and a logo
// (overlay, with its alpha). Pictures go in and come out as the writer
// takes them: BGR0, width x height.
//
// The graph is built from options, never from text: the title reaches
// drawtext as its `text` option with expansion off, so nothing in a tag is
// read as a filter, an option or an expansion.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/media/ffmpeg_handles.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

// Where an overlay sits in the picture.
enum class Placement { topLeft, top, topRight, centre, bottomLeft, bottom, bottomRight };

// Parses the names --title-position and its kin take ("top-left", "centre"
// or "center", ...); throws Failure naming `option` for any other.
Placement parsePlacement(const std::string &name, const char *option);

struct OverlaySettings {
    std::optional<std::string> title;  // UTF-8, drawn as it stands
    Placement titlePlace = Placement::bottomLeft;
    ffmpeg::Frame cover;  // any format FFmpeg decodes pictures to
    Placement coverPlace = Placement::topLeft;
    double coverShare = 0.3;     // of the picture's height
    double progressSeconds = 0;  // the bar's full length in seconds; 0: no bar
    ffmpeg::Frame logo;
    Placement logoPlace = Placement::bottomRight;
    double logoShare = 0.12;
    bool any() const { return title || cover || progressSeconds > 0 || logo; }
};

class PictureOverlay {
  public:
    // For pictures of width x height at `frameRate` frames a second.
    PictureOverlay(int width, int height, AVRational frameRate, OverlaySettings settings);
    ~PictureOverlay();
    PictureOverlay(const PictureOverlay &) = delete;
    PictureOverlay &operator=(const PictureOverlay &) = delete;

    // Frame `index` of the video with everything drawn over `picture`; the
    // frame stays the overlay's until the next call. With `take`, picture's
    // reference becomes the overlay's (picture is left empty) and, when it
    // was the buffer's only one, the filters draw on it in place; without,
    // picture is left as it is and they draw on a copy.
    const AVFrame *apply(AVFrame *picture, int64_t index, bool take);

  private:
    AVFilterContext *addPicture(const char *name, const AVFrame *picture, int height,
                                AVFilterContext *below, Placement place);

    struct GraphFreer {
        void operator()(AVFilterGraph *graph) const { avfilter_graph_free(&graph); }
    };
    std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
    AVFilterContext *source_ = nullptr, *sink_ = nullptr;
    int width_, height_;  // the pictures', which overlays are placed and fitted in
    ffmpeg::Frame bar_;   // the progress bar, one white strip
    // The stills' sources and pictures, until the graph is configured and
    // each has had its picture.
    std::vector<std::pair<AVFilterContext *, const AVFrame *>> stills_;
    ffmpeg::Frame in_, out_;
};
