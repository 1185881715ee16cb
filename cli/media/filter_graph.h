// Filters added to a libavfilter graph by their names and options, each
// failure a Failure that says what was being drawn ("cannot draw the
// title: ...").
#pragma once

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

// Throws Failure("cannot draw the WHAT: FFmpeg's reason") for error < 0.
void checkDrawing(int error, const std::string &what);

// The filter `filter`, called `name`, initialised from `options` (none
// when empty).
AVFilterContext *addFilter(AVFilterGraph *graph, const char *filter, const char *name,
                           const std::string &options);

// A drawtext filter called `name` that draws `text` in the font file
// `font`; both reach it as options of their own, never through an options
// string, and the text is drawn as it stands unless `expanded` (then its
// %{...} are drawtext's expansions). `options` sets the rest.
AVFilterContext *addText(AVFilterGraph *graph, const char *name, const std::string &font,
                         const std::string &text, bool expanded, const std::string &options);
