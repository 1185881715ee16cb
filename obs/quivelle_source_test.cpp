// The Quivelle source in a real libobs, started without a window on the
// suite's own X display (Mesa's software OpenGL), with the built plugin
// opened as OBS opens its plugins. A source of the test's own plays
// generated sound into it in real time; OBS's composited output is read
// back through its raw video callback and compared, picture by picture,
// with what quivelle render draws from the same sound.
#include <gtest/gtest.h>
#include <obs-nix-platform.h>
#include <obs.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test/measured.h"
#include "test/run_process.h"
#include "test/temp_folder.h"
#include "test/virtual_display.h"

// Last: Xlib's macros (None, Bool) would clash with the names above.
#include <X11/Xlib.h>

namespace {

constexpr int width = 160, height = 90, rate = 48000;
// The output channel OBS gives its desktop audio.
constexpr uint32_t desktopAudio = 1;
using Picture = std::vector<uint8_t>;  // width x height, B, G, R a pixel

// Three seconds of a kick on every beat over a chord (the right channel a
// fifth above), then three of silence.
struct Sound {
    std::vector<float> left, right;
};
Sound testSound() {
    Sound sound;
    for (int i = 0; i < 6 * rate; i++) {
        const double t = static_cast<double>(i) / rate, beat = std::fmod(t, 0.5);
        const auto voice = [&](double hz) {
            if (t >= 3) return 0.0;
            const double kick = std::exp(-beat * 18) * std::sin(2 * std::numbers::pi * 55 * beat);
            return 0.5 * kick + 0.12 * std::sin(2 * std::numbers::pi * hz * t);
        };
        sound.left.push_back(static_cast<float>(voice(440)));
        sound.right.push_back(static_cast<float>(voice(660)));
    }
    return sound;
}

// The same samples as a 32-bit float WAV, for quivelle render.
void writeWav(const std::filesystem::path &path, const Sound &sound) {
    const uint32_t frames = static_cast<uint32_t>(sound.left.size()), bytes = frames * 8;
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](uint32_t value, int size) {
        out.write(reinterpret_cast<const char *>(&value), size);
    };
    out << "RIFF";
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    put(16, 4), put(3, 2), put(2, 2), put(rate, 4), put(rate * 8, 4), put(8, 2), put(32, 2);
    out << "data";
    put(bytes, 4);
    for (uint32_t i = 0; i < frames; i++) {
        out.write(reinterpret_cast<const char *>(&sound.left[i]), 4);
        out.write(reinterpret_cast<const char *>(&sound.right[i]), 4);
    }
}

// "quivelle_test_sound": an audio source that plays the test's sound in
// real time once `playing` is set, and silence after it.
struct SoundPlayer {
    obs_source_t *source;
    std::thread thread;
    std::atomic<bool> stopping{false};
};
const Sound *soundToPlay = nullptr;
std::atomic<bool> playing{false};
std::atomic<uint64_t> playedFrom{0};  // when the first sample went out

