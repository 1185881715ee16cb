#include "gstreamer/quivelle_vis.h"

#include <gst/pbutils/gstaudiovisualizer.h>
#include <gst/pbutils/pbutils-enumtypes.h>
#include <gst/video/video.h>

#include <cstring>
#include <string>

#include "engine/failure.h"
#include "engine/frame_rate.h"
#include "engine/module_loader.h"
#include "engine/private_module.h"
#include "engine/visualizer.h"
#include "gstreamer/frame_shader.h"
#include "gstreamer/sound_intake.h"

// A plain element rather than a GstAudioVisualizer: that base class hands
// its subclass 16-bit samples only, whole numbers of them per frame (which
// drift from frame k at k / fps for rates such as 30000/1001), and skips
// frames under QoS; the module's analysis needs the sound's own samples as
// floats, its frames on quivelle render's clock, and every call made,
// since each moves its state on. So the element owns its pads: it
// negotiates the video, turns the sound's events into its own, and keeps
// the base class's shaders and QoS on its own frames.

namespace {

// What lives while the element runs: the module, the clock that calls it,
// and the sound.
struct Running {
    explicit Running(const std::string &path, bool doubleRows)
        : module(path), visualizer(module.loaded().descriptor, doubleRows) {
        visualizer.restart();
    }
    ~Running() { gst_buffer_replace(&last, nullptr); }
    Running(const Running &) = delete;
    Running &operator=(const Running &) = delete;

    void restart() {
        visualizer.restart();
        sound.restart();
        nextFrame = 0;
        gst_buffer_replace(&last, nullptr);
    }

    // A copy of the module of this element's own: the module keeps its
    // state in static storage, and a pipeline may hold several elements.
    PrivateModule module;
    Visualizer visualizer;
    SoundIntake sound;
    int64_t nextFrame = 0;
    GstBuffer *last = nullptr;  // the last picture drawn
};

}  // namespace

struct QuivelleVis {
    GstElement parent;
    GstPad *sink;
    GstPad *source;
    // Properties, under the object lock.
    gchar *modulePath;
    gboolean doubleRows;
    GstAudioVisualizerShader shader;
    guint shadeAmount;
    // From the source pad's caps, under the stream lock.
    GstVideoInfo video;
    // The running time before which downstream drops what it is sent, from
    // its QoS events; under the object lock.
    GstClockTime earliest;
    Running *running;
};

struct QuivelleVisClass {
    GstElementClass parent_class;
};

GST_DEBUG_CATEGORY_STATIC(quivelle_vis_debug);
#define GST_CAT_DEFAULT quivelle_vis_debug

G_DEFINE_TYPE_WITH_CODE(QuivelleVis, quivelle_vis, GST_TYPE_ELEMENT,
                        GST_DEBUG_CATEGORY_INIT(quivelle_vis_debug, "quivellevis", 0,
                                                "Quivelle visualization"))

