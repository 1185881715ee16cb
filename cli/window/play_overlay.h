// What the play window shows over the picture for a few seconds after a
// key or a mouse move, and while paused, as video players do: along the
// bottom, a dimmed band with the song's name, the position and the length
// as text and as a bar across it, and a pause mark while paused.
//
// It is drawn by FFmpeg's filters (drawbox, drawtext) in one libavfilter
// graph, in place on the band's pixels (0x00RRGGBB, as the window shows
// them). The graph is built for a band's size and the song's length; what
// changes from one picture to the next (the position, the bar, the mark)
// reaches it as the picture's time and as the filters' commands. The name
// reaches drawtext as its text option with expansion off: nothing in a tag
// is read as an expansion or an option.
#pragma once

#include <memory>
#include <string>

#include "engine/host_surface.h"

extern "C" {
#include <libavfilter/avfilter.h>
}

class PlayOverlay {
  public:
    // For the song called `name` (UTF-8), which lasts `lengthSeconds`, or
    // whose length is unknown (0): then only the position shows.
    PlayOverlay(std::string name, double lengthSeconds);
    ~PlayOverlay();
    PlayOverlay(const PlayOverlay &) = delete;
    PlayOverlay &operator=(const PlayOverlay &) = delete;

    // The rows it covers at the bottom of a window of width x height.
    static int rows(int width, int height);

    // Draws over `band`, rows(...) rows of the window's width, the song at
    // `positionSeconds`. Throws Failure when FFmpeg cannot draw it.
    void draw(const HostSurface &band, double positionSeconds, bool paused);

    // A length that became known (the end of a song whose header did not
    // say): the next draw shows it.
    void setLength(double lengthSeconds);

  private:
    void build(int width, int height);
    AVFilterContext *add(const char *filter, const char *name, const std::string &options);
    AVFilterContext *addText(const char *name, const std::string &font, const std::string &text,
                             bool expanded, const std::string &options);
    AVFilterContext *linked(AVFilterContext *filter);
    void command(const char *target, const char *what, const std::string &value);

    struct GraphFreer {
        void operator()(AVFilterGraph *graph) const { avfilter_graph_free(&graph); }
    };
    std::string name_;
    double length_;
    std::unique_ptr<AVFilterGraph, GraphFreer> graph_;
    AVFilterContext *source_ = nullptr, *sink_ = nullptr, *last_ = nullptr;
    int width_ = 0, height_ = 0;  // the band the graph is built for
    int track_ = 1;               // the bar's whole width there
    int barWidth_ = -1;           // as the bar's drawbox was last told
    int paused_ = -1;             // as the mark's drawboxes were last told
};
