// quivellevis in real GStreamer pipelines, found through GST_PLUGIN_PATH
// as a user's player finds it, its pictures read back with ffmpeg and held
// against quivelle render's.
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test/measured.h"
#include "test/run_process.h"
#include "test/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string quivelle = "'" QUIVELLE_EXECUTABLE "'";

class QuivelleVisElement : public testing::Test {
  protected:
    void SetUp() override {
        // The plugin registry is kept in the test's folder, not the home's.
        environment = "GST_PLUGIN_PATH='" QUIVELLE_PLUGIN_DIR "' GST_REGISTRY='" +
                      (folder / "registry.bin").string() + "' ";
    }

    ProcessResult run(const std::string &command) const {
        return runProcess("cd '" + folder.string() + "' && " + environment + command);
    }

    std::string song(const std::string &name, double seconds) const {
        const auto made = run(
            "ffmpeg -v error -f lavfi -i 'sine=frequency=330:duration=" + std::to_string(seconds) +
            "' -af 'volume=0.5*(1+sin(3*t)):eval=frame' " + "-ac 2 -c:a flac " + name);
        EXPECT_EQ(made.status, 0) << made.err;
        return name;
    }

    // The pictures of a folder, in the order of their names, decoded by one
    // ffmpeg to B, G, R, A bytes.
    std::vector<std::string> pictures(const std::string &subfolder) const {
        const size_t count = static_cast<size_t>(
            std::distance(fs::directory_iterator(folder / subfolder), fs::directory_iterator()));
        if (count == 0) return {};
        const std::string all =
            decodedPixels((folder / subfolder).string() + "/*.png", "bgra", "-pattern_type glob");
        std::vector<std::string> decoded;
        const size_t size = all.size() / count;
        for (size_t i = 0; i < count; i++)
            decoded.push_back(all.substr(i * size, size));
        return decoded;
    }

    TempFolder temp{"gstreamer"};
    const fs::path folder = temp.path();
    std::string environment;
};

// What gst-inspect tells of the element: who made it and where it comes
// from, the sound it takes, and when each property may change.
TEST_F(QuivelleVisElement, InspectTellsWhatItIsTakesAndWhenItChanges) {
    const auto result = run("gst-inspect-1.0 quivelle");
    ASSERT_EQ(result.status, 0) << result.err;
    for (const std::string line :
         {"Klass                    Visualization",
          "Author                   The Quivelle maintainers <maintainers@",
          "Binary package           Quivelle source release", "Origin URL               ",
          "(string)S16LE", "(string)S24_32LE", "(string)F32LE", "rate: [ 8000, 192000 ]",
          "channels: [ 1, 2 ]", "shader              : Shader function to apply on each frame",
          "changeable only in NULL or READY state"})
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    // Each property's flags follow its own line.
    const auto flagsOf = [&](const std::string &property) {
        const size_t at = result.out.find("  " + property + " ");
        const size_t flags = result.out.find("flags:", at);
        return at == std::string::npos
                   ? std::string{}
                   : result.out.substr(flags, result.out.find('\n', flags) - flags);
    };
    EXPECT_NE(flagsOf("module").find("changeable only in NULL or READY state"), std::string::npos);
    EXPECT_NE(flagsOf("double-rows").find("PLAYING"), std::string::npos);
    // The old name still makes the element, out of the players' lists of
    // visualizations, which Quivelle is in once.
    const auto legacy = run("gst-inspect-1.0 quivellevis");
    ASSERT_EQ(legacy.status, 0) << legacy.err;
    EXPECT_NE(legacy.out.find("Klass                    Converter/Audio/Video"), std::string::npos)
        << legacy.out;
}

// A player that leaves the size and rate open, scaling the picture to its
// window, gets 1280x720 at 25 fps, where the black rows stay rows.
TEST_F(QuivelleVisElement, OpenCapsGiveAPictureThatScalesWell) {
    const auto result =
        run("gst-launch-1.0 -v audiotestsrc num-buffers=5 ! quivelle ! fakesink 2>&1");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("width=(int)1280, height=(int)720"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("framerate=(fraction)25/1"), std::string::npos) << result.out;
}

