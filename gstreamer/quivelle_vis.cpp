#include "gstreamer/quivelle_vis.h"

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>
#include <gst/pbutils/gstaudiovisualizer.h>
#include <gst/video/video.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio_track.h"
#include "engine/failure.h"
#include "engine/frame_rate.h"
#include "engine/module_loader.h"
#include "engine/private_module.h"
#include "engine/sound_feed.h"
#include "engine/visualizer.h"
#include "gstreamer/frame_shader.h"

namespace {

constexpr int64_t rate = AudioTrack::sampleRate;
// Bytes of one stereo float sample.
constexpr gsize sampleBytes = 2 * sizeof(float);

// What lives while the element runs: the module, the clock that calls it,
// and the latest stretch of the sound.
struct Running {
    explicit Running(const std::string &path, bool doubleRows)
        : module(path), visualizer(module.loaded().descriptor, doubleRows) {
        gst_segment_init(&segment, GST_FORMAT_TIME);
    }
    // A copy of the module of this element's own: the module keeps its
    // state in static storage, and a pipeline may hold several elements.
    PrivateModule module;
    Visualizer visualizer;
    SoundFeed feed;
    // From the sound as it comes (any sample format, mono or stereo, 8 to
    // 192 kHz, interleaved or planar) to the analysis' 48 kHz stereo F32LE;
    // none while the sound is that already, so that its samples reach the
    // analysis untouched. `input` is the sound's format, from its caps.
    std::unique_ptr<GstAudioConverter, decltype(&gst_audio_converter_free)> converter{
        nullptr, gst_audio_converter_free};
    GstAudioInfo input;
    // What came of the sound but is no whole sample yet: buffers may be cut
    // anywhere, even between a sample's two channels.
    std::unique_ptr<GstAdapter, decltype(&g_object_unref)> pending{gst_adapter_new(),
                                                                   g_object_unref};
    int64_t nextFrame = 0;
    // The sound's segment: its buffers' times become running time, which
    // goes on across songs played back to back (a new segment whose times
    // start again at 0 with a later base), and pictures get times of it.
    GstSegment segment;
    GstClockTime origin = GST_CLOCK_TIME_NONE;  // the running time of sample 0
    GstBuffer *last = nullptr;                  // the last picture pushed

    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    // The sound's format, from its caps: false when it cannot be converted.
    bool setInput(const GstAudioInfo &input) {
        GstAudioInfo output;
        gst_audio_info_init(&output);
        gst_audio_info_set_format(&output, GST_AUDIO_FORMAT_F32LE, rate, 2, nullptr);
        converter.reset(gst_audio_converter_new(
            GST_AUDIO_CONVERTER_FLAG_NONE, const_cast<GstAudioInfo *>(&input), &output, nullptr));
        if (converter && gst_audio_converter_is_passthrough(converter.get())) converter.reset();
        this->input = input;
        return converter ||
               (GST_AUDIO_INFO_FORMAT(&input) == GST_AUDIO_FORMAT_F32LE &&
                GST_AUDIO_INFO_RATE(&input) == rate && GST_AUDIO_INFO_CHANNELS(&input) == 2 &&
                GST_AUDIO_INFO_LAYOUT(&input) == GST_AUDIO_LAYOUT_INTERLEAVED);
    }

    // A buffer of the sound as 48 kHz stereo F32LE, its timestamps kept;
    // planar sound comes in planes, which the converter takes as such.
    GstBuffer *converted(GstBuffer *buffer) {
        if (!converter) return gst_buffer_ref(buffer);
        GstAudioBuffer in;
        if (!gst_audio_buffer_map(&in, &input, buffer, GST_MAP_READ)) return nullptr;
        const gsize inFrames = in.n_samples;
        const gsize outFrames = gst_audio_converter_get_out_frames(converter.get(), inFrames);
        GstBuffer *out = gst_buffer_new_allocate(nullptr, outFrames * sampleBytes, nullptr);
        GstMapInfo mapped;
        gst_buffer_map(out, &mapped, GST_MAP_WRITE);
        gpointer to = mapped.data;
        const gboolean done = gst_audio_converter_samples(
            converter.get(), GST_AUDIO_CONVERTER_FLAG_NONE, in.planes, inFrames, &to, outFrames);
        gst_buffer_unmap(out, &mapped);
        gst_audio_buffer_unmap(&in);
        gst_buffer_copy_into(
            out, buffer,
            static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0,
            0);
        if (!done) gst_buffer_set_size(out, 0);
        return out;
    }

