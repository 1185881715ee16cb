// The "Quivelle" source: the visualization of another source's sound.
//
// Threads: OBS's audio thread hands the chosen source's sound to
// onAudio(), which resamples it to the engine's 48 kHz if OBS runs at
// another rate and writes it into a SampleRing without waiting. On each
// video tick (the graphics thread) the source takes what the ring holds and
// brings the module to the newest sample on the engine's clock of song time
// (so the pictures do not depend on OBS's frame rate); when a call was due,
// the new picture goes into the source's texture as the same frame renders
// it, so it shows no later than the frame after the sound it was made
// from. Settings change on the UI thread; the tick takes them over under a
// lock the audio thread never touches.
//
// Each source loads a copy of the module of its own (obs/private_module.h),
// so two Quivelle sources keep two spins.
#include "obs/quivelle_source.h"

#include <media-io/audio-resampler.h>
#include <obs-module.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <obs.hpp>
#include <optional>
#include <string>
#include <vector>

#include "engine/audio_track.h"
#include "engine/module_loader.h"
#include "engine/private_module.h"
#include "engine/sound_feed.h"
#include "engine/visualizer.h"
#include "obs/sample_ring.h"

namespace {

constexpr const char *audioSourceKey = "audio_source";
constexpr const char *widthKey = "width";
constexpr const char *heightKey = "height";
constexpr const char *doubleRowsKey = "double_rows";
constexpr const char *transparentKey = "transparent_black";
constexpr int smallestSide = 16, widest = 7680, tallest = 4320;
// OBS's first desktop audio channel: the default sound to show.
constexpr uint32_t desktopAudioChannel = 1;

struct Settings {
    std::string audioSource;  // empty: the desktop audio
    int width = 1280;
    int height = 720;
    bool doubleRows = false;
    bool transparent = false;
};

Settings settingsFrom(obs_data_t *data) {
    Settings settings;
    settings.audioSource = obs_data_get_string(data, audioSourceKey);
    settings.width = static_cast<int>(
        std::clamp<long long>(obs_data_get_int(data, widthKey), smallestSide, widest));
    settings.height = static_cast<int>(
        std::clamp<long long>(obs_data_get_int(data, heightKey), smallestSide, tallest));
    settings.doubleRows = obs_data_get_bool(data, doubleRowsKey);
    settings.transparent = obs_data_get_bool(data, transparentKey);
    return settings;
}

// The module's 0x00RRGGBB words as BGRA: opaque, or with black transparent
// so that the plasma can lie over a camera or a game.
void toBgra(const uint32_t *from, uint32_t *to, size_t count, bool transparentBlack) {
    if (transparentBlack)
        for (size_t i = 0; i < count; i++)
            to[i] = from[i] ? from[i] | 0xFF000000u : 0;
    else
        for (size_t i = 0; i < count; i++)
            to[i] = from[i] | 0xFF000000u;
}

struct QuivelleSource {
    obs_source_t *self;
    std::optional<PrivateModule> module;
    std::optional<Visualizer> visualizer;
    std::string failure;  // why the module could not be loaded

    std::mutex settingsLock;  // UI thread and graphics thread
    Settings pending;
    bool changed = true;

    // Graphics thread only.
    Settings settings;
    OBSWeakSourceAutoRelease listened;
    uint64_t lastLookup = 0;  // when the chosen source was last looked for
    SoundFeed feed;
    std::vector<float> takenLeft, takenRight;  // from the ring, on their way to the feed
    std::vector<uint32_t> pixels, frame;
    gs_texture_t *texture = nullptr;  // made and used in video_render only
    bool textureStale = true;         // frame holds a picture the texture has not
    // The size OBS lays the source out by, asked from any thread.
    std::atomic<uint32_t> shownWidth{0}, shownHeight{0};

    // Audio thread, and set up before its callback is added.
    SampleRing ring{1 << 18};
    audio_resampler_t *resampler = nullptr;

    explicit QuivelleSource(obs_source_t *source) : self(source) {
        try {
            module.emplace(pluginModulePath(reinterpret_cast<const void *>(&quivelleSourceInfo)));
            visualizer.emplace(module->loaded().descriptor, false);
            visualizer->restart();
        } catch (const std::exception &error) {
            failure = error.what();
            blog(LOG_ERROR, "[quivelle] %s", failure.c_str());
        }
        obs_audio_info audio{};
        if (obs_get_audio_info(&audio) && audio.samples_per_sec != AudioTrack::sampleRate) {
            const resample_info from{audio.samples_per_sec, AUDIO_FORMAT_FLOAT_PLANAR,
                                     SPEAKERS_STEREO};
            const resample_info to{AudioTrack::sampleRate, AUDIO_FORMAT_FLOAT_PLANAR,
                                   SPEAKERS_STEREO};
            resampler = audio_resampler_create(&to, &from);
        }
    }

    ~QuivelleSource() {
        stopListening();
        if (resampler) audio_resampler_destroy(resampler);
        if (texture) {
            obs_enter_graphics();
            gs_texture_destroy(texture);
            obs_leave_graphics();
        }
    }