// The sound as decoders and players give it, straight into the element: a
// 44.1 kHz file of 24-bit samples with no converter between, planar sound
// as MP3 decoders give it, and the formats at the ends of what it takes. Each makes the frames of
// its length, and they move.
TEST_F(QuivelleVisElement, TakesTheUsualSoundWithoutConverters) {
    const std::string file = song("song.flac", 3);
    for (const std::string caps :
         {"", "audio/x-raw,format=S16LE,rate=44100,channels=1",
          "audio/x-raw,format=S16LE,rate=44100,channels=2,layout=non-interleaved",
          "audio/x-raw,format=F32LE,rate=8000,channels=2",
          "audio/x-raw,format=S16LE,rate=192000,channels=2",
          "audio/x-raw,format=F32LE,rate=96000,channels=1"}) {
        SCOPED_TRACE(caps);
        fs::remove_all(folder / "element");
        fs::create_directory(folder / "element");
        const std::string convert =
            caps.empty() ? "" : " audioconvert ! audioresample ! " + caps + " !";
        const auto result =
            run("gst-launch-1.0 -q filesrc location=" + file + " ! decodebin !" + convert +
                " quivellevis ! video/x-raw,width=64,height=48,framerate=25/1 ! "
                "videoconvert ! pngenc ! multifilesink location=element/%05d.png");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("CRITICAL"), std::string::npos) << result.err.substr(0, 400);
        const std::vector<std::string> drawn = pictures("element");
        ASSERT_EQ(drawn.size(), 75u);
        EXPECT_NE(drawn[10], drawn[60]);
    }
}

// The shaders: each picture drawn over the last one shaded,
// which shows in the rows the module leaves black when it moves the picture
// up or down; a shade of full strength leaves nothing of it.
TEST_F(QuivelleVisElement, ShadersLeaveTheirTrailInTheBlackRows) {
    const std::string file = song("song.flac", 2);
    const auto drawnWith = [&](const std::string &properties) {
        fs::remove_all(folder / "element");
        fs::create_directory(folder / "element");
        const auto result = run("gst-launch-1.0 -q filesrc location=" + file +
                                " ! decodebin ! quivellevis " + properties +
                                " ! video/x-raw,width=64,height=48,framerate=25/1 ! "
                                "videoconvert ! pngenc ! multifilesink location=element/%05d.png");
        EXPECT_EQ(result.status, 0) << result.err;
        return pictures("element");
    };
    // Whether any odd row of the picture (B, G, R, A bytes, 64 wide) is lit.
    const auto oddRowsLit = [](const std::string &picture) {
        for (size_t row = 1; (row + 1) * 256 <= picture.size(); row += 2)
            for (size_t i = 0; i < 256; i += 4)
                if (picture[row * 256 + i] || picture[row * 256 + i + 1] ||
                    picture[row * 256 + i + 2])
                    return true;
        return false;
    };
    const std::vector<std::string> plain = drawnWith("");
    ASSERT_EQ(plain.size(), 50u);
    EXPECT_EQ(drawnWith("shader=none"), plain);
    EXPECT_FALSE(oddRowsLit(plain[30]));
    for (const std::string shader : {"fade-and-move-up", "fade-and-move-down",
                                     "fade-and-move-horiz-out", "fade-and-move-horiz-in"}) {
        SCOPED_TRACE(shader);
        const std::vector<std::string> shaded = drawnWith("shader=" + shader);
        ASSERT_EQ(shaded.size(), plain.size());
        EXPECT_TRUE(oddRowsLit(shaded[30]));
        EXPECT_NE(shaded[30], plain[30]);
    }
    EXPECT_EQ(drawnWith("shader=fade-and-move-up shade-amount=0xffffff"), plain);
}