void playSound(SoundPlayer *player) {
    while (!playing && !player->stopping)
        os_sleep_ms(5);
    const uint64_t start = os_gettime_ns();
    playedFrom = start;
    std::vector<float> left(480), right(480);
    for (size_t at = 0; !player->stopping; at += 480) {
        for (size_t i = 0; i < 480; i++) {
            const bool inside = at + i < soundToPlay->left.size();
            left[i] = inside ? soundToPlay->left[at + i] : 0.0f;
            right[i] = inside ? soundToPlay->right[at + i] : 0.0f;
        }
        obs_source_audio audio{};
        audio.data[0] = reinterpret_cast<uint8_t *>(left.data());
        audio.data[1] = reinterpret_cast<uint8_t *>(right.data());
        audio.frames = 480;
        audio.speakers = SPEAKERS_STEREO;
        audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
        audio.samples_per_sec = rate;
        audio.timestamp = start + at * 1'000'000'000 / rate;
        obs_source_output_audio(player->source, &audio);
        os_sleepto_ns(start + (at + 480) * 1'000'000'000 / rate);
    }
}

// "quivelle_test_white": a white picture, to lie below a transparent source.
void showWhite(void *data, float) {
    static const std::vector<uint32_t> white(width * height, 0xFFFFFFFF);
    obs_source_frame frame{};
    frame.data[0] = reinterpret_cast<uint8_t *>(const_cast<uint32_t *>(white.data()));
    frame.linesize[0] = width * 4;
    frame.width = width;
    frame.height = height;
    frame.format = VIDEO_FORMAT_BGRA;
    frame.full_range = true;
    frame.timestamp = os_gettime_ns();
    video_format_get_parameters_for_format(VIDEO_CS_SRGB, VIDEO_RANGE_FULL, VIDEO_FORMAT_BGRA,
                                           frame.color_matrix, frame.color_range_min,
                                           frame.color_range_max);
    obs_source_output_video(static_cast<obs_source_t *>(data), &frame);
}

void registerTestSources() {
    obs_source_info sound{};
    sound.id = "quivelle_test_sound";
    sound.type = OBS_SOURCE_TYPE_INPUT;
    sound.output_flags = OBS_SOURCE_AUDIO;
    sound.get_name = [](void *) { return "Test sound"; };
    sound.create = [](obs_data_t *, obs_source_t *source) -> void * {
        auto *player = new SoundPlayer{source, {}, {}};
        player->thread = std::thread(playSound, player);
        return player;
    };
    sound.destroy = [](void *data) {
        auto *player = static_cast<SoundPlayer *>(data);
        player->stopping = true;
        player->thread.join();
        delete player;
    };
    obs_register_source(&sound);

    obs_source_info white{};
    white.id = "quivelle_test_white";
    white.type = OBS_SOURCE_TYPE_INPUT;
    white.output_flags = OBS_SOURCE_ASYNC_VIDEO;
    white.get_name = [](void *) { return "White"; };
    white.create = [](obs_data_t *, obs_source_t *source) -> void * { return source; };
    white.destroy = [](void *) {};
    white.video_tick = showWhite;
    obs_register_source(&white);
}

// OBS's output frames, as they are composited, collected while asked.
struct Output {
    std::mutex lock;
    bool collecting = false;
    std::vector<Picture> frames;  // the whole output, 2 * width x height
    std::vector<uint64_t> times;  // when each was made

    static void take(void *param, video_data *frame) {
        auto *self = static_cast<Output *>(param);
        std::lock_guard guard(self->lock);
        if (!self->collecting) return;
        Picture picture;
        picture.reserve(2 * width * height * 3);
        for (int y = 0; y < height; y++) {
            const uint8_t *row = frame->data[0] + static_cast<size_t>(y) * frame->linesize[0];
            for (int x = 0; x < 2 * width; x++)
                picture.insert(picture.end(), row + 4 * x, row + 4 * x + 3);
        }
        self->frames.push_back(std::move(picture));
        self->times.push_back(frame->timestamp);
    }
};

// One half of an output frame: the left (0) or right (1) source's place.
Picture half(const Picture &frame, int which) {
    Picture picture;
    for (int y = 0; y < height; y++) {
        const auto row =
            frame.begin() + (static_cast<ptrdiff_t>(y) * 2 * width + which * width) * 3;
        picture.insert(picture.end(), row, row + width * 3);
    }
    return picture;
}

// A picture laid over white with its black transparent.
Picture overWhite(Picture picture) {
    for (size_t i = 0; i < picture.size(); i += 3)
        if (!picture[i] && !picture[i + 1] && !picture[i + 2])
            picture[i] = picture[i + 1] = picture[i + 2] = 255;
    return picture;
}

class ObsSource : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        display = new VirtualDisplay();
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        // OBS opens connections of its own too, to the display it is told of.
        setenv("DISPLAY", display->name().c_str(), 1);
        x11 = XOpenDisplay(display->name().c_str());
        ASSERT_NE(x11, nullptr);
        obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
        obs_set_nix_platform_display(x11);
        ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));
        const obs_audio_info audio{rate, SPEAKERS_STEREO};
        ASSERT_TRUE(obs_reset_audio(&audio));
        obs_video_info video{};
        video.graphics_module = "libobs-opengl";
        video.fps_num = 30;
        video.fps_den = 1;
        video.base_width = video.output_width = 2 * width;
        video.base_height = video.output_height = height;
        video.output_format = VIDEO_FORMAT_BGRA;
        video.colorspace = VIDEO_CS_SRGB;
        video.range = VIDEO_RANGE_FULL;
        video.scale_type = OBS_SCALE_DISABLE;
        ASSERT_EQ(obs_reset_video(&video), OBS_VIDEO_SUCCESS);
        registerTestSources();
        ASSERT_EQ(obs_open_module(&plugin, QUIVELLE_OBS_PLUGIN, QUIVELLE_OBS_DATA), MODULE_SUCCESS);
        ASSERT_TRUE(obs_init_module(plugin));
        obs_add_raw_video_callback(nullptr, Output::take, &output);
    }

    // Unloads everything; libobs counts what was not freed.
    static void TearDownTestSuite() {
        obs_remove_raw_video_callback(Output::take, &output);
        obs_shutdown();
        EXPECT_EQ(bnum_allocs(), 0) << "libobs allocations left after shutdown";
        XCloseDisplay(x11);
        delete display;
    }

    void TearDown() override {
        obs_set_output_source(0, nullptr);
        obs_set_output_source(desktopAudio, nullptr);
        for (obs_sceneitem_t *item : items)
            obs_sceneitem_release(item);
        if (scene) obs_scene_release(scene);
        for (obs_source_t *source : sources)
            obs_source_release(source);
        playing = false;
    }

    obs_source_t *source(const char *id, const char *name, obs_data_t *settings = nullptr) {
        obs_source_t *made = obs_source_create(id, name, settings, nullptr);
        sources.push_back(made);
        return made;
    }

    obs_source_t *quivelle(const char *name, bool transparent) {
        obs_data_t *settings = obs_data_create();
        obs_data_set_string(settings, "audio_source", "sound");
        obs_data_set_int(settings, "width", width);
        obs_data_set_int(settings, "height", height);
        obs_data_set_bool(settings, "transparent_black", transparent);
        obs_source_t *made = source("quivelle_source", name, settings);
        obs_data_release(settings);
        return made;
    }

    void place(obs_source_t *what, int x) {
        if (!scene) {
            scene = obs_scene_create("scene");
            obs_set_output_source(0, obs_scene_get_source(scene));
        }
        obs_sceneitem_t *item = obs_scene_add(scene, what);
        obs_sceneitem_addref(item);
        items.push_back(item);
        const vec2 at{static_cast<float>(x), 0};
        obs_sceneitem_set_pos(item, &at);
    }

    // Plays the sound and collects the output until it has been silent for
    // three seconds; returns the frames.
    std::vector<Picture> playAndWatch() {
        os_sleep_ms(300);  // the sources find the sound and draw their first picture
        {
            std::lock_guard guard(output.lock);
            output.frames.clear();
            output.times.clear();
            output.collecting = true;
        }
        playing = true;
        os_sleep_ms(6200);
        std::lock_guard guard(output.lock);
        output.collecting = false;
        times = std::move(output.times);
        return std::move(output.frames);
    }

    // quivelle render's pictures of the sound at 60 a second, the module's
    // every call: for each picture (as `seen` turns it), the calls that drew
    // it.
    std::map<Picture, std::vector<int>> renderedPictures(Picture (*seen)(Picture) = nullptr) {
        std::map<Picture, std::vector<int>> pictures;
        for (size_t call = 0; call < renderedCalls().size(); call++)
            pictures[seen ? seen(renderedCalls()[call]) : renderedCalls()[call]].push_back(
                static_cast<int>(call));
        return pictures;
    }

    const std::vector<Picture> &renderedCalls() {
        if (!rendered_.empty()) return rendered_;
        writeWav(folder.path() / "sound.wav", sound);
        const auto rendered = runProcess("'" QUIVELLE_EXECUTABLE "' render '" +
                                         (folder.path() / "sound.wav").string() +
                                         "' --fps 60 --size 160x90 --pixel-scale 1 -o '" +
                                         (folder.path() / "%04d.png").string() + "'");
        EXPECT_EQ(rendered.status, 0) << rendered.err;
        const std::string decoded = decodedPixels((folder.path() / "%04d.png").string(), "bgr24");
        const size_t size = width * height * 3;
        EXPECT_EQ(decoded.size(), 6 * 60 * size) << "six seconds at 60 pictures a second";
        for (size_t at = 0; at + size <= decoded.size(); at += size)
            rendered_.emplace_back(decoded.begin() + at, decoded.begin() + at + size);
        return rendered_;
    }

    // Which of render's calls each picture is, in order: the first call at
    // or after the one before that drew it, or -1 for none.
    static std::vector<int> callsShown(const std::vector<Picture> &pictures,
                                       const std::map<Picture, std::vector<int>> &rendered) {
        std::vector<int> calls;
        int last = 0;
        for (const Picture &picture : pictures) {
            const auto found = rendered.find(picture);
            int call = -1;
            if (found != rendered.end()) {
                const auto next =
                    std::lower_bound(found->second.begin(), found->second.end(), last);
                if (next != found->second.end()) call = last = *next;
            }
            calls.push_back(call);
        }
        return calls;
    }

    static VirtualDisplay *display;
    static Display *x11;
    static obs_module_t *plugin;
    static Output output;
    TempFolder folder{"obs"};
    obs_scene_t *scene = nullptr;
    std::vector<obs_sceneitem_t *> items;
    std::vector<obs_source_t *> sources;
    const Sound sound = testSound();
    std::vector<Picture> rendered_;
    std::vector<uint64_t> times;  // of the frames playAndWatch returned
};