    static void onAudio(void *param, obs_source_t *, const audio_data *audio, bool muted) {
        auto *self = static_cast<QuivelleSource *>(param);
        // Muted, the sound is not heard on the stream: the picture stands.
        static const std::vector<float> silence(4096);
        const float *left = reinterpret_cast<const float *>(audio->data[0]);
        const float *right =
            audio->data[1] ? reinterpret_cast<const float *>(audio->data[1]) : left;
        uint32_t frames = audio->frames;
        if (self->resampler) {
            const uint8_t *input[2] = {audio->data[0],
                                       audio->data[1] ? audio->data[1] : audio->data[0]};
            uint8_t *output[MAX_AV_PLANES] = {};
            uint64_t offset = 0;
            if (!audio_resampler_resample(self->resampler, output, &frames, &offset, input,
                                          audio->frames))
                return;
            left = reinterpret_cast<const float *>(output[0]);
            right = reinterpret_cast<const float *>(output[1]);
        }
        for (uint32_t done = 0; done < frames;) {
            const uint32_t count = std::min<uint32_t>(frames - done, 4096);
            if (muted)
                self->ring.write(silence.data(), silence.data(), count);
            else
                self->ring.write(left + done, right + done, count);
            done += count;
        }
    }

    void stopListening() {
        if (!listened) return;
        if (const OBSSourceAutoRelease source = obs_weak_source_get_source(listened))
            obs_source_remove_audio_capture_callback(source, onAudio, this);
        listened = nullptr;
    }

    // The chosen source (or the desktop audio), listened to once it exists;
    // a source that goes away is let go and looked for again.
    void listen() {
        if (listened) {
            if (const OBSSourceAutoRelease source = obs_weak_source_get_source(listened)) return;
            stopListening();
        }
        const uint64_t now = os_gettime_ns();
        if (now - lastLookup < 500'000'000 && lastLookup != 0) return;
        lastLookup = now;
        const OBSSourceAutoRelease source =
            settings.audioSource.empty() ? obs_get_output_source(desktopAudioChannel)
                                         : obs_get_source_by_name(settings.audioSource.c_str());
        if (!source) return;
        if (source != self && (obs_source_get_output_flags(source) & OBS_SOURCE_AUDIO)) {
            listened = obs_source_get_weak_source(source);
            obs_source_add_audio_capture_callback(source, onAudio, this);
            // The song starts again with the new sound.
            std::vector<float> discard, discardToo;
            ring.readInto(&discard, &discardToo);
            feed.restart();
            visualizer->restart();
        }
    }

    void takeSettings() {
        std::lock_guard lock(settingsLock);
        if (!changed) return;
        changed = false;
        if (pending.audioSource != settings.audioSource) {
            stopListening();
            lastLookup = 0;
        }
        const bool resized =
            pending.width != settings.width || pending.height != settings.height || pixels.empty();
        settings = pending;
        if (visualizer) visualizer->setDoubleRows(settings.doubleRows);
        if (resized) {
            const size_t count = static_cast<size_t>(settings.width) * settings.height;
            pixels.assign(count, 0);
            frame.assign(count, 0);
            shownWidth = static_cast<uint32_t>(settings.width);
            shownHeight = static_cast<uint32_t>(settings.height);
        }
        toBgra(pixels.data(), frame.data(), pixels.size(), settings.transparent);
        textureStale = true;
    }

    void render() {
        const auto w = static_cast<uint32_t>(settings.width);
        const auto h = static_cast<uint32_t>(settings.height);
        if (texture &&
            (gs_texture_get_width(texture) != w || gs_texture_get_height(texture) != h)) {
            gs_texture_destroy(texture);
            texture = nullptr;
        }
        if (!texture) {
            texture = gs_texture_create(w, h, GS_BGRA, 1, nullptr, GS_DYNAMIC);
            textureStale = true;
        }
        if (!texture) return;
        if (textureStale) {
            gs_texture_set_image(texture, reinterpret_cast<const uint8_t *>(frame.data()),
                                 static_cast<uint32_t>(settings.width) * 4, false);
            textureStale = false;
        }
        obs_source_draw(texture, 0, 0, 0, 0, false);
    }