namespace {

enum { propertyModule = 1, propertyDoubleRows, propertyShader, propertyShadeAmount };

// The size and rate when downstream leaves them open (quivelle_vis.h).
constexpr int defaultWidth = 1280, defaultHeight = 720, defaultFps = 25;
constexpr guint defaultShadeAmount = 0x000a0a0a;

QuivelleVis *fromParent(GstObject *parent) {
    return reinterpret_cast<QuivelleVis *>(parent);
}

// Picks the video's caps among those downstream takes, the defaults where
// it leaves them open, and sends them.
bool negotiate(QuivelleVis *self) {
    GstCaps *ours = gst_pad_get_pad_template_caps(self->source);
    GstCaps *caps = gst_pad_peer_query_caps(self->source, ours);
    gst_caps_unref(ours);
    if (gst_caps_is_empty(caps)) {
        gst_caps_unref(caps);
        return false;
    }
    caps = gst_caps_make_writable(gst_caps_truncate(caps));
    GstStructure *structure = gst_caps_get_structure(caps, 0);
    gst_structure_fixate_field_nearest_int(structure, "width", defaultWidth);
    gst_structure_fixate_field_nearest_int(structure, "height", defaultHeight);
    gst_structure_fixate_field_nearest_fraction(structure, "framerate", defaultFps, 1);
    caps = gst_caps_fixate(caps);
    GstVideoInfo video;
    const bool set = gst_video_info_from_caps(&video, caps) && GST_VIDEO_INFO_FPS_N(&video) > 0 &&
                     gst_pad_set_caps(self->source, caps);
    GST_DEBUG_OBJECT(self, "video caps %" GST_PTR_FORMAT "%s", caps, set ? "" : " refused");
    gst_caps_unref(caps);
    if (set) self->video = video;
    return set;
}

// Whether downstream's QoS says the frame at running time `time`, lasting
// `duration`, would come too late to show.
bool tooLate(QuivelleVis *self, GstClockTime time, GstClockTime duration) {
    GST_OBJECT_LOCK(self);
    const GstClockTime earliest = self->earliest;
    GST_OBJECT_UNLOCK(self);
    return GST_CLOCK_TIME_IS_VALID(earliest) && time + duration < earliest;
}

// Draws frame `frame` of `fps` into `out`: the last picture shaded first
// when a shader is on, so that its trail shows in the rows the module
// leaves. False when the module skipped the call and `out` is to be the
// last picture again.
bool draw(QuivelleVis *self, Running &run, const FrameRate &fps, int64_t frame, GstBuffer *out) {
    GST_OBJECT_LOCK(self);
    run.visualizer.setDoubleRows(self->doubleRows);
    const GstAudioVisualizerShader shader = self->shader;
    const guint amount = self->shadeAmount;
    GST_OBJECT_UNLOCK(self);
    const bool shaded = shader != GST_AUDIO_VISUALIZER_SHADER_NONE;
    const GstVideoInfo *video = &self->video;
    GstVideoFrame mapped;
    if (!gst_video_frame_map(&mapped, video, out, GST_MAP_WRITE)) return false;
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
        std::memset(pixels, 0, static_cast<size_t>(stride) * static_cast<size_t>(surface.height));
    }
    const bool drawn =
        run.visualizer.show(run.sound.feed().track(), fps.frameMoment(frame), surface, shaded);
    gst_video_frame_unmap(&mapped);
    return drawn;
}

// Draws every frame the sound received so far completes, and pushes those
// downstream can still show.
GstFlowReturn pushFrames(QuivelleVis *self) {
    Running &run = *self->running;
    if (gst_pad_check_reconfigure(self->source) && !negotiate(self)) {
        gst_pad_mark_reconfigure(self->source);
        return GST_PAD_IS_FLUSHING(self->source) ? GST_FLOW_FLUSHING : GST_FLOW_NOT_NEGOTIATED;
    }
    const GstVideoInfo *video = &self->video;
    // Frames on quivelle render's clock (engine/frame_rate.h).
    const FrameRate fps{GST_VIDEO_INFO_FPS_N(video), GST_VIDEO_INFO_FPS_D(video)};
    GstFlowReturn result = GST_FLOW_OK;
    const int64_t received = run.sound.feed().end();
    while (result == GST_FLOW_OK && fps.samplesNeededFor(run.nextFrame) <= received) {
        const int64_t frame = run.nextFrame++;
        GstBuffer *out = gst_buffer_new_allocate(nullptr, GST_VIDEO_INFO_SIZE(video), nullptr);
        if (!out) {
            GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("out of memory for a picture"), (nullptr));
            return GST_FLOW_ERROR;
        }
        if (!draw(self, run, fps, frame, out) && run.last) {
            gst_buffer_unref(out);
            out = gst_buffer_copy(run.last);
        }
        gst_buffer_replace(&run.last, out);
        const GstClockTime start = gst_util_uint64_scale(frame, fps.den * GST_SECOND, fps.num);
        const GstClockTime end = gst_util_uint64_scale(frame + 1, fps.den * GST_SECOND, fps.num);
        const GstClockTime running = run.sound.origin() + start;
        GST_BUFFER_PTS(out) = run.sound.positionOf(running);
        GST_BUFFER_DURATION(out) = end - start;
        if (tooLate(self, running, end - start)) {
            // Drawn all the same (each call moves the module on), not sent.
            GST_DEBUG_OBJECT(self, "frame %" G_GINT64_FORMAT " too late, dropped", frame);
            gst_element_post_message(
                GST_ELEMENT(self),
                gst_message_new_qos(GST_OBJECT(self), FALSE, running, GST_BUFFER_PTS(out),
                                    GST_BUFFER_PTS(out), end - start));
            gst_buffer_unref(out);
            continue;
        }
        result = gst_pad_push(self->source, out);
    }
    run.sound.feed().forgetBehind(run.visualizer.nextMoment());
    return result;
}