VirtualDisplay *ObsSource::display = nullptr;
Display *ObsSource::x11 = nullptr;
obs_module_t *ObsSource::plugin = nullptr;
Output ObsSource::output;

TEST_F(ObsSource, IsOfferedWithItsPropertiesAndTheSourcesThatHaveSound) {
    EXPECT_STREQ(obs_source_get_display_name("quivelle_source"), "Quivelle");
    source("quivelle_test_sound", "sound");
    // OBS's desktop audio, a global source that obs_enum_sources lists too.
    obs_set_output_source(desktopAudio, source("quivelle_test_sound", "Desktop Audio"));
    obs_source_t *made = quivelle("visualization", false);
    ASSERT_NE(made, nullptr);
    obs_properties_t *properties = obs_source_properties(made);
    for (const char *name : {"audio_source", "width", "height", "double_rows", "transparent_black"})
        EXPECT_NE(obs_properties_get(properties, name), nullptr) << name;
    // The desktop audio first, named as OBS's mixer names it, then every
    // other source with sound, each once, not those without.
    obs_property_t *list = obs_properties_get(properties, "audio_source");
    std::vector<std::string> offered, values;
    for (size_t i = 0; i < obs_property_list_item_count(list); i++) {
        offered.push_back(obs_property_list_item_name(list, i));
        values.push_back(obs_property_list_item_string(list, i));
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"Desktop Audio", "sound"}));
    EXPECT_EQ(values, (std::vector<std::string>{"", "sound"}));
    // Short labels, each explained in its tooltip.
    for (const auto &[name, label] : {std::pair{"double_rows", "Double rows"},
                                      std::pair{"transparent_black", "Transparent black"}}) {
        obs_property_t *box = obs_properties_get(properties, name);
        EXPECT_STREQ(obs_property_description(box), label);
        EXPECT_GT(std::string(obs_property_long_description(box)).size(), 20u) << name;
    }
    obs_properties_destroy(properties);
    // Not the icon of the sources that capture sound.
    EXPECT_EQ(obs_source_get_icon_type("quivelle_source"), OBS_ICON_TYPE_MEDIA);
}