    void restart() {
        visualizer.restart();
        feed.restart();
        if (converter) gst_audio_converter_reset(converter.get());
        gst_adapter_clear(pending.get());
        nextFrame = 0;
        origin = GST_CLOCK_TIME_NONE;
        gst_buffer_replace(&last, nullptr);
    }
    ~Running() { gst_buffer_replace(&last, nullptr); }

    // The whole samples pending, onto the feed.
    void takeWholeSamples() {
        const gsize whole = gst_adapter_available(pending.get()) / sampleBytes;
        if (whole == 0) return;
        feed.append(static_cast<const float *>(gst_adapter_map(pending.get(), whole * sampleBytes)),
                    static_cast<int64_t>(whole));
        gst_adapter_unmap(pending.get());
        gst_adapter_flush(pending.get(), whole * sampleBytes);
    }

    // The running time of a buffer's or an event's time in the segment,
    // or NONE outside it.
    GstClockTime runningTime(GstClockTime time) const {
        return gst_segment_to_running_time(&segment, GST_FORMAT_TIME, time);
    }

    // The sample of running time `time`, counted from the first.
    int64_t sampleAt(GstClockTime time) {
        if (origin == GST_CLOCK_TIME_NONE) origin = time;
        if (time <= origin) return 0;
        return static_cast<int64_t>(gst_util_uint64_scale_round(time - origin, rate, GST_SECOND));
    }

    // A picture's time in the segment, for its running time.
    GstClockTime positionOf(GstClockTime running) const {
        const GstClockTime position =
            gst_segment_position_from_running_time(&segment, GST_FORMAT_TIME, running);
        return GST_CLOCK_TIME_IS_VALID(position) ? position : running;
    }

    // Silence up to `sample`, where the stream left a gap: the pictures of
    // the gap are those of silence, and those after it keep in step with
    // their sound. What was pending of a sample before the gap is let go.
    void fillTo(int64_t sample) {
        if (sample <= feed.end()) return;
        gst_adapter_clear(pending.get());
        feed.fillTo(sample);
    }

    // A buffer of sound, placed where its timestamp says: after a gap,
    // silence first; over what was heard already, only what is new.
    void take(GstBuffer *buffer) {
        gsize skip = 0;
        const GstClockTime time = GST_BUFFER_PTS_IS_VALID(buffer)
                                      ? runningTime(GST_BUFFER_PTS(buffer))
                                      : GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(time)) {
            // Placed elsewhere than after what came before (a gap, or over
            // it): what was pending of a sample is let go.
            const int64_t heard = feed.end();
            const int64_t over = feed.placeAt(sampleAt(time));
            if (over > 0 || feed.end() != heard) gst_adapter_clear(pending.get());
            skip = static_cast<gsize>(over) * sampleBytes;
        }
        const gsize size = gst_buffer_get_size(buffer);
        if (skip < size) {
            gst_adapter_push(
                pending.get(),
                skip ? gst_buffer_copy_region(buffer, GST_BUFFER_COPY_MEMORY, skip, size - skip)
                     : gst_buffer_ref(buffer));
            takeWholeSamples();
        }
    }
};

}  // namespace

struct QuivelleVis {
    GstAudioVisualizer parent;
    gchar *modulePath;
    gboolean doubleRows;
    Running *running;
    GstPadChainFunction baseChain;
    GstPadEventFunction baseEvent;
    GstPad *source;  // the element's own, for as long as it lives
};