GstFlowReturn chain(GstPad *, GstObject *parent, GstBuffer *buffer) {
    QuivelleVis *self = fromParent(parent);
    Running *run = self->running;
    const bool taken = run && run->sound.take(buffer);
    gst_buffer_unref(buffer);
    if (!run) return GST_FLOW_FLUSHING;
    if (!taken) {
        GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("cannot read or convert the sound"), (nullptr));
        return GST_FLOW_ERROR;
    }
    return pushFrames(self);
}

// The sound's caps set its format and the video is negotiated for them;
// a flush (a seek) starts the clock and the spin again from the sound that
// follows, as quivelle render does from --start; a gap is silence, drawn
// as such, in frames that take the gap event's place. The rest goes on
// downstream as it came.
gboolean sinkEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
    QuivelleVis *self = fromParent(parent);
    Running *run = self->running;
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_CAPS: {
            GstCaps *caps = nullptr;
            gst_event_parse_caps(event, &caps);
            GstAudioInfo input;
            const bool taken =
                gst_audio_info_from_caps(&input, caps) && (!run || run->sound.setInput(input));
            gst_event_unref(event);
            if (!taken) {
                GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, ("cannot convert the sound's format"),
                                  ("caps %" GST_PTR_FORMAT, caps));
                return FALSE;
            }
            gst_pad_check_reconfigure(self->source);
            return negotiate(self);
        }
        case GST_EVENT_SEGMENT: {
            GstSegment segment;
            gst_event_copy_segment(event, &segment);
            if (segment.format != GST_FORMAT_TIME) {
                // Times of nothing but the sound's own count: a plain segment.
                gst_event_unref(event);
                gst_segment_init(&segment, GST_FORMAT_TIME);
                event = gst_event_new_segment(&segment);
            }
            if (run) run->sound.setSegment(segment);
            break;
        }
        case GST_EVENT_FLUSH_STOP:
            if (run) run->restart();
            GST_OBJECT_LOCK(self);
            self->earliest = GST_CLOCK_TIME_NONE;
            GST_OBJECT_UNLOCK(self);
            break;
        case GST_EVENT_GAP: {
            GstClockTime start = GST_CLOCK_TIME_NONE, duration = GST_CLOCK_TIME_NONE;
            gst_event_parse_gap(event, &start, &duration);
            gst_event_unref(event);
            if (!run) return TRUE;
            const GstClockTime end = run->sound.runningTime(
                GST_CLOCK_TIME_IS_VALID(start) && GST_CLOCK_TIME_IS_VALID(duration)
                    ? start + duration
                    : start);
            if (GST_CLOCK_TIME_IS_VALID(end)) {
                run->sound.fillTo(end);
                const GstFlowReturn flow = pushFrames(self);
                if (flow != GST_FLOW_OK && flow != GST_FLOW_FLUSHING)
                    GST_DEBUG_OBJECT(self, "frames of a gap: %s", gst_flow_get_name(flow));
            }
            return TRUE;
        }
        default:
            break;
    }
    return gst_pad_event_default(pad, parent, event);
}