// One picture per frame period of stream time, each the picture render
// draws at that moment, whatever sizes the audio arrives in.
TEST_F(QuivelleVisElement, PicturesAreRendersWhateverTheBufferSizes) {
    const std::string file = song("song.flac", 3);
    for (const bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "double rows" : "scanlines");
        fs::remove_all(folder / "render");
        fs::create_directory(folder / "render");
        ASSERT_EQ(
            run(quivelle + " render --quiet --pixel-scale 1 " + file +
                " -o 'render/%05d.png' --size 320x240 --fps 25" + (doubled ? " --double-rows" : ""))
                .status,
            0);
        const std::vector<std::string> rendered = pictures("render");
        ASSERT_EQ(rendered.size(), 75u);
        for (const int blocksize : {1000, 4096, 65536}) {
            SCOPED_TRACE(blocksize);
            fs::remove_all(folder / "element");
            fs::create_directory(folder / "element");
            const auto result =
                run("gst-launch-1.0 -q filesrc location=" + file +
                    " blocksize=" + std::to_string(blocksize) +
                    " ! decodebin ! audioconvert ! audioresample ! quivellevis" +
                    (doubled ? " double-rows=true" : "") +
                    " ! video/x-raw,width=320,height=240,framerate=25/1 ! videoconvert ! pngenc ! "
                    "multifilesink location=element/%05d.png");
            ASSERT_EQ(result.status, 0) << result.err;
            const std::vector<std::string> drawn = pictures("element");
            ASSERT_EQ(drawn.size(), rendered.size());
            for (size_t i = 0; i < drawn.size(); i++)
                EXPECT_TRUE(drawn[i] == rendered[i]) << "picture " << i;
        }
    }
}

// Songs played back to back, as concat and playbin's gapless playback give
// them: the second one's times start again at 0 in a segment of a later
// base, and its pictures follow on at once, 10 a second for 2 s and 6 s.
TEST_F(QuivelleVisElement, PicturesFollowTheSegmentsOfSongsBackToBack) {
    fs::create_directory(folder / "pictures");
    const std::string tone = "audiotestsrc samplesperbuffer=4800 num-buffers=";
    const auto result = run(
        "gst-launch-1.0 -q concat name=songs ! audio/x-raw,rate=48000,channels=2 ! quivellevis ! "
        "video/x-raw,width=64,height=36,framerate=10/1 ! videoconvert ! pngenc ! "
        "multifilesink location=pictures/%05d.png " +
        tone + "20 ! audio/x-raw,rate=48000,channels=2 ! songs. " + tone +
        "60 freq=880 ! audio/x-raw,rate=48000,channels=2 ! songs.");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "pictures"), fs::directory_iterator()),
              80);
}

// Two elements in one pipeline, each with a copy of the module of its own:
// each draws the pictures one alone draws, its spin not turned by the
// other's.
TEST_F(QuivelleVisElement, ElementsInOnePipelineKeepTheirOwnState) {
    const std::string file = song("song.flac", 2);
    const std::string pictures =
        " ! video/x-raw,width=64,height=48,framerate=25/1 ! videoconvert ! "
        "pngenc ! multifilesink location=";
    for (const char *name : {"alone", "first", "second"})
        fs::create_directory(folder / name);
    const std::string decoded = "filesrc location=" + file +
                                " ! decodebin ! audioconvert ! "
                                "audioresample";
    ASSERT_EQ(
        run("gst-launch-1.0 -q " + decoded + " ! quivellevis" + pictures + "alone/%05d.png").status,
        0);
    const auto both =
        run("gst-launch-1.0 -q " + decoded + " ! tee name=t ! queue ! quivellevis" + pictures +
            "first/%05d.png t. ! queue ! quivellevis" + pictures + "second/%05d.png");
    ASSERT_EQ(both.status, 0) << both.err;
    const std::vector<std::string> alone = this->pictures("alone");
    ASSERT_EQ(alone.size(), 50u);
    EXPECT_TRUE(this->pictures("first") == alone);
    EXPECT_TRUE(this->pictures("second") == alone);
}