struct QuivelleVisClass {
    GstAudioVisualizerClass parent_class;
};

GST_DEBUG_CATEGORY_STATIC(quivelle_vis_debug);
#define GST_CAT_DEFAULT quivelle_vis_debug

G_DEFINE_TYPE_WITH_CODE(QuivelleVis, quivelle_vis, GST_TYPE_AUDIO_VISUALIZER,
                        GST_DEBUG_CATEGORY_INIT(quivelle_vis_debug, "quivellevis", 0,
                                                "Quivelle visualization"))

namespace {

enum { propertyModule = 1, propertyDoubleRows };

QuivelleVis *fromParent(GstObject *parent) {
    return reinterpret_cast<QuivelleVis *>(parent);
}

// Draws and pushes every frame the sound received so far completes.
GstFlowReturn pushFrames(QuivelleVis *self) {
    Running &run = *self->running;
    const GstVideoInfo *video = &self->parent.vinfo;
    // Frames on quivelle render's clock (engine/frame_rate.h).
    const FrameRate fps{GST_VIDEO_INFO_FPS_N(video), GST_VIDEO_INFO_FPS_D(video)};
    if (fps.num <= 0 || fps.den <= 0) return GST_FLOW_NOT_NEGOTIATED;
    GST_OBJECT_LOCK(self);
    run.visualizer.setDoubleRows(self->doubleRows);
    GST_OBJECT_UNLOCK(self);
    // The base class's shader: each new picture is drawn over the last one,
    // shaded, whose trail so shows in the rows the module leaves.
    GstAudioVisualizerShader shader = GST_AUDIO_VISUALIZER_SHADER_NONE;
    guint amount = 0;
    g_object_get(self, "shader", &shader, "shade-amount", &amount, nullptr);
    const bool shaded = shader != GST_AUDIO_VISUALIZER_SHADER_NONE;
    GstFlowReturn result = GST_FLOW_OK;
    const int64_t received = run.feed.end();
    while (result == GST_FLOW_OK && fps.samplesNeededFor(run.nextFrame) <= received) {
        const int64_t frame = run.nextFrame++;
        GstBuffer *out = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(video), nullptr);
        GstVideoFrame mapped;
        if (!out || !gst_video_frame_map(&mapped, video, out, GST_MAP_WRITE)) {
            if (out) gst_buffer_unref(out);
            result = GST_FLOW_ERROR;
            break;
        }
        auto *pixels = static_cast<uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0);
        const HostSurface surface{reinterpret_cast<uint32_t *>(pixels), GST_VIDEO_INFO_WIDTH(video),
                                  GST_VIDEO_INFO_HEIGHT(video), stride / 4};
        GstVideoFrame last;
        if (shaded && run.last && gst_video_frame_map(&last, video, run.last, GST_MAP_READ)) {
            shadeFrame(shader, amount,
                       static_cast<const uint8_t *>(GST_VIDEO_FRAME_PLANE_DATA(&last, 0)), pixels,
                       surface.width, surface.height, stride);
            gst_video_frame_unmap(&last);
        } else if (shaded) {
            std::memset(pixels, 0,
                        static_cast<size_t>(stride) * static_cast<size_t>(surface.height));
        }
        const bool drawn =
            run.visualizer.show(run.feed.track(), fps.frameMoment(frame), surface, shaded);
        gst_video_frame_unmap(&mapped);
        if (!drawn && run.last) {  // between two of the module's calls: the last picture again
            gst_buffer_unref(out);
            out = gst_buffer_copy(run.last);
        }
        gst_buffer_replace(&run.last, out);
        const GstClockTime start = gst_util_uint64_scale(frame, fps.den * GST_SECOND, fps.num);
        const GstClockTime end = gst_util_uint64_scale(frame + 1, fps.den * GST_SECOND, fps.num);
        GST_BUFFER_PTS(out) = run.positionOf(run.origin + start);
        GST_BUFFER_DURATION(out) = end - start;
        result = gst_pad_push(self->source, out);
    }
    run.feed.forgetBehind(run.visualizer.nextMoment());
    return result;
}