// Downstream's QoS tells how late frames are: those that would come after
// its earliest time are not sent. It goes on upstream, too.
gboolean sourceEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
    QuivelleVis *self = fromParent(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_QOS) {
        GstQOSType type;
        gdouble proportion;
        GstClockTimeDiff diff;
        GstClockTime timestamp;
        gst_event_parse_qos(event, &type, &proportion, &diff, &timestamp);
        GST_OBJECT_LOCK(self);
        self->earliest = diff > 0 ? timestamp + static_cast<GstClockTime>(diff) : timestamp;
        GST_OBJECT_UNLOCK(self);
    }
    return gst_pad_event_default(pad, parent, event);
}

// The latency upstream's, and half a frame more: a frame is sent once the
// sound reaches the middle of its period.
gboolean sourceQuery(GstPad *pad, GstObject *parent, GstQuery *query) {
    QuivelleVis *self = fromParent(parent);
    if (GST_QUERY_TYPE(query) != GST_QUERY_LATENCY || !gst_pad_peer_query(self->sink, query))
        return gst_pad_query_default(pad, parent, query);
    gboolean live = FALSE;
    GstClockTime least = 0, most = GST_CLOCK_TIME_NONE;
    gst_query_parse_latency(query, &live, &least, &most);
    const GstVideoInfo *video = &self->video;
    const GstClockTime half =
        GST_VIDEO_INFO_FPS_N(video) > 0
            ? gst_util_uint64_scale(GST_SECOND, GST_VIDEO_INFO_FPS_D(video),
                                    2 * static_cast<guint64>(GST_VIDEO_INFO_FPS_N(video)))
            : 0;
    gst_query_set_latency(query, live, least + half,
                          GST_CLOCK_TIME_IS_VALID(most) ? most + half : most);
    return TRUE;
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
            self->earliest = GST_CLOCK_TIME_NONE;
            GST_OBJECT_UNLOCK(self);
            self->running = new Running(path, doubleRows);
        } catch (const Failure &failure) {
            GST_ELEMENT_ERROR(element, LIBRARY, INIT, ("%s", failure.what()), (nullptr));
            return GST_STATE_CHANGE_FAILURE;
        }
        gst_video_info_init(&self->video);
    }
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(quivelle_vis_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY ||
        (transition == GST_STATE_CHANGE_READY_TO_PAUSED && result == GST_STATE_CHANGE_FAILURE))
        stopRunning(self);
    return result;
}

// "double-rows", "shader" and "shade-amount" may change while playing, and
// the next picture shows it; "module" only while the element is NULL or
// READY (it is loaded on the way to PAUSED), and a change later is refused
// with a warning.
void setProperty(GObject *object, guint id, const GValue *value, GParamSpec *property) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case propertyModule:
            if (self->running) {
                GST_OBJECT_UNLOCK(self);
                GST_WARNING_OBJECT(self, "\"module\" can change only in the NULL or READY state");
                return;
            }
            g_free(self->modulePath);
            self->modulePath = g_value_dup_string(value);
            break;
        case propertyDoubleRows:
            self->doubleRows = g_value_get_boolean(value);
            break;
        case propertyShader:
            self->shader = static_cast<GstAudioVisualizerShader>(g_value_get_enum(value));
            break;
        case propertyShadeAmount:
            self->shadeAmount = g_value_get_uint(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
    GST_OBJECT_UNLOCK(self);
}

void getProperty(GObject *object, guint id, GValue *value, GParamSpec *property) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(object);
    GST_OBJECT_LOCK(self);
    switch (id) {
        case propertyModule:
            g_value_set_string(value, self->modulePath);
            break;
        case propertyDoubleRows:
            g_value_set_boolean(value, self->doubleRows);
            break;
        case propertyShader:
            g_value_set_enum(value, self->shader);
            break;
        case propertyShadeAmount:
            g_value_set_uint(value, self->shadeAmount);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, property);
    }
    GST_OBJECT_UNLOCK(self);
}