// A module property that names no regular file fails at once, said as
// such, instead of waiting for a FIFO's writer.
TEST_F(QuivelleVisElement, AModuleMustBeARegularFile) {
    ASSERT_EQ(mkfifo((folder / "module.fifo").c_str(), 0600), 0);
    const auto result = runProcess("cd '" + folder.string() + "' && " + environment +
                                       "gst-launch-1.0 audiotestsrc num-buffers=2 ! quivellevis "
                                       "module=module.fifo ! fakesink",
                                   60);
    EXPECT_NE(result.status, 0);
    EXPECT_NE((result.out + result.err).find("module.fifo: not a regular file"), std::string::npos)
        << result.out << result.err;
}

// GStreamer objects, each let go of by its owner.
struct Unref {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using Element = std::unique_ptr<GstElement, Unref>;

// playbin, as players use it: the element as its vis-plugin, the sound to a
// fake sink, the pictures to files.
TEST_F(QuivelleVisElement, PlaybinShowsTheVisualization) {
    const std::string file = (folder / song("song.flac", 2)).string();
    fs::create_directory(folder / "shown");
    setenv("GST_PLUGIN_PATH", QUIVELLE_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", (folder / "registry.bin").c_str(), 1);
    gst_init(nullptr, nullptr);
    Element playbin(gst_element_factory_make("playbin", nullptr));
    ASSERT_TRUE(playbin);
    GstElement *vis = gst_element_factory_make("quivellevis", nullptr);
    ASSERT_NE(vis, nullptr);
    GError *error = nullptr;
    GstElement *videoSink = gst_parse_bin_from_description(
        ("videoconvert ! pngenc ! multifilesink sync=false location=\"" +
         (folder / "shown").string() + "/%05d.png\"")
            .c_str(),
        TRUE, &error);
    ASSERT_NE(videoSink, nullptr) << (error ? error->message : "");
    const std::string uri = "file://" + file;
    g_object_set(playbin.get(), "uri", uri.c_str(), "vis-plugin", vis, "video-sink", videoSink,
                 "audio-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    // Visualization on: playbin's "vis" flag (8) beside audio (2) and video (1).
    g_object_set(playbin.get(), "flags", 1 | 2 | 8, nullptr);
    ASSERT_NE(gst_element_set_state(playbin.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    std::unique_ptr<GstBus, Unref> bus(gst_element_get_bus(playbin.get()));
    GstMessage *message = gst_bus_timed_pop_filtered(
        bus.get(), 60 * GST_SECOND,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(message, nullptr) << "neither the end nor an error within a minute";
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *failure = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &failure, &debug);
        ADD_FAILURE() << failure->message << " (" << (debug ? debug : "") << ")";
        g_error_free(failure);
        g_free(debug);
    }
    gst_message_unref(message);
    gst_element_set_state(playbin.get(), GST_STATE_NULL);

    const std::vector<std::string> shown = pictures("shown");
    ASSERT_GT(shown.size(), 10u);
    // Pictures that move, with the module's scanlines: every odd row black.
    EXPECT_NE(shown.front(), shown.back());
    const std::string &last = shown.back();
    const auto size = runProcess("ffprobe -v error -show_entries stream=width -of csv=p=0 '" +
                                 (folder / "shown" / "00001.png").string() + "'");
    const size_t rowBytes = std::stoul(size.out) * 4;
    ASSERT_GT(rowBytes, 0u);
    size_t litOddRows = 0;
    for (size_t row = 1; (row + 1) * rowBytes <= last.size(); row += 2)
        for (size_t i = 0; i < rowBytes; i += 4)
            if (last[row * rowBytes + i] || last[row * rowBytes + i + 1] ||
                last[row * rowBytes + i + 2]) {
                litOddRows++;
                break;
            }
    EXPECT_EQ(litOddRows, 0u);
}

// Sound pushed by an application through appsrc, as 48 kHz stereo floats:
// each push is a stretch of samples with the timestamp given (none when
// GST_CLOCK_TIME_NONE), cut into buffers of `bufferBytes`; a gap is an event.
struct Push {
    GstClockTime time;
    std::vector<float> samples;  // interleaved
    size_t bufferBytes;
    GstClockTime gap = GST_CLOCK_TIME_NONE;  // a gap event of this length instead
};

// A tone, interleaved, `seconds` long, from `startSample` on.
std::vector<float> tone(double seconds, int64_t startSample = 0) {
    std::vector<float> samples;
    const int64_t count = static_cast<int64_t>(seconds * 48000);
    for (int64_t i = startSample; i < startSample + count; i++) {
        const float value = 0.5f * static_cast<float>(std::sin(i * 0.0431) * std::sin(i * 0.00013));
        samples.push_back(value);
        samples.push_back(-value);
    }
    return samples;
}

class AppSource : public QuivelleVisElement {
  protected:
    // Plays the pushes through quivellevis into PNG pictures in `subfolder`.
    // `before(vis, k)`, when given, runs before push k, while the pipeline
    // plays.
    void play(const std::vector<Push> &pushes, const std::string &subfolder,
              const std::function<void(GstElement *, size_t)> &before = {}) {
        fs::create_directory(folder / subfolder);
        setenv("GST_PLUGIN_PATH", QUIVELLE_PLUGIN_DIR, 1);
        setenv("GST_REGISTRY", (folder / "registry.bin").c_str(), 1);
        gst_init(nullptr, nullptr);
        GError *error = nullptr;
        std::unique_ptr<GstElement, Unref> pipeline(gst_parse_launch(
            ("appsrc name=src format=time caps=audio/x-raw,format=F32LE,rate=48000,channels=2,"
             "layout=interleaved ! quivellevis name=vis ! "
             "video/x-raw,width=64,height=48,framerate=25/1 ! "
             "videoconvert ! pngenc ! multifilesink location=\"" +
             (folder / subfolder).string() + "/%05d.png\"")
                .c_str(),
            &error));
        ASSERT_TRUE(pipeline) << (error ? error->message : "");
        std::unique_ptr<GstElement, Unref> source(
            gst_bin_get_by_name(GST_BIN(pipeline.get()), "src"));
        ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING),
                  GST_STATE_CHANGE_FAILURE);
        std::unique_ptr<GstElement, Unref> vis(gst_bin_get_by_name(GST_BIN(pipeline.get()), "vis"));
        for (size_t k = 0; k < pushes.size(); k++) {
            const Push &push = pushes[k];
            if (before) before(vis.get(), k);
            if (push.gap != GST_CLOCK_TIME_NONE) {
                // A gap event goes after the caps and segment appsrc sends first.
                ASSERT_TRUE(
                    gst_element_send_event(source.get(), gst_event_new_gap(push.time, push.gap)));
                continue;
            }
            const auto *bytes = reinterpret_cast<const uint8_t *>(push.samples.data());
            const size_t size = push.samples.size() * sizeof(float);
            for (size_t from = 0; from < size; from += push.bufferBytes) {
                const size_t length = std::min(push.bufferBytes, size - from);
                GstBuffer *buffer = gst_buffer_new_memdup(bytes + from, length);
                GST_BUFFER_PTS(buffer) = from == 0 ? push.time : GST_CLOCK_TIME_NONE;
                if (from == 0 && push.time != GST_CLOCK_TIME_NONE)
                    GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
                GstFlowReturn flow;
                g_signal_emit_by_name(source.get(), "push-buffer", buffer, &flow);
                gst_buffer_unref(buffer);
                ASSERT_EQ(flow, GST_FLOW_OK);
            }
        }
        GstFlowReturn flow;
        g_signal_emit_by_name(source.get(), "end-of-stream", &flow);
        std::unique_ptr<GstBus, Unref> bus(gst_element_get_bus(pipeline.get()));
        GstMessage *message = gst_bus_timed_pop_filtered(
            bus.get(), 60 * GST_SECOND,
            static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(GST_MESSAGE_TYPE(message), GST_MESSAGE_EOS);
        gst_message_unref(message);
        gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    }

    // quivelle render's pictures of the same sound, given as a file.
    std::vector<std::string> rendered(const std::vector<float> &samples) {
        {
            std::ofstream raw(folder / "sound.f32", std::ios::binary);
            raw.write(reinterpret_cast<const char *>(samples.data()),
                      static_cast<std::streamsize>(samples.size() * sizeof(float)));
        }
        fs::create_directory(folder / "render");
        const auto made =
            run("ffmpeg -v error -f f32le -ar 48000 -ac 2 -i sound.f32 -c:a pcm_f32le "
                "sound.wav && " +
                quivelle +
                " render --quiet --pixel-scale 1 sound.wav -o 'render/%05d.png' --size "
                "64x48 --fps 25");
        EXPECT_EQ(made.status, 0) << made.err;
        return pictures("render");
    }
};

// Sound at 0-1 s and again at 5-6 s: the pictures of the gap are those of
// silence, and those after it keep to their sound's time, whether the gap
// shows only in the timestamps or in a gap event too.
TEST_F(AppSource, PicturesFollowTimestampsAcrossGaps) {
    std::vector<float> expected = tone(1);
    expected.resize(2 * 5 * 48000, 0.0f);
    const std::vector<float> later = tone(1, 5 * 48000);
    expected.insert(expected.end(), later.begin(), later.end());
    const std::vector<std::string> render = rendered(expected);
    ASSERT_EQ(render.size(), 150u);
    const struct {
        std::string name;
        std::vector<Push> pushes;
    } cases[] = {
        {"timestamps", {{0, tone(1), 16384}, {5 * GST_SECOND, later, 16384}}},
        {"gap event",
         {{0, tone(1), 16384},
          {GST_SECOND, {}, 0, 4 * GST_SECOND},
          {5 * GST_SECOND, later, 16384}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        play(c.pushes, c.name);
        const std::vector<std::string> drawn = pictures(c.name);
        ASSERT_EQ(drawn.size(), render.size());
        for (size_t i = 0; i < drawn.size(); i++)
            EXPECT_TRUE(drawn[i] == render[i]) << "picture " << i;
    }
}

// The same three seconds in buffers of 4097 bytes, cut between samples and
// between a sample's channels, give the pictures of whole buffers.
TEST_F(AppSource, BuffersCutBetweenSamplesLoseNothing) {
    const std::vector<float> sound = tone(3);
    const std::vector<std::string> render = rendered(sound);
    ASSERT_EQ(render.size(), 75u);
    for (const size_t bytes : {size_t{4097}, size_t{4100}, size_t{7}}) {
        SCOPED_TRACE(bytes);
        const std::string name = "cut" + std::to_string(bytes);
        play({{0, sound, bytes}}, name);
        const std::vector<std::string> drawn = pictures(name);
        ASSERT_EQ(drawn.size(), render.size());
        for (size_t i = 0; i < drawn.size(); i++)
            EXPECT_TRUE(drawn[i] == render[i]) << "picture " << i;
    }
}

// While playing, "double-rows" changes the next picture on, and "module"
// stays what it was: it changes only in NULL or READY.
TEST_F(AppSource, DoubleRowsChangeWhilePlayingAndTheModuleDoesNot) {
    const std::vector<float> sound = tone(2);
    const std::vector<float> first(sound.begin(), sound.begin() + 2 * 48000);
    const std::vector<float> second(sound.begin() + 2 * 48000, sound.end());
    std::string module;
    play({{0, first, 16384}, {GST_SECOND, second, 16384}}, "live",
         [&](GstElement *vis, size_t push) {
             if (push != 1) return;
             // appsrc pushes from a thread of its own: the change comes once
             // the first second's pictures are out.
             for (int wait = 0;
                  wait < 1000 && std::distance(fs::directory_iterator(folder / "live"),
                                               fs::directory_iterator()) < 20;
                  wait++)
                 g_usleep(10000);
             g_object_set(vis, "double-rows", TRUE, nullptr);
             g_object_set(vis, "module", "elsewhere.svp", nullptr);
             gchar *path = nullptr;
             g_object_get(vis, "module", &path, nullptr);
             module = path;
             g_free(path);
         });
    EXPECT_NE(module, "elsewhere.svp");
    const std::vector<std::string> drawn = pictures("live");
    ASSERT_EQ(drawn.size(), 50u);
    const auto rowsEqual = [](const std::string &picture) {
        return picture.compare(0, 256, picture, 256, 256) == 0;
    };
    EXPECT_FALSE(rowsEqual(drawn[10]));
    EXPECT_TRUE(rowsEqual(drawn[45]));
}

// Frames that downstream's QoS says come too late are not sent, and those
// after them are the pictures they would have been: every call is still
// made. Once the video is negotiated, the latency it adds is half a frame,
// after which a frame's sound is all there.
TEST_F(AppSource, LateFramesAreDroppedAndTheRestStayInStep) {
    const std::vector<float> sound = tone(2);
    const std::vector<std::string> render = rendered(sound);
    ASSERT_EQ(render.size(), 50u);
    const std::vector<float> first(sound.begin(), sound.begin() + 2 * 24000);
    const std::vector<float> second(sound.begin() + 2 * 24000, sound.end());
    GstClockTime latency = GST_CLOCK_TIME_NONE;
    play({{0, first, 16384}, {GST_SECOND / 2, second, 16384}}, "late",
         [&](GstElement *vis, size_t push) {
             std::unique_ptr<GstPad, Unref> pad(gst_element_get_static_pad(vis, "src"));
             if (push == 0) {
                 // Downstream is a second behind at 0: frames 0 to 23 end
                 // before 1 s.
                 EXPECT_TRUE(gst_pad_send_event(
                     pad.get(), gst_event_new_qos(GST_QOS_TYPE_UNDERFLOW, 2.0, GST_SECOND, 0)));
                 return;
             }
             for (int wait = 0; wait < 1000 && !gst_pad_has_current_caps(pad.get()); wait++)
                 g_usleep(10000);
             GstQuery *query = gst_query_new_latency();
             if (gst_pad_query(pad.get(), query))
                 gst_query_parse_latency(query, nullptr, &latency, nullptr);
             gst_query_unref(query);
         });
    EXPECT_EQ(latency, 20 * GST_MSECOND);
    const std::vector<std::string> drawn = pictures("late");
    ASSERT_EQ(drawn.size(), 26u);
    for (size_t i = 0; i < drawn.size(); i++)
        EXPECT_TRUE(drawn[i] == render[24 + i]) << "picture " << i;
}

}  // namespace

namespace {

// A start that fails (a module that is not there) leaves the module free:
// the same element, pointed at the real one, then starts.
TEST_F(AppSource, AFailedStartLeavesTheModuleFree) {
    setenv("GST_PLUGIN_PATH", QUIVELLE_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", (folder / "registry.bin").c_str(), 1);
    gst_init(nullptr, nullptr);
    GstElement *made = gst_element_factory_make("quivellevis", nullptr);
    ASSERT_TRUE(made);
    const Element vis(GST_ELEMENT(gst_object_ref_sink(made)));
    gchar *installed = nullptr;
    g_object_get(vis.get(), "module", &installed, nullptr);
    g_object_set(vis.get(), "module", (folder / "missing.svp").c_str(), nullptr);
    EXPECT_EQ(gst_element_set_state(vis.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(vis.get(), GST_STATE_NULL);
    g_object_set(vis.get(), "module", installed, nullptr);
    g_free(installed);
    EXPECT_NE(gst_element_set_state(vis.get(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(vis.get(), GST_STATE_NULL);
}

}  // namespace