// The base class negotiates the video and keeps its bookkeeping from an
// empty buffer, so that it makes no frames of its own; the sound goes into
// the track, and the frames it completes are drawn here.
GstFlowReturn chain(GstPad *pad, GstObject *parent, GstBuffer *buffer) {
    QuivelleVis *self = fromParent(parent);
    GstBuffer *empty = gst_buffer_new();
    // Flags and times only: a planar buffer's audio meta would not fit an empty one.
    gst_buffer_copy_into(
        empty, buffer,
        static_cast<GstBufferCopyFlags>(GST_BUFFER_COPY_FLAGS | GST_BUFFER_COPY_TIMESTAMPS), 0, 0);
    GstFlowReturn result = self->baseChain(pad, parent, empty);
    Running *run = self->running;
    if (result != GST_FLOW_OK || !run) {
        gst_buffer_unref(buffer);
        return result != GST_FLOW_OK ? result : GST_FLOW_FLUSHING;
    }
    if (run->origin == GST_CLOCK_TIME_NONE &&
        !(GST_BUFFER_PTS_IS_VALID(buffer) &&
          GST_CLOCK_TIME_IS_VALID(run->runningTime(GST_BUFFER_PTS(buffer)))))
        run->origin = 0;
    GstBuffer *sound = run->converted(buffer);
    gst_buffer_unref(buffer);
    if (!sound) return GST_FLOW_ERROR;
    run->take(sound);
    gst_buffer_unref(sound);
    return pushFrames(self);
}

// A flush (a seek) starts the clock and the spin again from the sound that
// follows, as quivelle render does from --start. A gap in the sound is
// silence, drawn as such.
gboolean event(GstPad *pad, GstObject *parent, GstEvent *event) {
    QuivelleVis *self = fromParent(parent);
    Running *run = self->running;
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP && run) run->restart();
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS && run) {
        GstCaps *caps = nullptr;
        gst_event_parse_caps(event, &caps);
        GstAudioInfo input;
        if (!gst_audio_info_from_caps(&input, caps) || !run->setInput(input)) {
            GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("cannot convert the sound's format"),
                              ("caps %" GST_PTR_FORMAT, caps));
            gst_event_unref(event);
            return FALSE;
        }
    }
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && run)
        gst_event_copy_segment(event, &run->segment);
    if (GST_EVENT_TYPE(event) == GST_EVENT_GAP && run) {
        GstClockTime start = GST_CLOCK_TIME_NONE, duration = GST_CLOCK_TIME_NONE;
        gst_event_parse_gap(event, &start, &duration);
        const GstClockTime end = run->runningTime(
            GST_CLOCK_TIME_IS_VALID(start) && GST_CLOCK_TIME_IS_VALID(duration) ? start + duration
                                                                                : start);
        if (GST_CLOCK_TIME_IS_VALID(end)) {
            run->fillTo(run->sampleAt(end));
            pushFrames(self);
        }
    }
    return self->baseEvent(pad, parent, event);
}

// Lets go of the module and what runs it.
void stopRunning(QuivelleVis *self) {
    delete self->running;
    self->running = nullptr;
}

// The module is loaded on the way to PAUSED, and let go of on the way back
// to READY, or when the way to PAUSED fails further on: until then
// "module" may change.
GstStateChangeReturn changeState(GstElement *element, GstStateChange transition) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        try {
            GST_OBJECT_LOCK(self);
            const std::string path = self->modulePath;
            const bool doubleRows = self->doubleRows;
            GST_OBJECT_UNLOCK(self);
            self->running = new Running(path, doubleRows);
        } catch (const Failure &failure) {
            GST_ELEMENT_ERROR(element, LIBRARY, INIT, ("%s", failure.what()), (nullptr));
            return GST_STATE_CHANGE_FAILURE;
        }
        self->running->restart();
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(quivelle_vis_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY ||
        (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result == GST_STATE_CHANGE_FAILURE))
        stopRunning(self);
    return result;
}