void finalize(GObject *object) {
    QuivelleVis *self = reinterpret_cast<QuivelleVis *>(object);
    stopRunning(self);
    g_free(self->modulePath);
    G_OBJECT_CLASS(quivelle_vis_parent_class)->finalize(object);
}

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format=" GST_AUDIO_FORMATS_ALL ", rate=[8000,192000], "
                    "channels=[1,2], layout={ interleaved, non-interleaved }"));
GstStaticPadTemplate sourceTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                            GST_STATIC_CAPS("video/x-raw, format=BGRx, width=[2,7680], "
                                            "height=[2,4320], framerate=[1/1,240/1]"));

}  // namespace

static void quivelle_vis_class_init(QuivelleVisClass *klass) {
    GObjectClass *object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    const auto flags = [](int when) {
        return static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | when);
    };
    g_object_class_install_property(
        object, propertyModule,
        g_param_spec_string("module", "Module",
                            "The QuivelleVis.svp to load (its code runs in this process, like any "
                            "plugin's)",
                            pluginModulePath(reinterpret_cast<const void *>(&quivelle_vis_get_type))
                                .string()
                                .c_str(),
                            flags(GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object, propertyDoubleRows,
        g_param_spec_boolean("double-rows", "Double rows",
                             "Copy each drawn row into the row below instead of leaving it black",
                             FALSE, flags(GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(
        object, propertyShader,
        g_param_spec_enum("shader", "shader type", "Shader function to apply on each frame",
                          GST_TYPE_AUDIO_VISUALIZER_SHADER, GST_AUDIO_VISUALIZER_SHADER_NONE,
                          flags(GST_PARAM_MUTABLE_PLAYING)));
    g_object_class_install_property(
        object, propertyShadeAmount,
        g_param_spec_uint("shade-amount", "shade amount", "Shading color to use (big-endian ARGB)",
                          0, G_MAXUINT32, defaultShadeAmount, flags(GST_PARAM_MUTABLE_PLAYING)));

    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &sourceTemplate);
    gst_element_class_set_static_metadata(
        element, "Quivelle", "Visualization",
        "A rotating, wave-warped plasma texture that moves with the music", QUIVELLE_AUTHOR);
}

static void quivelle_vis_init(QuivelleVis *self) {
    // The module property's default, worked out once for the class.
    GParamSpec *module = g_object_class_find_property(G_OBJECT_GET_CLASS(self), "module");
    self->modulePath = g_value_dup_string(g_param_spec_get_default_value(module));
    self->doubleRows = FALSE;
    self->shader = GST_AUDIO_VISUALIZER_SHADER_NONE;
    self->shadeAmount = defaultShadeAmount;
    self->earliest = GST_CLOCK_TIME_NONE;
    self->running = nullptr;
    gst_video_info_init(&self->video);

    self->sink = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sink, chain);
    gst_pad_set_event_function(self->sink, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    self->source = gst_pad_new_from_static_template(&sourceTemplate, "src");
    gst_pad_set_event_function(self->source, sourceEvent);
    gst_pad_set_query_function(self->source, sourceQuery);
    gst_pad_use_fixed_caps(self->source);
    gst_element_add_pad(GST_ELEMENT(self), self->source);
}

// The old name: the same element, whose class says what it does without
// "Visualization", so that players list Quivelle once.
struct QuivelleVisLegacy {
    QuivelleVis parent;
};

struct QuivelleVisLegacyClass {
    QuivelleVisClass parent_class;
};

G_DEFINE_TYPE(QuivelleVisLegacy, quivelle_vis_legacy, quivelle_vis_get_type())

static void quivelle_vis_legacy_class_init(QuivelleVisLegacyClass *klass) {
    gst_element_class_set_static_metadata(
        GST_ELEMENT_CLASS(klass), "Quivelle (old name)", "Converter/Audio/Video",
        "quivelle under the name pipelines used before; the same element", QUIVELLE_AUTHOR);
}

static void quivelle_vis_legacy_init(QuivelleVisLegacy *) {}
