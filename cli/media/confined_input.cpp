#include "cli/media/confined_input.h"

#include "cli/media/ffmpeg_log.h"
#include "engine/failure.h"

namespace {

struct NestedOpens {
    bool refused = false;
    std::string demuxer;
};
thread_local NestedOpens nested;

int refuseNestedOpen(AVFormatContext *context, AVIOContext **, const char *, int, AVDictionary **) {
    nested.refused = true;
    if (context->opaque == &nested && context->iformat) nested.demuxer = context->iformat->name;
    return AVERROR(EPERM);
}

}  // namespace

int openConfinedInput(AVIOContext *io, const std::string &name, const AVIOInterruptCB &interrupt,
                      ffmpeg::InputFormat *input) {
    ffmpeg::watchLog();
    ffmpeg::forgetLog();
    nested = NestedOpens{};
    AVFormatContext *opened = avformat_alloc_context();
    if (!opened) throw std::bad_alloc();
    opened->interrupt_callback = interrupt;
    opened->pb = io;
    opened->opaque = &nested;
    opened->io_open = refuseNestedOpen;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // Every nested open is refused here, so the checks some demuxers make
    // of their own (concat of "unsafe" names, HLS of segment extensions)
    // can stand aside: their refusals would not say that the file is a
    // playlist.
    av_dict_set(&options, "safe", "0", 0);
    av_dict_set(&options, "allowed_extensions", "ALL", 0);
    // An image demuxer reads the one picture it is handed, whatever a % or
    // a * in its name: a name is never a pattern of others.
    av_dict_set(&options, "pattern_type", "none", 0);
    // The demuxer reads only what it is handed; its name for it is a
    // file's, standard input's too, so that a playlist on a pipe tries its
    // segments as files, through io_open, and is told apart.
    const int error = avformat_open_input(&opened, ("file:" + name).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (error >= 0) input->reset(opened);
    return error;
}

void refuseNestedSources(const std::string &shownName, const std::string &what) {
    if (!nested.refused && !ffmpeg::refusedProtocol()) return;
    const std::string kind = nested.demuxer.empty() ? "" : " (" + nested.demuxer + ")";
    throw Failure(shownName + ": is a playlist" + kind + ", not " + what +
                  ": it names other files or addresses, which are never opened");
}