// "double-rows" may change while playing, and the next picture shows it;
// "module" only while the element is NULL or READY (it is loaded on the way
// to PAUSED), and a change later is refused with a warning.
void setProperty(GObject *object, guint id, const GValue *value, GParamSpec *property) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(object);
    GST_OBJECT_LOCK(self);
    if (id == propertyModule) {
        if (self->running) {
            GST_OBJECT_UNLOCK(self);
            GST_WARNING_OBJECT(self, "\"module\" can change only in the NULL or READY state");
            return;
        }
        g_free(self->modulePath);
        self->modulePath = g_value_dup_string(value);
    } else if (id == propertyDoubleRows) {
        self->doubleRows = g_value_get_boolean(value);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
    GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject *object, guint id, GValue *value, GParamSpec *property) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(object);
    GST_OBJECT_LOCK(self);
    if (id == propertyModule)
        g_value_set_string(value, self->modulePath);
    else if (id == propertyDoubleRows)
        g_value_set_boolean(value, self->doubleRows);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    GST_OBJECT_UNLOCK(self);
}

void finalize(GObject *object) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(object);
    stopRunning(self);
    g_free(self->modulePath);
    G_OBJECT_CLASS(quivelle_vis_parent_class)->finalize(object);
}

}  // namespace

static void quivelle_vis_class_init(QuivelleVisClass *klass) {
    GObjectClass *object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    g_object_class_install_property(
        object, propertyModule,
        g_param_spec_string("module", "Module",
                            "The QuivelleVis.svp to load (its code runs in this process, like any "
                            "plugin's)",
                            pluginModulePath(reinterpret_cast<const void *>(&quivelle_vis_get_type))
                                .string()
                                .c_str(),
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                     GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object, propertyDoubleRows,
        g_param_spec_boolean("double-rows", "Double rows",
                             "Copy each drawn row into the row below instead of leaving it black",
                             FALSE,
                             static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                      GST_PARAM_MUTABLE_PLAYING)));

    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_add_pad_template(
        element,
        gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                             gst_caps_from_string("audio/x-raw, format=" GST_AUDIO_FORMATS_ALL ", "
                                                  "rate=[8000,192000], channels=[1,2], "
                                                  "layout={ interleaved, non-interleaved }")));
    gst_element_class_add_pad_template(
        element,
        gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                             gst_caps_from_string("video/x-raw, format=BGRx, width=[2,7680], "
                                                  "height=[2,4320], framerate=[1/1,240/1]")));
    gst_element_class_set_static_metadata(
        element, "Quivelle", "Visualization",
        "A rotating, wave-warped plasma texture that moves with the music", QUIVELLE_AUTHOR);
}

static void quivelle_vis_init(QuivelleVis *self) {
    // The module property's default, worked out once for the class.
    GParamSpec *module = g_object_class_find_property(G_OBJECT_GET_CLASS(self), "module");
    self->modulePath = g_value_dup_string(g_param_spec_get_default_value(module));
    self->doubleRows = FALSE;
    self->running = nullptr;
    // Each picture is drawn whole: nothing of the last one is blended in.
    g_object_set(self, "shader", GST_AUDIO_VISUALIZER_SHADER_NONE, nullptr);
    GstPad *sink = gst_element_get_static_pad(GST_ELEMENT(self), "sink");
    self->baseChain = GST_PAD_CHAINFUNC(sink);
    self->baseEvent = GST_PAD_EVENTFUNC(sink);
    gst_pad_set_chain_function(sink, chain);
    gst_pad_set_event_function(sink, event);
    gst_object_unref(sink);
    self->source = gst_element_get_static_pad(GST_ELEMENT(self), "src");
    gst_object_unref(self->source);
}