// The audio source is saved by its name: renamed, it is still the one the
// saved settings name, and the one listened to.
TEST_F(ObsSource, FollowsItsAudioSourceWhenItIsRenamed) {
    obs_source_t *sound = source("quivelle_test_sound", "sound");
    obs_source_t *made = quivelle("visualization", false);
    obs_source_set_name(sound, "the band");
    obs_data_t *saved = obs_source_get_settings(made);
    EXPECT_STREQ(obs_data_get_string(saved, "audio_source"), "the band");
    obs_data_release(saved);
    // Another source's rename leaves it alone.
    obs_source_set_name(source("quivelle_test_sound", "other"), "another");
    saved = obs_source_get_settings(made);
    EXPECT_STREQ(obs_data_get_string(saved, "audio_source"), "the band");
    obs_data_release(saved);
}

// OBS finds the plugin's entry points and nothing else of it.
TEST(ObsPlugin, ExportsOnlyWhatObsCalls) {
    const auto symbols = runProcess("nm -D --defined-only '" QUIVELLE_OBS_PLUGIN "'");
    ASSERT_EQ(symbols.status, 0) << symbols.err;
    std::string others;
    for (size_t at = 0; at < symbols.out.size();) {
        const size_t end = symbols.out.find('\n', at);
        const std::string line = symbols.out.substr(at, end - at);
        const std::string name = line.substr(line.rfind(' ') + 1);
        if (name.rfind("obs_module_", 0) != 0) others += name + "\n";
        at = end == std::string::npos ? symbols.out.size() : end + 1;
    }
    EXPECT_EQ(others, "");
}

