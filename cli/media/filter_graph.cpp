/*
 * Creates filters inside a caller's graph, which owns them, and turns negative FFmpeg results into
 * Failures that carry the filter's `name`.
 */
#include "cli/media/filter_graph.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <new>

#include "cli/media/ffmpeg_handles.h"
#include "engine/failure.h"

void checkDrawing(int error, const std::string &what) {
    if (error < 0) throw Failure("cannot draw the " + what + ": " + ffmpeg::errorText(error));
}

AVFilterContext *addFilter(AVFilterGraph *graph, const char *filter, const char *name,
                           const std::string &options) {
    AVFilterContext *context = nullptr;
    checkDrawing(
        avfilter_graph_create_filter(&context, avfilter_get_by_name(filter), name,
                                     options.empty() ? nullptr : options.c_str(), nullptr, graph),
        name);
    return context;
}

AVFilterContext *addText(AVFilterGraph *graph, const char *name, const std::string &font,
                         const std::string &text, bool expanded, const std::string &options) {
    // Only allocated here: drawtext loads its font while initialising, so the font and text must
    // be set before avfilter_init_str(). Set one by one, a colon or quote in the text needs no
    // escaping for an options string.
    AVFilterContext *context =
        avfilter_graph_alloc_filter(graph, avfilter_get_by_name("drawtext"), name);
    if (!context) throw std::bad_alloc();
    // These options belong to drawtext's private context, a child of this one, hence the search
    // flag.
    checkDrawing(av_opt_set(context, "fontfile", font.c_str(), AV_OPT_SEARCH_CHILDREN), name);
    checkDrawing(av_opt_set(context, "text", text.c_str(), AV_OPT_SEARCH_CHILDREN), name);
    checkDrawing(
        av_opt_set(context, "expansion", expanded ? "normal" : "none", AV_OPT_SEARCH_CHILDREN),
        name);
    checkDrawing(avfilter_init_str(context, options.c_str()), name);
    return context;
}
