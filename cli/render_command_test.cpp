// quivelle render, run as a user runs it, with what it writes read back by
// the real ffprobe and ffmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/render_test_fixture.h"
#include "module/core/module_state.h"
#include "module/synth/texture_setup.h"

namespace {

// WebM is AV1, but VP9 below the 64x64 that SVT-AV1 takes at least, and
// when asked for; SVT-AV1 keeps its own account of its settings to itself.
TEST_F(Render, ContainersGetTheirUsualCodecs) {
    const struct {
        std::string extension, video, audio, size, options;
    } cases[] = {{".mp4", "h264", "aac", "160x90", ""},
                 {".mov", "h264", "aac", "160x90", ""},
                 {".mkv", "h264", "vorbis", "160x90", ""},
                 {".webm", "av1", "opus", "160x90", ""},
                 {".webm", "vp9", "opus", "160x62", ""},
                 {".webm", "vp9", "opus", "160x90", " --video-codec libvpx-vp9"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension + " " + c.size + c.options);
        const std::string out = "demo" + c.extension;
        const auto result =
            render("-o " + out + " --duration 2 --size " + c.size + " --fps 30 -y" + c.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err.find("Svt"), std::string::npos) << result.err;
        auto streams = probe(path(out));
        EXPECT_EQ(streams["video"]["codec_name"], c.video);
        EXPECT_EQ(streams["video"]["width"], "160");
        EXPECT_EQ(streams["video"]["height"], c.size.substr(4));
        EXPECT_EQ(streams["video"]["pix_fmt"], "yuv420p");
        EXPECT_EQ(streams["video"]["nb_read_frames"], "60");
        EXPECT_EQ(streams["audio"]["codec_name"], c.audio);
        EXPECT_EQ(streams["audio"]["sample_rate"], "48000");
        EXPECT_EQ(streams["audio"]["channels"], "2");
    }
}

TEST_F(Render, ToneVideoLastsAsLongAsItsAudio) {
    const std::string tone = makeAudio("tone.wav", "sine=frequency=220:duration=3");
    ASSERT_EQ(render("'" + tone + "' -o tone.mp4 --size 128x72").status, 0);
    auto streams = probe(path("tone.mp4"));
    EXPECT_EQ(streams["video"]["nb_read_frames"], "180");
    EXPECT_NEAR(std::stod(streams["video"]["duration"]), 3.0, 1.0 / 60);
    EXPECT_NEAR(std::stod(streams["audio"]["duration"]), 3.0, 1.0 / 60);
    EXPECT_EQ(files(), (std::vector<std::string>{"tone.mp4", "tone.wav"}));
}

// Each drawn row of the module's is one row of the picture at --pixel-scale
// 1, two rows of 2x2 squares by default (so that the black rows stay black
// through 4:2:0 chroma); --double-rows fills the black rows and draws 1:1.
struct ScanlineCase {
    const char *options;
    int scale;
    bool doubled;
};
const ScanlineCase scanlineCases[] = {
    {"", 2, false}, {" --pixel-scale 1", 1, false}, {" --double-rows", 1, true}};

// The module draws 256x512 here, its texture's size: the picture is the
// texture itself, each texel one pixel or a square of them.
TEST_F(Render, SilenceShowsTheTextureUnturnedOnEvenRows) {
    const std::string silence = makeAudio("silence.wav", "anullsrc=duration=1", "-t 1");
    initialize();
    for (const ScanlineCase &scanlines : scanlineCases) {
        SCOPED_TRACE(scanlines.options);
        const int width = 256 * scanlines.scale, height = 512 * scanlines.scale;
        const auto result =
            render("'" + silence + "' --at 0 --size " + std::to_string(width) + "x" +
                   std::to_string(height) + " -y -o still.png" + scanlines.options);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string bytes = decodePicture(path("still.png"));
        ASSERT_EQ(bytes.size(), static_cast<size_t>(width) * height * 4);
        int wrong = 0;
        for (int row = 0; row < height; row++) {
            for (int column = 0; column < width; column++) {
                const int drawnRow = row / scanlines.scale;
                const uint32_t texel = moduleState.sourceTexture
                                           .pixel[(drawnRow / 2) * 256 + column / scanlines.scale];
                const uint32_t expected =
                    drawnRow % 2 == 1 && !scanlines.doubled ? 0xFF000000u : texel | 0xFF000000u;
                uint32_t got;
                std::memcpy(&got, bytes.data() + (static_cast<size_t>(row) * width + column) * 4,
                            4);
                if (got != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << column << "," << row;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Frames are drawn into pooled buffers that come round again: every frame
// of a lossless video, not just the first few, keeps the black rows black
// (or copies of the row above with --double-rows) and every drawn row lit.
TEST_F(Render, EveryFrameKeepsTheScanlineLook) {
    const std::string tone = makeAudio("tone.wav", "sine=frequency=440:duration=2");
    const size_t rowBytes = 64 * 4, frameBytes = rowBytes * 48;
    std::string black;
    for (size_t i = 0; i < rowBytes; i += 4)
        black += std::string("\0\0\0\xff", 4);
    for (const ScanlineCase &scanlines : scanlineCases) {
        SCOPED_TRACE(scanlines.options);
        const auto result = render("'" + tone + "' --size 64x48 --video-codec ffv1 -y -o out.mkv" +
                                   scanlines.options);
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string bytes = decodePicture(path("out.mkv"));
        ASSERT_EQ(bytes.size() / frameBytes, 120u);
        int wrong = 0;
        const size_t pair = 2 * scanlines.scale;  // a drawn row and a black one, in rows
        for (size_t frame = 0; frame < bytes.size() / frameBytes; frame++) {
            for (size_t top = 0; top < 48; top += pair) {
                const auto row = [&](size_t at) {
                    return bytes.substr(frame * frameBytes + (top + at) * rowBytes, rowBytes);
                };
                const std::string drawn = row(0);
                wrong += drawn == black;
                for (size_t at = 1; at < pair; at++)
                    wrong +=
                        row(at) != (at < static_cast<size_t>(scanlines.scale) || scanlines.doubled
                                        ? drawn
                                        : black);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Render, StillIsTheVideoFrameAtItsTime) {
    ASSERT_EQ(fs::create_directory(folder / "frames"), true);
    const std::string common = " --start 4 --size 64x48 --fps 30";
    ASSERT_EQ(render("-o 'frames/%05d.png' --duration 1.6" + common).status, 0);
    ASSERT_EQ(render("-o still.png --at 5.5" + common).status, 0);
    ASSERT_EQ(render("-o later.png --at 7.5" + common).status, 0);
    std::vector<std::string> frames;
    for (const auto &entry : fs::directory_iterator(folder / "frames"))
        frames.push_back(entry.path().filename());
    std::sort(frames.begin(), frames.end());
    ASSERT_EQ(frames.size(), 48u);
    EXPECT_EQ(frames.front(), "00001.png");
    EXPECT_EQ(frames.back(), "00048.png");
    // 5.5 s is 1.5 s after --start: frame 45 counted from 0, file 00046.
    EXPECT_EQ(decodePicture(path("still.png")), decodePicture(path("frames/00046.png")));
    EXPECT_NE(decodePicture(path("still.png")), decodePicture(path("frames/00045.png")));
    // Seconds after --start, a still gathers the spin a second at a time.
    ASSERT_EQ(render("-o 'frames/%05d.png' --force --duration 3.6" + common).status, 0);
    EXPECT_EQ(decodePicture(path("later.png")), decodePicture(path("frames/00106.png")));
}

TEST_F(Render, MemoryDoesNotGrowWithTheSong) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers keep freed memory for a while";
#endif
    const auto peak = [&](const std::string &song) {
        return peakKilobytes("cd '" + folder.string() + "' && " + quivelle + " render '" + song +
                             "' -o x.mp4 --format null --size 64x36 --quiet");
    };
    const long halfMinute = peak(makeAudio("half.flac", "sine=frequency=220:duration=30", "-ac 2"));
    const long fiveMinutes =
        peak(makeAudio("five.flac", "sine=frequency=220:duration=300", "-ac 2"));
    EXPECT_LT(fiveMinutes, halfMinute * 13 / 10) << halfMinute << " KB for half a minute";
}

TEST_F(Render, ReadsNoFurtherThanItNeeds) {
    // A file cut after 30 of its 120 seconds: a render of its start never
    // reaches the cut; a render of the whole file renders what is there and
    // warns that it is cut short.
    const std::string whole = makeAudio("whole.flac", "sine=frequency=220:duration=120", "-ac 2");
    ASSERT_EQ(runProcess("head -c " + std::to_string(fs::file_size(whole) / 4) + " '" + whole +
                         "' > '" + path("cut.flac") + "'")
                  .status,
              0);
    const auto start = render("cut.flac -o start.mp4 --duration 5 --size 64x36");
    EXPECT_EQ(start.status, 0) << start.err;
    EXPECT_EQ(probe(path("start.mp4"))["video"]["nb_read_frames"], "300");
    const auto all = render("cut.flac -o all.mp4 --size 64x36");
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.err.find("warning: cut.flac: truncated?"), std::string::npos) << all.err;
    EXPECT_NEAR(std::stoi(probe(path("all.mp4"))["video"]["nb_read_frames"]), 1800, 60);
}

TEST_F(Render, StandardInputAndOutput) {
    const std::string tone = makeAudio("tone.wav", "sine=frequency=220:duration=3", "-ac 2");
    for (const std::string muxer : {"matroska", "mpegts", "mp4"}) {
        SCOPED_TRACE(muxer);
        const auto result = runProcess("cat '" + tone + "' | " + quivelle +
                                       " render - -o - --quiet --size 64x36 --format " + muxer +
                                       " > '" + path("piped") + "'");
        ASSERT_EQ(result.status, 0) << result.err;
        auto streams = probe(path("piped"));
        EXPECT_EQ(streams["video"]["nb_read_frames"], "180");
        EXPECT_EQ(streams["audio"]["channels"], "2");
    }
    const auto unnamed = render("'" + tone + "' -o -");
    expectFailureStatus(unnamed);
    EXPECT_EQ(
        unnamed.err,
        "quivelle: -o -: standard output needs --format, such as matroska, nut or mpegts (see "
        "quivelle render --help)\n");
}

// How far a decoded video frame's drawn rows are from the still of the
// same moment: the mean absolute difference per component, and their mean
// saturation (largest component minus smallest) over the still's.
// A video frame against the still of the same moment: how far its drawn
// rows are from the still's, how much of their colour they keep, and how
// dark its black rows are (each `scale` rows tall; none with --double-rows).
struct LookMatch {
    double meanDifference;
    double saturationRatio;
    double blackMean;
};

LookMatch compareLook(const std::string &frame, const std::string &still, int width, int height,
                      int scale, bool doubled) {
    EXPECT_EQ(frame.size(), static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(still.size(), frame.size());
    if (frame.size() != still.size()) return {255, 0, 255};
    double difference = 0, frameSaturation = 0, stillSaturation = 0, black = 0;
    size_t drawnPixels = 0, blackPixels = 0;
    const auto saturation = [](const unsigned char *p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    };
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const size_t at = (static_cast<size_t>(y) * width + x) * 3;
            const auto *f = reinterpret_cast<const unsigned char *>(frame.data() + at);
            const auto *p = reinterpret_cast<const unsigned char *>(still.data() + at);
            if (!doubled && y / scale % 2 == 1) {
                black += f[0] + f[1] + f[2];
                blackPixels++;
                continue;
            }
            for (int c = 0; c < 3; c++)
                difference += std::abs(f[c] - p[c]);
            frameSaturation += saturation(f);
            stillSaturation += saturation(p);
            drawnPixels++;
        }
    return {difference / static_cast<double>(drawnPixels) / 3, frameSaturation / stillSaturation,
            blackPixels ? black / static_cast<double>(blackPixels) / 3 : 0};
}

// Decoded into R, G, B bytes by ffmpeg, with the colour matrix the stream
// is tagged with.
std::string decodeRgb(const std::string &file, const std::string &filter = "") {
    return decodedPixels(file, "rgb24", "", filter);
}

// Every default video (H.264 in MP4, AV1 in WebM, VP9), at the sizes videos
// are made at and for the sites' presets, keeps the look of the stills of
// the same moments through its 4:2:0 encoding: the black rows black, the
// drawn rows the stills' within a few levels and with their colour.
TEST_F(Render, VideoKeepsTheLookOfTheStills) {
    const struct {
        std::string extension, codec, options;
        int width, height;
        const char *colourSpace;  // as the stream is tagged, or null: not asked
    } videos[] = {
        {".mp4", "", " --size 640x360", 640, 360, "smpte170m"},
        {".mp4", "", " --size 1280x720", 1280, 720, "bt709"},
        {".mp4", "", " --size 1920x1080", 1920, 1080, nullptr},
        {".webm", "", " --size 640x360", 640, 360, nullptr},
        {".webm", "", " --size 1280x720", 1280, 720, "bt709"},
        {".webm", "", " --size 1920x1080", 1920, 1080, nullptr},
        {".webm", " --video-codec libvpx-vp9", " --size 640x360", 640, 360, nullptr},
        {".webm", " --video-codec libvpx-vp9", " --size 1280x720", 1280, 720, nullptr},
        {".webm", " --video-codec libvpx-vp9", " --size 1920x1080", 1920, 1080, nullptr},
        {".mp4", "", " --for youtube", 1920, 1080, nullptr},
        {".mp4", "", " --for shorts", 1080, 1920, nullptr},
        {".mp4", "", " --for square", 1080, 1080, nullptr},
        {".mp4", "", " --size 640x360 --double-rows", 640, 360, nullptr},
        {".webm", "", " --size 640x360 --double-rows", 640, 360, nullptr},
    };
    for (const auto &video : videos) {
        SCOPED_TRACE(video.extension + video.codec + video.options);
        const bool doubled = video.options.find("--double-rows") != std::string::npos;
        const std::string common = " --start 12" + video.options;
        const std::string clip = "clip" + video.extension;
        ASSERT_EQ(render("-o " + clip + " --duration 1 --force" + video.codec + common).status, 0);
        if (video.colourSpace) {
            const auto result = runProcess(
                "ffprobe -v error -show_entries stream=color_space,color_range,color_primaries "
                "-select_streams v -of compact=p=0 '" +
                path(clip) + "'");
            EXPECT_EQ(result.out, std::string("color_range=tv|color_space=") + video.colourSpace +
                                      "|color_primaries=" + video.colourSpace + "\n");
        }
        for (const int moment : {0, 25}) {  // frames after --start, within a second at 30 fps
            SCOPED_TRACE(moment);
            const std::string fps = video.options.find("square") != std::string::npos ? "30" : "60";
            char at[32];
            std::snprintf(at, sizeof at, "%.6f", 12 + moment / std::stod(fps));
            ASSERT_EQ(render("-o still.png --force --at " + std::string(at) + common).status, 0);
            const LookMatch match = compareLook(
                decodeRgb(path(clip),
                          "-vf \"select=eq(n\\," + std::to_string(moment) + ")\" -vsync 0"),
                decodeRgb(path("still.png")), video.width, video.height, doubled ? 1 : 2, doubled);
            std::printf("%s%s%s frame %d: difference %.2f, colour %.3f, black rows %.2f\n",
                        video.extension.c_str(), video.codec.c_str(), video.options.c_str(), moment,
                        match.meanDifference, match.saturationRatio, match.blackMean);
            EXPECT_LE(match.meanDifference, 6.0);
            EXPECT_GE(match.saturationRatio, 0.95);
            EXPECT_LE(match.blackMean, 3.0);
        }
    }
}

TEST_F(Render, TheFrameRateDoesNotChangeThePictures) {
    // The module runs 60 times a second of song time at any output rate.
    const std::string common = " --start 4 --size 64x48 --force";
    ASSERT_EQ(render("-o still.png --at 5.2 --fps 60" + common).status, 0);
    const std::string still = decodePicture(path("still.png"));
    for (const int fps : {15, 25, 30, 120}) {
        SCOPED_TRACE(fps);
        ASSERT_EQ(render("-o other.png --at 5.2 --fps " + std::to_string(fps) + common).status, 0);
        EXPECT_EQ(decodePicture(path("other.png")), still);
    }
    // A 15-frame video shows every fourth picture of a 60-frame one, a
    // 120-frame video each picture twice.
    for (const int fps : {15, 60, 120}) {
        fs::create_directory(folder / std::to_string(fps));
        ASSERT_EQ(render("-o '" + std::to_string(fps) + "/%03d.png' --duration 0.5 --fps " +
                         std::to_string(fps) + common)
                      .status,
                  0);
    }
    const auto frame = [&](int fps, int number) {
        char name[16];
        std::snprintf(name, sizeof name, "/%03d.png", number + 1);
        return decodePicture(path(std::to_string(fps) + name));
    };
    for (int i = 0; i < 7; i++) {
        EXPECT_EQ(frame(15, i), frame(60, 4 * i)) << i;
        EXPECT_EQ(frame(120, 2 * i), frame(60, i)) << i;
        EXPECT_EQ(frame(120, 2 * i + 1), frame(60, i)) << i;
    }
    EXPECT_NE(frame(60, 0), frame(60, 1));
}

// What x264 wrote of its settings into the stream, such as "crf=33.0".
std::string x264Setting(const std::string &bytes, const std::string &name) {
    const size_t at = bytes.find(" " + name + "=");
    return at == std::string::npos ? "" : bytes.substr(at + 1, bytes.find(' ', at + 1) - at - 1);
}

TEST_F(Render, EncoderSettingsInFfmpegsTerms) {
    const std::string common = " --duration 1 --size 160x90 -y";
    ASSERT_EQ(render("-o a.mkv --video-codec mpeg4 --audio-codec flac" + common).status, 0);
    auto streams = probe(path("a.mkv"));
    EXPECT_EQ(streams["video"]["codec_name"], "mpeg4");
    EXPECT_EQ(streams["audio"]["codec_name"], "flac");

    ASSERT_EQ(render("-o b.mp4 --crf 33 --preset ultrafast" + common).status, 0);
    const std::string b = readFile(path("b.mp4"));
    EXPECT_EQ(x264Setting(b, "crf"), "crf=33.0");
    EXPECT_EQ(x264Setting(b, "cabac"), "cabac=0");  // what ultrafast turns off
    ASSERT_EQ(render("-o c.mp4" + common).status, 0);
    const std::string c = readFile(path("c.mp4"));
    EXPECT_EQ(x264Setting(c, "crf"), "crf=18.0");
    EXPECT_EQ(x264Setting(c, "cabac"), "cabac=1");

    ASSERT_EQ(render("-o d.mp4 --video-bitrate 300k --audio-bitrate 96k" + common).status, 0);
    const std::string d = readFile(path("d.mp4"));
    EXPECT_EQ(x264Setting(d, "rc"), "rc=abr");
    EXPECT_EQ(x264Setting(d, "bitrate"), "bitrate=300");
    const auto audio = runProcess(
        "ffprobe -v error -select_streams a -show_entries "
        "stream=bit_rate -of csv=p=0 '" +
        path("d.mp4") + "'");
    EXPECT_NEAR(std::stod(audio.out), 96000, 8000);

    const struct {
        std::string options, message;
    } refused[] = {
        {"--video-codec nosuch", "--video-codec nosuch: FFmpeg has no such video encoder"},
        {"--audio-codec libx264", "--audio-codec libx264: FFmpeg has no such audio encoder"},
        {"--video-codec mpeg4 --crf 20", "--crf 20: the mpeg4 encoder has no such setting"},
        {"--preset slow --video-codec libvpx-vp9",
         "--preset slow: the libvpx-vp9 encoder has no such setting"},
        {"--video-bitrate fast",
         "--video-bitrate fast: expected bits a second such as 192k or "
         "2.5M"},
        {"--crf -5", "--crf -5: out of the libx264 encoder's range (-1 to 3.40282e+38)"},
        {"--video-codec libvpx-vp9 --crf 99",
         "--crf 99: out of the libvpx-vp9 encoder's range (-1 to 63)"},
        {"--pixel-scale 0", "--pixel-scale 0: expected auto or a whole number, 1 to 8"},
        {"--pixel-scale two", "--pixel-scale two: expected auto or a whole number, 1 to 8"},
        {"--pixel-scale 3", "--pixel-scale 3: 160x90 is not a whole number of 3x3 squares"},
        {"--at 0.5 -o e.png --video-codec libvpx-vp9",
         "e.png: its pictures are png, not libvpx-vp9; give a video's name for libvpx-vp9"},
    };
    for (const auto &r : refused) {
        const bool still = r.options.find("e.png") != std::string::npos;
        const auto result = render(r.options + (still ? "" : " -o e.mp4") + common);
        expectFailureStatus(result);
        EXPECT_EQ(result.err.rfind("quivelle: " + r.message, 0), 0u) << result.err;
    }
    EXPECT_FALSE(fs::exists(path("e.mp4")));
    EXPECT_FALSE(fs::exists(path("e.png")));
}

// The hashes of the data of an audio stream's packets, as ffmpeg copies them.
std::vector<std::string> audioPackets(const std::string &file) {
    const auto result = runProcess("ffmpeg -v error -i '" + file +
                                   "' -map 0:a -c copy -f framemd5 - | grep -v '^#'");
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> hashes;
    std::istringstream lines(result.out);
    // stream, dts, pts, duration, size, hash of the data, then any side data
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 6; i++)
            std::getline(fields, field, ',');
        hashes.push_back(field);
    }
    return hashes;
}

TEST_F(Render, AudioCopyKeepsTheSongsPackets) {
    const std::string song = makeAudio("song.mp3", "sine=frequency=300:duration=6", "-ac 2");
    const std::vector<std::string> original = audioPackets(song);
    ASSERT_GT(original.size(), 100u);
    for (const std::string out : {"whole.mkv", "whole.mp4"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(render("'" + song + "' --audio-codec copy --size 64x36 -o " + out).status, 0);
        EXPECT_EQ(probe(path(out))["audio"]["codec_name"], "mp3");
        EXPECT_EQ(audioPackets(path(out)), original);
    }
    // A stretch keeps the packets that begin in it, from its start.
    ASSERT_EQ(
        render("'" + song + "' --audio-codec copy --size 64x36 --start 2 --duration 3 -o part.mkv")
            .status,
        0);
    const std::vector<std::string> part = audioPackets(path("part.mkv"));
    const auto from = std::find(original.begin(), original.end(), part.front());
    ASSERT_NE(from, original.end());
    EXPECT_EQ(std::vector<std::string>(from, from + part.size()), part);
    EXPECT_NEAR(part.size(), 3.0 * 44100 / 1152, 2);
    const auto start = runProcess(
        "ffprobe -v error -select_streams a -show_entries stream=start_time -of csv=p=0 '" +
        path("part.mkv") + "'");
    EXPECT_NEAR(std::stod(start.out), 0, 0.03);

    const struct {
        std::string arguments, message;
    } refused[] = {
        {"'" + song + "' -o refused.webm",
         "--audio-codec copy: refused.webm (webm) cannot hold the song's mp3 audio; name an "
         "encoder with --audio-codec"},
        {"-o refused.mp4", "--audio-codec copy needs a song to copy the soundtrack from"},
    };
    for (const auto &r : refused) {
        const auto result = render(r.arguments + " --audio-codec copy --duration 1 --size 64x36");
        expectFailureStatus(result);
        EXPECT_EQ(result.err.rfind("quivelle: " + r.message, 0), 0u) << result.err;
    }
    EXPECT_FALSE(fs::exists(path("refused.webm")));
    EXPECT_FALSE(fs::exists(path("refused.mp4")));
}

TEST_F(Render, TimesAndRatesInFfmpegsForms) {
    const struct {
        std::string options, rate, frames;
    } cases[] = {
        {"--start 0:01 --to 3", "60/1", "120"},
        {"--start 00:00:01.5 --duration 0:02", "60/1", "120"},
        {"--duration 2 --fps 30000/1001", "30000/1001", "60"},
        {"--duration 2 --fps 29.97", "2997/100", "60"},
        {"--duration 2 --fps 12.5", "25/2", "25"},
        {"--duration 2 --fps 59.940060", "2997003/50000", "120"},
        {"--duration 2 --fps 239.999999", "239999999/1000000", "480"},
        {"--fps 30 --fps 60 --duration 1", "60/1", "60"},          // the last one counts
        {"--start 29 --duration 1000000000000000", "60/1", "60"},  // to the end
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(render("-o t.mp4 -y --size 64x36 " + c.options).status, 0);
        const auto video = runProcess(
            "ffprobe -v error -count_frames -select_streams v "
            "-show_entries stream=r_frame_rate,nb_read_frames "
            "-of csv=p=0 '" +
            path("t.mp4") + "'");
        EXPECT_EQ(video.out, c.rate + "," + c.frames + "\n");
    }
    const auto both = render("-o t.mp4 -y --to 3 --duration 2");
    expectFailureStatus(both);
    EXPECT_NE(both.err.find("--duration excludes --to"), std::string::npos) << both.err;
    EXPECT_EQ(render("-o t.mp4 -y --start 5 --to 0:04").err,
              "quivelle: --to 0:04 is not after --start (see quivelle render --help)\n");
    EXPECT_EQ(render("-o t.mp4 -y --start 1000000000000000").err,
              "quivelle: --start 1000000000000000 is beyond the end of built-in demo (30 s)\n");
    // A % in a folder's name does not make a still a sequence.
    fs::create_directory(folder / "100%");
    EXPECT_EQ(render("-o '100%/still.png' --at 1 --size 64x36").status, 0);
    EXPECT_TRUE(fs::exists(folder / "100%" / "still.png"));
}

TEST_F(Render, Mp4AndMovPlayWhileTheyDownload) {
    for (const std::string name : {"fast.mp4", "fast.mov"}) {
        ASSERT_EQ(render("-o " + name + " --duration 1 --size 64x36").status, 0);
        const std::string bytes = readFile(path(name));
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat")) << name << ": the index comes first";
    }
}

TEST_F(Render, JpegStillsAndSequences) {
    ASSERT_EQ(render("-o still.jpg --at 1 --size 64x36").status, 0);
    EXPECT_EQ(probe(path("still.jpg"))["video"]["codec_name"], "mjpeg");
    ASSERT_TRUE(fs::create_directory(folder / "frames"));
    ASSERT_EQ(render("-o 'frames/%03d.jpg' --duration 0.5 --size 64x36").status, 0);
    EXPECT_TRUE(fs::exists(folder / "frames/030.jpg"));
    EXPECT_FALSE(fs::exists(folder / "frames/031.jpg"));
}

TEST_F(Render, TheSongsTagsCarryOver) {
    // FLAC keeps its tags on the file, Ogg on the audio stream.
    for (const std::string input : {"tagged.flac", "tagged.ogg"}) {
        SCOPED_TRACE(input);
        const std::string song =
            makeAudio(input, "sine=duration=1",
                      "-ac 2 -metadata title='Tide Pool' -metadata artist='Ana Ré' "
                      "-metadata album=Shore");
        ASSERT_EQ(render("'" + song + "' -o tagged.mp4 -y --size 64x36").status, 0);
        EXPECT_EQ(runProcess("ffprobe -v error -show_entries format_tags=title,artist,album "
                             "-of compact=p=0 '" +
                             path("tagged.mp4") + "'")
                      .out,
                  "tag:title=Tide Pool|tag:artist=Ana Ré|tag:album=Shore\n");
    }
}

TEST_F(Render, TheSongsSampleRateIsKeptWhereTheEncoderTakesIt) {
    const std::string song =
        makeAudio("cd.wav", "sine=frequency=440:duration=3:sample_rate=44100", "-ac 2");
    const struct {
        std::string output, codec, rate;
    } cases[] = {{"kept.mp4", "aac", "44100"},
                 {"kept.mkv", "vorbis", "44100"},
                 {"opus.webm", "opus", "48000"}};  // Opus runs at 48 kHz only
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        ASSERT_EQ(render("'" + song + "' -o " + c.output + " --size 64x36").status, 0);
        auto streams = probe(path(c.output));
        EXPECT_EQ(streams["audio"]["codec_name"], c.codec);
        EXPECT_EQ(streams["audio"]["sample_rate"], c.rate);
        EXPECT_EQ(streams["video"]["nb_read_frames"], "180");
    }
    EXPECT_NEAR(std::stod(probe(path("kept.mp4"))["audio"]["duration"]), 3.0, 1.0 / 60);
}

TEST_F(Render, SeveralSongsIntoAFolderAtOnce) {
    const std::string a = makeAudio("a.flac", "sine=duration=2", "-ac 2");
    const std::string b = makeAudio("b.mp3", "sine=frequency=880:duration=3", "-ac 2");
    std::ofstream(path("c.wav")) << "not a song";
    ASSERT_TRUE(fs::create_directory(folder / "videos"));
    const auto result = runProcess("cd '" + folder.string() + "' && " + quivelle +
                                   " render a.flac b.mp3 c.wav -o videos --jobs 2 --size 64x36");
    expectFailureStatus(result);
    // A line per song as it ends, then what failed and why.
    EXPECT_NE(result.err.find("a.flac -> videos/a.mp4: done"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("quivelle: 1 of 3 songs failed\n  c.wav: not an audio file"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(probe(path("videos/a.mp4"))["video"]["nb_read_frames"], "120");
    EXPECT_EQ(probe(path("videos/b.mp4"))["video"]["nb_read_frames"], "180");
    EXPECT_FALSE(fs::exists(path("videos/c.mp4")));

    // The extension follows --format; two songs may not share an output.
    ASSERT_EQ(render("a.flac b.mp3 -o videos --format webm --duration 1 --size 64x36").status, 0);
    EXPECT_EQ(probe(path("videos/b.webm"))["video"]["codec_name"], "vp9");
    const std::string also = makeAudio("a.wav", "sine=duration=1", "-ac 2");
    const auto clash = render("a.flac a.wav -o videos --format matroska");
    expectFailureStatus(clash);
    EXPECT_EQ(clash.err, "quivelle: a.flac and a.wav would both write videos/a.mkv\n");
    EXPECT_FALSE(fs::exists(path("videos/a.mkv")));
    // A song named like an option stays a song in the process that renders it.
    fs::copy_file(path("a.flac"), path("--quiet.flac"));
    ASSERT_EQ(render("-o videos -y --duration 1 --size 64x36 -- a.flac --quiet.flac").status, 0);
    EXPECT_EQ(probe(path("videos/--quiet.mp4"))["video"]["nb_read_frames"], "60");
    // Without a song, the demo goes into the folder.
    ASSERT_EQ(render("-o videos --duration 1 --size 64x36").status, 0);
    EXPECT_EQ(probe(path("videos/demo.mp4"))["video"]["nb_read_frames"], "60");
}

TEST_F(Render, NullFormatWritesNothing) {
    const auto result = render("-o anything.mp4 --format null --duration 3");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(files().empty());
}

TEST_F(Render, ExistingOutputNeedsForce) {
    std::ofstream(path("out.mp4")) << "precious";
    const auto refused = render("-o out.mp4 --duration 1 --size 64x64");
    expectFailureStatus(refused);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(path("out.mp4")), "precious");
    EXPECT_EQ(files(), std::vector<std::string>{"out.mp4"});

    const auto failed =
        render("-o out.mp4 --duration 1 --size 64x64 --force --module /nonexistent.svp");
    expectFailureStatus(failed);
    EXPECT_EQ(readFile(path("out.mp4")), "precious");
    EXPECT_EQ(files(), std::vector<std::string>{"out.mp4"});

    ASSERT_EQ(render("-o out.mp4 --duration 1 --size 64x64 --force").status, 0);
    EXPECT_EQ(probe(path("out.mp4"))["video"]["nb_read_frames"], "60");
    EXPECT_EQ(files(), std::vector<std::string>{"out.mp4"});

    // A sequence is replaced whole: 12 new frames over 120 old ones leave 12.
    fs::create_directory(folder / "frames");
    ASSERT_EQ(render("-o 'frames/%03d.png' --duration 2 --size 32x18").status, 0);
    ASSERT_EQ(render("-o 'frames/%03d.png' --duration 0.2 --size 32x18 --force").status, 0);
    std::vector<std::string> frames;
    for (const auto &entry : fs::directory_iterator(folder / "frames"))
        frames.push_back(entry.path().filename().string());
    std::sort(frames.begin(), frames.end());
    EXPECT_EQ(frames.size(), 12u);
    EXPECT_EQ(frames.back(), "012.png");
}

// Only regular files are replaced. A FIFO or a device is written into as a
// stream; a picture that would replace one is refused; a symbolic link is
// replaced and what it points to left alone.
TEST_F(Render, DevicesAndFifosAreWrittenIntoNotReplaced) {
    const std::string tone = makeAudio("tone.wav", "sine=duration=2");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    const auto piped =
        runProcess("cd '" + folder.string() + "' && { cat pipe > got.mp4 & " + quivelle +
                   " render --quiet tone.wav -o pipe --format mp4 --force "
                   "--size 64x36; echo $?; wait; }");
    EXPECT_EQ(piped.out, "0\n") << piped.err;
    EXPECT_TRUE(fs::is_fifo(path("pipe")));
    EXPECT_EQ(probe(path("got.mp4"))["video"]["nb_read_frames"], "120");

    // A null device of the test's own (making one needs root).
    if (mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const auto result = render("tone.wav -o null --format mp4 --force --size 64x36");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(fs::is_character_file(path("null")));
    }

    std::ofstream(path("target.mp4")) << "precious";
    fs::create_symlink("target.mp4", path("link.mp4"));
    ASSERT_EQ(render("tone.wav -o link.mp4 --force --size 64x36").status, 0);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path("link.mp4"))));
    EXPECT_EQ(readFile(path("target.mp4")), "precious");

    fs::create_directory(folder / "frames");
    ASSERT_EQ(mkfifo(path("frames/002.png").c_str(), 0600), 0);
    const auto refused = render("tone.wav -o 'frames/%03d.png' --force --size 64x36");
    expectFailureStatus(refused);
    EXPECT_NE(refused.err.find("frames/002.png: is a device, FIFO or socket"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_fifo(path("frames/002.png")));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "frames"), fs::directory_iterator()),
              1);
}

// Files that change channels, rate or sample format midway, that have a
// duration guessed from their bit rate, a damaged packet, only a few
// samples, or samples that are not numbers: each renders with the
// soundtrack as long as ffmpeg decodes it.
TEST_F(Render, EveryFileFfmpegDecodesRendersWhole) {
    const std::string lavfi = "ffmpeg -v error -y -f lavfi -i ";
    const std::string quietThenLoud =
        "\"aevalsrc='if(lt(t,8),0.0001*sin(2*PI*440*t),sin(2*PI*440*t)*sin(7*t))':d=12\"";
    const struct {
        std::string name, make;
    } cases[] = {
        {"joined.mp3", lavfi + "sine=d=3:r=48000 -ac 2 a.mp3 && " + lavfi +
                           "sine=d=3:r=24000 -ac 1 b.mp3 && cat a.mp3 b.mp3 > joined.mp3"},
        {"chained.ogg", lavfi + "sine=d=3:r=48000 -ac 2 a.ogg && " + lavfi +
                            "sine=d=3:r=22050 -ac 1 b.ogg && cat a.ogg b.ogg > chained.ogg"},
        {"switch.ts", lavfi + "sine=d=2 -ac 6 -c:a ac3 a.ts && " + lavfi +
                          "sine=d=2 -ac 2 -c:a ac3 b.ts && cat a.ts b.ts > switch.ts"},
        {"formats.nut", lavfi + "sine=d=2 -ac 2 -c:a pcm_s16le a.nut && " + lavfi +
                            "sine=d=2 -ac 2 -c:a pcm_f32le b.nut && cat a.nut b.nut > formats.nut"},
        {"vbr.mp3", lavfi + quietThenLoud + " -ac 2 -q:a 2 -write_xing 0 vbr.mp3"},
        {"quiet.aac", lavfi + quietThenLoud + " -ac 2 -b:a 256k quiet.aac"},
        {"short.wav", lavfi + "sine=r=44100 -af atrim=end_sample=10 short.wav"},
        {"rate8k.wav", lavfi + "sine=d=2:r=8000 -ac 2 rate8k.wav"},
        // Nine channels without names, which have no standard downmix.
        {"nine.wav",
         lavfi + "'aevalsrc=sin(t)|sin(t)|sin(t)|sin(t)|sin(t)|sin(t)|sin(t)|sin(t)|sin(t):d=2'"
                 " nine.wav"},
        // Errors other than invalid data: "patches welcome" and a code of
        // the AAC decoder's own, each for a packet or two.
        {"errors.aac", lavfi + "sine=d=4 -ac 2 -b:a 128k errors.aac && " +
                           "printf '\\246' | dd of=errors.aac bs=1 seek=25709 conv=notrunc "
                           "status=none && printf '\\012' | dd of=errors.aac bs=1 seek=53745 "
                           "conv=notrunc status=none"},
        // Float samples that are NaN, infinite and huge, found by fuzzing.
        {"nan.wav",
         lavfi + "\"aevalsrc='if(between(t,0.5,0.6),0/0,if(between(t,1,1.1),1/0,sin(t)))':d=2\" "
                 "-ac 2 -c:a pcm_f32le nan.wav"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = runProcess("cd '" + folder.string() + "' && " + c.make);
        ASSERT_EQ(made.status, 0) << made.err;
        const auto result =
            render("'" + c.name + "' --size 64x36 --audio-codec flac -y -o out.mkv");
        ASSERT_EQ(result.status, 0) << result.err;
        const double expected = static_cast<double>(decodedSamples(path(c.name)));
        EXPECT_NEAR(static_cast<double>(decodedSamples(path("out.mkv"))), expected,
                    std::max(2.0, 0.001 * expected));
    }
}

// Every way a render can go wrong that a user meets: one clear line naming
// the file and the problem, exit status 1, nothing new in the folder, and an
// existing output exactly as it was, even with --force.
TEST_F(Render, BadInputsFailClearlyAndWriteNothing) {
    fs::create_directory(folder / "inputs");
    const std::string inputs = (folder / "inputs").string() + "/";
    std::ofstream(inputs + "empty.mp3");
    ASSERT_EQ(mkfifo((inputs + "module.fifo").c_str(), 0600), 0);
    std::ofstream(inputs + "text.wav") << "this is not audio\n";
    std::string noise(20000, '\0');
    for (size_t i = 0; i < noise.size(); i++)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream(inputs + "random.flac", std::ios::binary) << noise;
    makeAudio("inputs/tone.mp3", "sine=duration=5", "-b:a 128k");
    const std::string mp3 = readFile(inputs + "tone.mp3");
    std::ofstream(inputs + "truncated.mp3", std::ios::binary) << mp3.substr(0, mp3.size() / 3);
    makeAudio("inputs/video.mp4", "testsrc=duration=1:size=64x64");
    // Found by fuzzing: an ADPCM file claiming 1.1 GHz, which would keep the
    // resampler busy building its filter for hours.
    const char absurdRate[] =
        "CRYO_APCCRYO_"
        "AP\x00\x00\x01\x00\x43\x00\x00\x00\x2a\xff\xff\xff\xff\xff\xff\xf7\xff\x9d\x5a";
    std::ofstream(inputs + "absurd.apc", std::ios::binary).write(absurdRate, sizeof absurdRate - 1);
    // A WAV of 16-bit stereo claiming 1 Hz: 4 KB would become gigabytes at 48 kHz.
    std::string slow(
        "RIFF\x24\x10\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x01\0\0\0\x04\0\0\0\x04\0\x10\0"
        "data\0\x10\0\0",
        44);
    std::ofstream(inputs + "slow.wav", std::ios::binary) << slow + std::string(4096, '\x10');
    std::ofstream(path("out.mp4")) << "precious";
    std::ofstream(path("still.png")) << "precious";

    const struct {
        std::string arguments, message, names;
    } cases[] = {
        {"'" + inputs + "missing.wav'", "no such file", "missing.wav"},
        {"'" + inputs + "'", "is a directory", inputs},
        {"'" + inputs + "empty.mp3'", "is empty", "empty.mp3"},
        {"'" + inputs + "text.wav'", "not an audio file", "text.wav"},
        {"'" + inputs + "random.flac'", "audio",
         "random.flac"},  // "not an audio file" or "no audio stream", as probing decides
        {"'" + inputs + "video.mp4'", "no audio stream", "video.mp4"},
        {"'" + inputs + "absurd.apc'", "unusable sample rate", "absurd.apc"},
        {"'" + inputs + "slow.wav'", "unusable sample rate of 1 Hz", "slow.wav"},
        {"--module '" + inputs + "text.wav'", "not a loadable library", "text.wav"},
        {"--module '" + inputs + "module.fifo'", "not a regular file", "module.fifo"},
        {"--module '" QUIVELLE_LIBRARY_WITHOUT_ENTRY "'", "no QueryModule export",
         "library_without_entry"},
        {"--module '" QUIVELLE_LIBRARY_WITHOUT_CALLBACKS "'", "has no initialize callback",
         "library_without_callbacks"},
        {"-o out.xyz", "unknown output type", "out.xyz"},
        // The muxer says what it takes.
        {"-o out.gxf", "only accepts PAL or NTSC resolutions", "out.gxf"},
        {"--format nonsense", "no such muxer", "nonsense"},
        {"--size 1x1", "must be from 2x2", "--size"},
        {"--size 7682x4320", "to 7680x4320", "--size"},
        {"--size 640x4322", "to 7680x4320", "--size"},
        {"--size wide", "expected WIDTHxHEIGHT", "--size"},
        {"--fps 0", "1 to 240", "--fps"},
        {"--fps 241", "1 to 240", "--fps"},
        {"-o still.png --at 31", "is outside", "--at"},
        {"-o frames.png", "needs --at", "frames.png"},
        {"-o %020d.png", "gives pictures the same name", "%020d.png"},
        {"-o %99999d.png", "%05d", "%99999d.png"},
        {"--start 30", "beyond the end", "--start"},
        {"-o missing-folder/out.mp4", "does not exist", "missing-folder"},
        {"-o /proc/out.mp4", "cannot write in folder", "/proc"},
    };
    const auto check = [&](const std::string &command, const std::string &message,
                           const std::string &names) {
        const auto result = runProcess("cd '" + folder.string() + "' && " + command);
        expectFailureStatus(result);
        EXPECT_NE(result.err.find(message), std::string::npos) << command << ": " << result.err;
        EXPECT_NE(result.err.find(names), std::string::npos) << command << ": " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(files(), (std::vector<std::string>{"inputs", "out.mp4", "still.png"})) << command;
        EXPECT_EQ(readFile(path("out.mp4")), "precious") << command;
        EXPECT_EQ(readFile(path("still.png")), "precious") << command;
    };
    for (const auto &c : cases) {
        const bool ownOutput = c.arguments.find("-o ") != std::string::npos;
        check(quivelle + " render --quiet " + c.arguments +
                  (ownOutput ? " --force" : " -o out.mp4 --force"),
              c.message, c.names);
    }
    // An existing output without --force, and a disk that fills up halfway.
    check(quivelle + " render --quiet -o out.mp4 --duration 1 --size 64x64", "use --force",
          "out.mp4");
    check("ulimit -f 40 && " + quivelle +
              " render --quiet -o out.mp4 --force --duration 3 --size 320x180",
          "File too large", "out.mp4");
#ifndef __SANITIZE_ADDRESS__  // which reserves far more address space than any limit
    // Too little memory for the pictures: said as such, naming what was rendered.
    check("ulimit -v 300000 && " + quivelle +
              " render --quiet -o out.mkv --video-codec ffv1 --duration 0.1 --size 7680x4320",
          "the built-in demo: out of memory while rendering it to out.mkv", "out.mkv");
#endif
}

}  // namespace
