// quivelle: the visualization as a VLC 3 "visualization" module, chosen
// with --audio-visual=quivelle (or Preferences, All, Audio,
// Visualizations), which shows the sound VLC plays as Quivelle's pictures
// on VLC's own video output.
//
// As an audio filter it passes the sound on untouched, asking VLC for 48 kHz
// stereo floats (VLC converts and resamples before it), and hands a copy of
// each block to a thread of its own: the thread places the blocks in the
// engine's SoundFeed by their dates (so the pictures keep to VLC's clock, not
// to when blocks arrive; a gap is silence), and draws every frame the sound
// received completes, on quivelle render's frame clock counted from the
// first block's date, each picture dated at its frame's moment so that
// VLC shows it with its sound. A flush (a seek) starts the clock and the
// spin again from the sound that follows. Drawing off the audio thread
// keeps the sound from waiting on the video output's free pictures.
//
// Options: --quivelle-width and --quivelle-height (the picture's size, as
// --effect-width and --effect-height are the stock visualizations'; VLC's
// window opens at it) and --quivelle-fps. Each instance loads a copy of the
// module of its own (engine/private_module.h).
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/failure.h"
#include "engine/frame_rate.h"
#include "engine/module_loader.h"
#include "engine/private_module.h"
#include "engine/sound_feed.h"
#include "engine/visualizer.h"

// VLC's headers, in C++ as its own C++ modules include them.
#define MODULE_STRING "quivelle"
#define VLC_MODULE_COPYRIGHT "Copyright (C) 2026 The Quivelle authors"
#define VLC_MODULE_LICENSE "Licensed under the terms of the MIT License."
#include <vlc_common.h>
#include <vlc_plugin.h>
// The above first: what follows needs its types.
#include <vlc_aout.h>
#include <vlc_filter.h>
#include <vlc_picture.h>
#include <vlc_vout.h>

namespace {

constexpr int64_t rate = AudioTrack::sampleRate;
// Blocks waiting for the drawing thread at most: some seconds of sound, so
// that memory stays flat on a machine too slow to draw them all.
constexpr size_t mostWaiting = 256;

struct Drawing {
    Drawing(const std::string &module, int width, int height, int fps)
        : module(module),
          visualizer(this->module.loaded().descriptor, false),
          fps{fps, 1},
          width(width),
          height(height),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height)) {
        visualizer.restart();
    }

    PrivateModule module;
    Visualizer visualizer;
    SoundFeed feed;
    FrameRate fps;
    int width, height;
    std::vector<uint32_t> pixels;  // the picture last drawn
    vout_thread_t *vout = nullptr;
    vlc_tick_t origin = VLC_TICK_INVALID;  // the date of sample 0
    int64_t nextFrame = 0;

    std::mutex lock;  // guards what follows, shared with the audio thread
    std::condition_variable changed;
    std::deque<block_t *> waiting;
    bool flushed = false;
    bool stopping = false;
    std::thread thread;

    void restart() {
        visualizer.restart();
        feed.restart();
        origin = VLC_TICK_INVALID;
        nextFrame = 0;
    }

    // A block of 48 kHz stereo floats at its place on the clock.
    void take(const block_t *block) {
        if (block->i_pts == VLC_TICK_INVALID) {
            if (origin == VLC_TICK_INVALID) return;  // nothing to place it by yet
        } else {
            if (origin == VLC_TICK_INVALID) origin = block->i_pts;
        }
        const auto *samples = reinterpret_cast<const float *>(block->p_buffer);
        const int64_t count = block->i_nb_samples;
        int64_t over = 0;
        if (block->i_pts != VLC_TICK_INVALID && block->i_pts >= origin)
            over = feed.placeAt((block->i_pts - origin) * rate / CLOCK_FREQ);
        if (over < count) feed.append(samples + 2 * over, count - over);
    }

    // Every frame the sound so far completes, drawn and sent.
    void drawFrames() {
        while (fps.samplesNeededFor(nextFrame) <= feed.end()) {
            const int64_t frame = nextFrame++;
            const HostSurface surface{pixels.data(), width, height, width};
            visualizer.show(feed.track(), fps.frameMoment(frame), surface);
            picture_t *picture = vout_GetPicture(vout);
            if (!picture) continue;
            const plane_t &plane = picture->p[0];
            for (int y = 0; y < height; y++)
                std::memcpy(plane.p_pixels + static_cast<ptrdiff_t>(y) * plane.i_pitch,
                            pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                            static_cast<size_t>(width) * 4);
            picture->date = origin + frame * CLOCK_FREQ * fps.den / fps.num;
            // Whole pictures, not fields: VLC would otherwise deinterlace
            // away the black rows.
            picture->b_progressive = true;
            vout_PutPicture(vout, picture);
        }
        feed.forgetBehind(visualizer.nextMoment());
    }

    void run() {
        std::unique_lock held(lock);
        for (;;) {
            changed.wait(held, [this] { return stopping || flushed || !waiting.empty(); });
            if (stopping) return;
            if (flushed) {
                flushed = false;
                restart();
                continue;
            }
            block_t *block = waiting.front();
            waiting.pop_front();
            held.unlock();
            take(block);
            block_Release(block);
            drawFrames();
            held.lock();
        }
    }
};