// Moves with the sound, stands still in the silence after it, and shows,
// frame by frame, the pictures quivelle render draws from the same sound.
TEST_F(ObsSource, DrawsWhatRenderDrawsAndStandsStillInSilence) {
    soundToPlay = &sound;
    source("quivelle_test_sound", "sound");
    place(quivelle("visualization", false), 0);
    const std::vector<Picture> frames = playAndWatch();
    std::vector<Picture> pictures;
    for (const Picture &frame : frames)
        pictures.push_back(half(frame, 0));
    const std::vector<int> shown = callsShown(pictures, renderedPictures());
    ASSERT_GT(shown.size(), 120u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), -1), 0)
        << "output frames that are none of quivelle render's pictures, in order";
    // Each picture shows the sound of its frame's moment, on OBS's own
    // clocks (the frame's video timestamp against the sound's timestamps,
    // not the wall clock, so a busy machine changes nothing): how far the
    // call it shows lies behind the sound played by then, at the median no
    // more than one frame of OBS's and one call.
    std::vector<double> lags;
    for (size_t i = 0; i < shown.size(); i++)
        if (shown[i] > 0 && shown[i] < 3 * 60)
            lags.push_back(static_cast<double>(times[i] - playedFrom) / 1e6 -
                           shown[i] * 1000.0 / 60);
    ASSERT_GT(lags.size(), 60u);
    std::sort(lags.begin(), lags.end());
    EXPECT_LT(lags[lags.size() / 2], 1000.0 / 30 + 1000.0 / 60)
        << "largest " << lags.back() << " ms";
    // At 30 frames a second of OBS, every second of the module's 60 calls.
    const std::set<int> distinct(shown.begin(), shown.end());
    EXPECT_GT(distinct.size(), 70u) << "pictures while the sound played";
    // The last second, long after the sound stopped, is one picture.
    const std::set<int> lastSecond(shown.end() - 30, shown.end());
    EXPECT_EQ(lastSecond.size(), 1u);
}

// Two sources on one sound keep a spin each, both showing render's pictures;
// the second's black is transparent, so the white below shows through its
// odd rows and wherever the plasma is black.
TEST_F(ObsSource, TwoSourcesKeepTheirOwnSpinAndBlackCanBeTransparent) {
    soundToPlay = &sound;
    source("quivelle_test_sound", "sound");
    place(quivelle("opaque", false), 0);
    place(source("quivelle_test_white", "white"), width);
    place(quivelle("transparent", true), width);
    const std::vector<Picture> frames = playAndWatch();
    ASSERT_GT(frames.size(), 120u);
    std::vector<Picture> opaque, transparent;
    for (const Picture &frame : frames) {
        opaque.push_back(half(frame, 0));
        transparent.push_back(half(frame, 1));
    }
    const std::vector<int> opaqueCalls = callsShown(opaque, renderedPictures());
    const std::vector<int> transparentCalls = callsShown(transparent, renderedPictures(overWhite));
    EXPECT_EQ(std::count(opaqueCalls.begin(), opaqueCalls.end(), -1), 0);
    EXPECT_EQ(std::count(transparentCalls.begin(), transparentCalls.end(), -1), 0);
    // Had they shared one spin, each would have turned it twice as fast and
    // shown none of render's pictures. Each source hears the sound through a
    // callback of its own, so on a busy machine one may now and then have
    // heard more than the other when both are drawn; at the median they are
    // a call apart at most.
    ASSERT_EQ(opaqueCalls.size(), transparentCalls.size());
    std::vector<int> apart;
    for (size_t i = 0; i < opaqueCalls.size(); i++)
        apart.push_back(std::abs(opaqueCalls[i] - transparentCalls[i]));
    std::sort(apart.begin(), apart.end());
    EXPECT_LE(apart[apart.size() / 2], 1) << "the largest: " << apart.back();

    // The README's picture of the two: QUIVELLE_OBS_SCREENSHOT names where
    // to write it, a second into the sound.
    if (const char *screenshot = getenv("QUIVELLE_OBS_SCREENSHOT")) {
        const Picture &frame = frames[std::min<size_t>(frames.size() - 1, 40)];
        const auto raw = folder.path() / "frame.bgr";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char *>(frame.data()),
                   static_cast<std::streamsize>(frame.size()));
        const auto written =
            runProcess("ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 320x90 -i '" +
                       raw.string() + "' '" + screenshot + "'");
        EXPECT_EQ(written.status, 0) << written.err;
    }
}

}  // namespace