    void tick() {
        takeSettings();
        if (!visualizer) return;
        listen();
        takenLeft.clear();
        takenRight.clear();
        ring.readInto(&takenLeft, &takenRight);
        feed.append(takenLeft.data(), takenRight.data(), static_cast<int64_t>(takenLeft.size()));
        const int64_t now = feed.end();
        const HostSurface surface{pixels.data(), settings.width, settings.height, settings.width};
        if (visualizer->show(feed.track(), now, surface)) {
            toBgra(pixels.data(), frame.data(), pixels.size(), settings.transparent);
            textureStale = true;
        }
        feed.forgetBehind(visualizer->nextMoment());
    }
};

const char *sourceName(void *) {
    return obs_module_text("Quivelle");
}

// The audio source is kept by its name, as OBS keeps every reference in a
// scene collection: when that source is renamed, the setting follows it,
// so that it is found again at the next start.
void followRename(void *data, calldata_t *call) {
    auto *self = static_cast<QuivelleSource *>(data);
    const char *previous = calldata_string(call, "prev_name");
    const char *now = calldata_string(call, "new_name");
    if (!previous || !now) return;
    {
        std::lock_guard lock(self->settingsLock);
        if (self->pending.audioSource != previous) return;
        self->pending.audioSource = now;
        self->changed = true;
    }
    const OBSDataAutoRelease saved = obs_source_get_settings(self->self);
    obs_data_set_string(saved, audioSourceKey, now);
}

void *create(obs_data_t *settings, obs_source_t *source) {
    auto *self = new QuivelleSource(source);
    self->pending = settingsFrom(settings);
    signal_handler_connect(obs_get_signal_handler(), "source_rename", followRename, self);
    return self;
}

void destroy(void *data) {
    signal_handler_disconnect(obs_get_signal_handler(), "source_rename", followRename, data);
    delete static_cast<QuivelleSource *>(data);
}

void update(void *data, obs_data_t *settings) {
    auto *self = static_cast<QuivelleSource *>(data);
    std::lock_guard lock(self->settingsLock);
    self->pending = settingsFrom(settings);
    self->changed = true;
}

void defaults(obs_data_t *settings) {
    const Settings standard;
    obs_data_set_default_string(settings, audioSourceKey, standard.audioSource.c_str());
    obs_data_set_default_int(settings, widthKey, standard.width);
    obs_data_set_default_int(settings, heightKey, standard.height);
    obs_data_set_default_bool(settings, doubleRowsKey, standard.doubleRows);
    obs_data_set_default_bool(settings, transparentKey, standard.transparent);
}

// The sources with sound, each once: OBS's own desktop audio is the
// list's first entry (the default), so it is not listed again by name.
struct AudibleSources {
    obs_property_t *list;
    obs_source_t *desktop;
};

bool addIfAudible(void *data, obs_source_t *source) {
    const auto *audible = static_cast<AudibleSources *>(data);
    if (source != audible->desktop && (obs_source_get_output_flags(source) & OBS_SOURCE_AUDIO)) {
        const char *name = obs_source_get_name(source);
        obs_property_list_add_string(audible->list, name, name);
    }
    return true;
}

obs_properties_t *properties(void *data) {
    auto *self = static_cast<QuivelleSource *>(data);
    obs_properties_t *props = obs_properties_create();
    if (self && !self->failure.empty()) {
        obs_property_t *error =
            obs_properties_add_text(props, "failure", self->failure.c_str(), OBS_TEXT_INFO);
        obs_property_text_set_info_type(error, OBS_TEXT_INFO_ERROR);
    }
    obs_property_t *list =
        obs_properties_add_list(props, audioSourceKey, obs_module_text("AudioSource"),
                                OBS_COMBO_TYPE_LIST, OBS_COMBO_FORMAT_STRING);
    // The default, named as OBS's mixer names it.
    const OBSSourceAutoRelease desktop = obs_get_output_source(desktopAudioChannel);
    obs_property_list_add_string(
        list, desktop ? obs_source_get_name(desktop) : obs_module_text("DesktopAudio"), "");
    AudibleSources audible{list, desktop};
    obs_enum_sources(addIfAudible, &audible);
    obs_properties_add_int(props, widthKey, obs_module_text("Width"), smallestSide, widest, 1);
    obs_properties_add_int(props, heightKey, obs_module_text("Height"), smallestSide, tallest, 1);
    obs_property_set_long_description(
        obs_properties_add_bool(props, doubleRowsKey, obs_module_text("DoubleRows")),
        obs_module_text("DoubleRows.Description"));
    obs_property_set_long_description(
        obs_properties_add_bool(props, transparentKey, obs_module_text("TransparentBlack")),
        obs_module_text("TransparentBlack.Description"));
    return props;
}

void videoTick(void *data, float) {
    static_cast<QuivelleSource *>(data)->tick();
}

void videoRender(void *data, gs_effect_t *) {
    static_cast<QuivelleSource *>(data)->render();
}

uint32_t width(void *data) {
    return static_cast<QuivelleSource *>(data)->shownWidth;
}

uint32_t height(void *data) {
    return static_cast<QuivelleSource *>(data)->shownHeight;
}

}  // namespace

const obs_source_info quivelleSourceInfo = [] {
    obs_source_info info{};
    info.id = "quivelle_source";
    info.type = OBS_SOURCE_TYPE_INPUT;
    info.output_flags = OBS_SOURCE_VIDEO;
    // A picture that moves: the media icon, not that of capturing sound.
    info.icon_type = OBS_ICON_TYPE_MEDIA;
    info.get_name = sourceName;
    info.create = create;
    info.destroy = destroy;
    info.update = update;
    info.get_defaults = defaults;
    info.get_properties = properties;
    info.video_tick = videoTick;
    info.video_render = videoRender;
    info.get_width = width;
    info.get_height = height;
    return info;
}();