block_t *filterAudio(filter_t *filter, block_t *block) {
    auto *drawing = reinterpret_cast<Drawing *>(filter->p_sys);
    block_t *copy = block_Duplicate(block);
    if (copy) {
        const std::lock_guard held(drawing->lock);
        if (drawing->waiting.size() >= mostWaiting) {
            block_Release(drawing->waiting.front());
            drawing->waiting.pop_front();
        }
        drawing->waiting.push_back(copy);
    }
    drawing->changed.notify_one();
    return block;
}

void flush(filter_t *filter) {
    auto *drawing = reinterpret_cast<Drawing *>(filter->p_sys);
    {
        const std::lock_guard held(drawing->lock);
        for (block_t *block : drawing->waiting)
            block_Release(block);
        drawing->waiting.clear();
        drawing->flushed = true;
    }
    drawing->changed.notify_one();
}

int openVisualization(vlc_object_t *object) {
    auto *filter = reinterpret_cast<filter_t *>(object);
    const int width = static_cast<int>(var_InheritInteger(filter, "quivelle-width"));
    const int height = static_cast<int>(var_InheritInteger(filter, "quivelle-height"));
    const int fps = static_cast<int>(var_InheritInteger(filter, "quivelle-fps"));
    if (width < 2 || height < 2 || width > 7680 || height > 4320 || fps < 1 || fps > 240) {
        msg_Err(filter,
                "--quivelle-width, --quivelle-height and --quivelle-fps: expected 2 to "
                "7680, 2 to 4320 and 1 to 240, not %d, %d and %d",
                width, height, fps);
        return VLC_EGENERIC;
    }
    Drawing *drawing;
    try {
        drawing = new Drawing(
            pluginModulePath(reinterpret_cast<const void *>(&openVisualization)).string(), width,
            height, fps);
    } catch (const Failure &failure) {
        msg_Err(filter, "%s", failure.what());
        return VLC_EGENERIC;
    } catch (const std::bad_alloc &) {
        return VLC_ENOMEM;
    }
    video_format_t video;
    video_format_Init(&video, VLC_CODEC_RGB32);
    video.i_width = video.i_visible_width = static_cast<unsigned>(width);
    video.i_height = video.i_visible_height = static_cast<unsigned>(height);
    video.i_sar_num = video.i_sar_den = 1;
    // The module's 0x00RRGGBB words, as they lie in memory.
    video.i_rmask = 0x00ff0000;
    video.i_gmask = 0x0000ff00;
    video.i_bmask = 0x000000ff;
    video.i_frame_rate = static_cast<unsigned>(fps);
    video.i_frame_rate_base = 1;
    drawing->vout = aout_filter_RequestVout(filter, nullptr, &video);
    if (!drawing->vout) {
        msg_Err(filter, "no video output for the pictures");
        delete drawing;
        return VLC_EGENERIC;
    }
    filter->fmt_in.audio.i_format = VLC_CODEC_FL32;
    filter->fmt_in.audio.i_rate = static_cast<unsigned>(rate);
    filter->fmt_in.audio.i_physical_channels = AOUT_CHANS_STEREO;
    aout_FormatPrepare(&filter->fmt_in.audio);
    filter->fmt_in.i_codec = VLC_CODEC_FL32;
    filter->fmt_out.audio = filter->fmt_in.audio;
    filter->fmt_out.i_codec = VLC_CODEC_FL32;
    filter->p_sys = reinterpret_cast<filter_sys_t *>(drawing);
    filter->pf_audio_filter = filterAudio;
    filter->pf_flush = flush;
    drawing->thread = std::thread(&Drawing::run, drawing);
    return VLC_SUCCESS;
}

void closeVisualization(vlc_object_t *object) {
    auto *filter = reinterpret_cast<filter_t *>(object);
    auto *drawing = reinterpret_cast<Drawing *>(filter->p_sys);
    {
        const std::lock_guard held(drawing->lock);
        drawing->stopping = true;
    }
    drawing->changed.notify_one();
    drawing->thread.join();
    for (block_t *block : drawing->waiting)
        block_Release(block);
    aout_filter_RequestVout(filter, drawing->vout, nullptr);
    delete drawing;
}

}  // namespace

vlc_module_begin() set_shortname("Quivelle")
    set_description("Quivelle: a rotating, wave-warped plasma that moves with the music")
        set_category(CAT_AUDIO) set_subcategory(SUBCAT_AUDIO_VISUAL)
            set_capability("visualization", 0)
                add_integer("quivelle-width", 800, "Width", "The width of the pictures, in pixels",
                            false) add_integer("quivelle-height", 500, "Height",
                                               "The height of the pictures, in pixels", false)
                    add_integer("quivelle-fps", 30, "Frame rate", "Pictures a second", false)
                        set_callbacks(openVisualization, closeVisualization)
                            add_shortcut("quivelle") vlc_module_end()
