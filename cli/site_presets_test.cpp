// --for: each preset's output, read back by ffprobe, against what it
// promises; options given outright win; a site's length limit is told.
#include "cli/site_presets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "cli/render_test_fixture.h"

namespace {

// Adds to the Render fixture a way to read one property of a finished file, so that the tests
// check what ffprobe finds there and not what the program says it did.
class SitePresets : public Render {
  protected:
    // One ffprobe field of the first stream of `type`.
    std::string field(const std::string &file, const char *type, const char *name) const {
        // "v" becomes the selector "v:0". The output options drop the section wrapper and the key,
        // leaving the bare value, which is cut at its line break to compare with plain text.
        const auto result =
            runProcess("ffprobe -v error -select_streams " + std::string(type) +
                       ":0 -show_entries stream=" + name + " -of default=nw=1:nk=1 '" + file + "'");
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out.substr(0, result.out.find('\n'));
    }
};

TEST_F(SitePresets, EachGivesWhatItPromises) {
    // The song is at 44100 Hz on purpose, so that the 48000 expected below cannot simply have been
    // carried over from the input.
    const std::string song =
        makeAudio("song.flac", "sine=frequency=330:duration=2:sample_rate=44100");
    // The names are written out again here: a preset added to the table is not tested until it is
    // added to this list as well.
    for (const char *name : {"youtube", "shorts", "instagram", "square", "tiktok"}) {
        SCOPED_TRACE(name);
        const SitePreset &preset = sitePreset(name);
        const std::string video = path(std::string(name) + ".mp4");
        const auto rendered = render("'" + song + "' -o '" + video + "' --for " + name);
        // An ASSERT leaves the whole test, so the presets after a failed render are not tried.
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        // "1920x1080" is split at the x: the four characters before it are the width, what follows
        // it the height.
        const std::string size = preset.size;
        EXPECT_EQ(field(video, "v", "width"), size.substr(0, size.find('x')));
        EXPECT_EQ(field(video, "v", "height"), size.substr(size.find('x') + 1));
        // ffprobe gives the rate as a fraction, so the preset's "60" is read back as "60/1".
        EXPECT_EQ(field(video, "v", "r_frame_rate"), std::string(preset.fps) + "/1");
        EXPECT_EQ(field(video, "v", "codec_name"), "h264");
        EXPECT_EQ(field(video, "v", "profile"), "High");
        EXPECT_EQ(field(video, "v", "pix_fmt"), "yuv420p");
        EXPECT_EQ(field(video, "v", "color_space"), "bt709");
        EXPECT_EQ(field(video, "v", "color_transfer"), "bt709");
        EXPECT_EQ(field(video, "v", "color_primaries"), "bt709");
        EXPECT_EQ(field(video, "a", "codec_name"), "aac");
        EXPECT_EQ(field(video, "a", "profile"), "LC");
        EXPECT_EQ(field(video, "a", "sample_rate"), "48000");
        EXPECT_EQ(field(video, "a", "channels"), "2");
        // A keyframe at least each half second (the encoder adds more where
        // the picture changes at once).
        const auto keys = runProcess(
            "ffprobe -v error -select_streams v -skip_frame nokey "
            "-show_entries frame=pts_time -of csv=p=0 '" +
            video + "'");
        // `last` starts at 0, which stands for the keyframe at the start. With keyframes at 0,
        // 0.5, 1 and 1.5 seconds, `longest` ends as 0.5 and `last` as 1.5. std::stod stops at a
        // comma, so one left at the end of a line does no harm.
        std::istringstream times(keys.out);
        double last = 0, longest = 0;
        for (std::string line; std::getline(times, line);)
            if (!line.empty() && line != "0,") {
                // The gap has to be measured before `last` moves on to this keyframe.
                longest = std::max(longest, std::stod(line) - last);
                last = std::stod(line);
            }
        // Without this a video with no keyframe after the first would leave `longest` at 0 and
        // pass the next check. In two seconds of video the last half-second step falls at 1.5.
        EXPECT_GT(last, 1.4) << keys.out;
        // The small allowance is for rounding, as the times are read from decimal text and
        // subtracted.
        EXPECT_LE(longest, 0.5 + 1e-6) << keys.out;
        // The index before the pictures, for playing while it downloads.
        const std::string bytes = readFile(video);
        // "moov" is the MP4 index and "mdat" the media data. A missing index gives npos, the
        // largest value, and fails the check too.
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
    }
}

TEST_F(SitePresets, OptionsGivenOutrightWin) {
    const std::string song = makeAudio("song.wav", "sine=frequency=330:duration=1");
    // Size and rate differ from the preset's 1920x1080 at 60, while nothing is said of the
    // profile, so the checks below show both halves: given options replace the preset's, the rest
    // of it stays.
    ASSERT_EQ(render("'" + song + "' -o out.mp4 --for youtube --size 640x360 --fps 30").status, 0);
    EXPECT_EQ(field(path("out.mp4"), "v", "width"), "640");
    EXPECT_EQ(field(path("out.mp4"), "v", "r_frame_rate"), "30/1");
    EXPECT_EQ(field(path("out.mp4"), "v", "profile"), "High");
}

// Three minutes and a second of silence for Shorts: told, not cut, unless
// --duration asks.
TEST_F(SitePresets, ALengthLimitIsToldAndCutOnlyWhenAsked) {
    // One second over the 180 that shorts allows. Silence at a low rate and, below, a tiny picture
    // with the fastest encoder setting keep a three-minute render short.
    const std::string song = makeAudio("long.flac", "anullsrc=r=8000:cl=mono", "-t 181");
    const std::string fast = " --size 64x114 --video-codec libx264 --preset ultrafast";
    const auto whole = render("'" + song + "' -o whole.mp4 --for shorts" + fast);
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_NE(whole.err.find("the video is 181 s long, and shorts takes up to 3 minutes; "
                             "--duration 3:00 cuts it"),
              std::string::npos)
        << whole.err;
    // The container's length need not match to the last digit, since it is made of whole frames; a
    // tenth of a second still tells 181 from 180.
    EXPECT_NEAR(std::stod(field(path("whole.mp4"), "v", "duration")), 181, 0.1);
    const auto cut = render("'" + song + "' -o cut.mp4 --for shorts --duration 3:00" + fast);
    ASSERT_EQ(cut.status, 0) << cut.err;
    // A video exactly as long as the limit is within it, so nothing at all may be said.
    EXPECT_EQ(cut.err, "");
    EXPECT_NEAR(std::stod(field(path("cut.mp4"), "v", "duration")), 180, 0.1);
    // Half a second past the limit, by --duration: told, without the advice.
    const auto over = render("'" + song + "' -o over.mp4 --for shorts --duration 3:00.5" + fast);
    ASSERT_EQ(over.status, 0) << over.err;
    // Compared whole rather than searched, so that advice added after the limit would fail the
    // test.
    EXPECT_EQ(over.err, "quivelle: " + song +
                            ": the video is 180.5 s long, and shorts takes up to 3 minutes\n");
}

// A picture output takes a preset's size and nothing else: it holds a
// picture in its own format, not the site's H.264.
TEST_F(SitePresets, PicturesTakeOnlyTheSize) {
    const std::string song = makeAudio("song.wav", "sine=frequency=330:duration=1");
    fs::create_directory(path("frames"));
    // `checked` is the file to probe: the name itself for a still, and the first numbered picture
    // for a pattern, as "%03d" turns 1 into 001.
    const struct {
        std::string output, codec, checked;
    } cases[] = {{"still.png", "png", "still.png"},
                 {"still.jpg", "mjpeg", "still.jpg"},
                 {"frames/%03d.png", "png", "frames/001.png"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        // A single picture needs a moment in the song, a numbered series a stretch of it; the
        // percent sign tells them apart.
        const std::string at =
            c.output.find('%') == std::string::npos ? " --at 0.5" : " --duration 0.1";
        const auto rendered = render("'" + song + "' --for shorts -o '" + c.output + "'" + at);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        // ffprobe calls the JPEG codec mjpeg, hence that name for still.jpg.
        EXPECT_EQ(field(path(c.checked), "v", "codec_name"), c.codec);
        EXPECT_EQ(field(path(c.checked), "v", "width"), "1080");
        EXPECT_EQ(field(path(c.checked), "v", "height"), "1920");
    }
}

TEST_F(SitePresets, AnUnknownSiteNamesThePresets) {
    const auto result = render("-o out.mp4 --for myspace");
    expectFailureStatus(result);
    // The list follows the order of the presets' table, so reordering or adding to the table
    // changes this text.
    EXPECT_NE(result.err.find("--for myspace: expected one of youtube, shorts, instagram, square, "
                              "tiktok"),
              std::string::npos)
        << result.err;
    // The unknown name must be refused before an output file is begun.
    EXPECT_FALSE(fs::exists(path("out.mp4")));
}

}  // namespace
