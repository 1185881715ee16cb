// What quivelle render writes, and where: never over a song or the module,
// into a stream where a name leads to one, only what can hold a video, and
// under any name the file system takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/render_test_fixture.h"

namespace {

// A link that ends at a FIFO is written into as a stream and stays a link;
// so is /dev/stdout, with or without --force, whatever standard output is.
TEST_F(Render, LinksToStreamsAreWrittenInto) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", path("link"));
    fs::create_symlink("link", path("link-to-link"));
    for (const std::string name : {"link", "link-to-link"}) {
        SCOPED_TRACE(name);
        const auto piped = runProcess("cd '" + folder.string() + "' && { cat pipe > got.mkv & " +
                                      quivelle + " render --quiet -o " + name +
                                      " --format matroska --force --duration 1 --size 64x36; "
                                      "echo $?; wait; }");
        EXPECT_EQ(piped.out, "0\n") << piped.err;
        EXPECT_TRUE(fs::is_symlink(path(name)));
        EXPECT_TRUE(fs::is_fifo(path("pipe")));
        EXPECT_EQ(probe(path("got.mkv"))["video"]["nb_read_frames"], "60");
    }
    for (const std::string force : {"", " --force"}) {
        for (const std::string into : {" > stdout.mkv", " | cat > stdout.mkv"}) {
            SCOPED_TRACE(force + into);
            const auto result = runProcess("cd '" + folder.string() + "' && " + quivelle +
                                           " render --quiet -o /dev/stdout --format matroska "
                                           "--duration 1 --size 64x36" +
                                           force + into);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(probe(path("stdout.mkv"))["video"]["nb_read_frames"], "60");
            EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
        }
    }
}

// The same file as an input, however it is named: refused before anything
// is written, alone and in a batch, with --force too.
TEST_F(Render, NoOutputReplacesAnInput) {
    const auto made = runProcess("cd '" + folder.string() +
                                 "' && ffmpeg -v error -f lavfi -i testsrc=duration=1:size=64x36 "
                                 "-f lavfi -i sine=duration=1 -shortest v.mkv && "
                                 "ffmpeg -v error -f lavfi -i sine=duration=1 a.mp4 && "
                                 "ln -s v.mkv link.mkv && ln v.mkv hard.mkv && "
                                 "ffmpeg -v error -f lavfi -i testsrc=size=32x32 -frames:v 1 c.png "
                                 "&& ln c.png hard.png && cp c.png 001.png && cp c.png v.png");
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string video = readFile(path("v.mkv")), audio = readFile(path("a.mp4")),
                      picture = readFile(path("c.png"));
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"v.mkv -o v.mkv", "v.mkv: is the song being rendered (v.mkv)"},
        {"v.mkv -o ./v.mkv", "./v.mkv: is the song being rendered (v.mkv)"},
        {"link.mkv -o v.mkv", "v.mkv: is the song being rendered (link.mkv)"},
        {"v.mkv -o link.mkv", "link.mkv: is the song being rendered (v.mkv)"},
        {"hard.mkv -o v.mkv", "v.mkv: is the song being rendered (hard.mkv)"},
        {"- -o v.mkv --format matroska < v.mkv",
         "v.mkv: is the song being rendered (standard input)"},
        {"v.mkv a.mp4 -o .", "./a.mp4: is a song of the batch (a.mp4)"},
        {"v.mkv a.mp4 -o . --format matroska", "./v.mkv: is a song of the batch (v.mkv)"},
        // What else a render reads: the cover and the logo, by any name, in
        // a sequence's pictures and in a batch's stills.
        {"v.mkv --cover c.png --at 0.5 -o c.png", "c.png: is the cover (c.png)"},
        {"v.mkv --logo c.png --at 0.5 -o hard.png", "hard.png: is the logo (c.png)"},
        {"v.mkv --cover=001.png --duration 0.1 -o %03d.png", "001.png: is the cover (001.png)"},
        {"v.mkv a.mp4 --cover v.png --at 0.5 -o .", "./v.png: is the cover (v.png)"},
    };
    for (const auto &c : cases) {
        const auto result = render(c.arguments + " --force --size 64x36");
        expectFailureStatus(result);
        EXPECT_EQ(result.err, "quivelle: " + c.message + "; the output must be another file\n")
            << c.arguments;
        EXPECT_EQ(readFile(path("v.mkv")), video) << c.arguments;
        EXPECT_EQ(readFile(path("a.mp4")), audio) << c.arguments;
        EXPECT_EQ(readFile(path("c.png")), picture) << c.arguments;
        EXPECT_EQ(readFile(path("001.png")), picture) << c.arguments;
        EXPECT_EQ(readFile(path("v.png")), picture) << c.arguments;
        EXPECT_EQ(files(), (std::vector<std::string>{"001.png", "a.mp4", "c.png", "hard.mkv",
                                                     "hard.png", "link.mkv", "v.mkv", "v.png"}));
    }
}

// Every container FFmpeg writes a video into works, at the sizes and rates
// its codec takes, whatever pixels or sound its muxer alone takes; every
// picture format holds a still; and none says more than its errors.
TEST_F(Render, EveryContainerTakesTheVideo) {
    makeAudio("song.flac", "sine=duration=1:sample_rate=44100", "-ac 2");
    const struct {
        std::string output, options;
    } videos[] = {
        {"a.mp4", ""},
        {"a.mov", ""},
        {"a.mkv", ""},
        {"a.webm", ""},
        {"a.avi", ""},
        {"a.flv", ""},
        {"a.ts", ""},
        {"a.m2ts", ""},
        {"a.mpg", ""},
        {"a.ogv", ""},
        {"a.nut", ""},
        {"a.wmv", ""},
        {"a.ivf", ""},
        {"a.gif", ""},
        {"a.apng", ""},
        {"a.h264", ""},
        {"a.hevc", ""},
        {"a.mjpeg", ""},
        {"a.m4v", ""},
        {"a.y4m", ""},
        {"a.flm", ""},
        {"a.mxf", "--fps 25"},
        {"a.3gp", "--size 176x144"},
        {"a.3g2", "--size 176x144"},
        {"a.h261", "--size 176x144 --fps 30"},
        {"a.rm", "--size 64x48"},
        {"a.roq", "--size 64x64 --fps 30"},
        {"a.dv", "--size 720x576 --fps 25"},
    };
    for (const auto &video : videos) {
        SCOPED_TRACE(video.output);
        const auto result = render("song.flac --duration 0.5 --size 64x36 -o " + video.output +
                                   " " + video.options);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_GE(std::stoi(probe(path(video.output))["video"]["nb_read_frames"]), 2);
    }
    for (const std::string still : {"a.png", "a.jpg", "a.bmp", "a.tiff", "a.tga", "a.ppm", "a.qoi",
                                    "a.ico", "a.jp2", "a.sgi", "a.pcx"}) {
        SCOPED_TRACE(still);
        const auto result = render("song.flac --at 0.5 --size 64x36 -o " + still);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(probe(path(still))["video"]["width"], "64");
    }
}

// A % makes a sequence only as a picture number: "100%.png" is one
// picture, as "100%.mkv" is one video.
TEST_F(Render, APercentInAStillsName) {
    makeAudio("song.wav", "sine=duration=1");
    for (const std::string name : {"100%.png", "a 5% cut.jpg"}) {
        SCOPED_TRACE(name);
        const auto result = render("song.wav --at 0.5 --size 64x36 -o '" + name + "'");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(probe(path(name))["video"]["width"], "64");
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"100%.png", "a 5% cut.jpg", "song.wav"}));
}

// Outputs refused for what their names ask: containers that hold no video,
// a picture pattern in a video's name, an empty name.
TEST_F(Render, NamesThatCannotHoldTheVideoAreRefused) {
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"-o x.flac", "x.flac: flac holds sound but no video"},
        {"-o x.mp3", "x.mp3: mp3 holds sound but no video"},
        {"-o x.wav", "x.wav: wav holds sound but no video"},
        {"-o x.m4a --format adts", "x.m4a: adts holds sound but no video"},
        {"-o x.mka", "x.mka: matroska holds sound but no video"},
        {"-o x.opus", "x.opus: opus holds sound but no video"},
        {"-o x.aiff", "x.aiff: aiff holds sound but no video"},
        {"-o 'o.%03d.gif'", "o.%03d.gif: a picture-number pattern needs a picture extension"},
        {"-o 'clip%d.mp4'", "clip%d.mp4: a picture-number pattern needs a picture extension"},
        {"\"\" -o x.mkv", "\"\": no such file"},
    };
    makeAudio("a.wav", "sine=duration=1");
    for (const auto &c : cases) {
        const auto result = render(c.arguments + " --duration 1 --size 64x36");
        expectFailureStatus(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(files(), std::vector<std::string>{"a.wav"}) << c.arguments;
    }
    // In a batch, an empty name fails as a missing song, and gives no video
    // a name of its own (".mp4").
    const auto batch = render("a.wav \"\" -o . --duration 1 --size 64x36");
    expectFailureStatus(batch);
    EXPECT_NE(batch.err.find("1 of 2 songs failed\n  \"\": no such file"), std::string::npos)
        << batch.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"a.mp4", "a.wav"}));
    fs::remove(path("a.mp4"));
    // A % that numbers nothing is part of a name like any other.
    ASSERT_EQ(render("-o '100%.mkv' --duration 1 --size 64x36").status, 0);
    EXPECT_EQ(probe(path("100%.mkv"))["video"]["nb_read_frames"], "60");
}

// Any name the file system takes works, as long as its longest; one it
// does not take, or a path that cannot be followed, is said for what it is.
TEST_F(Render, EveryNameTheFileSystemTakes) {
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, 20);
    const std::string longName = std::string(static_cast<size_t>(longest) - 4, 'n') + ".mkv";
    for (const std::string &name : {std::string(240, 'a') + ".mkv", longName}) {
        const auto result = render("-o '" + name + "' --duration 1 --size 64x36");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(probe(path(name))["video"]["nb_read_frames"], "60");
        fs::remove(path(name));
    }
    fs::create_symlink("loop-b", path("loop-a"));
    fs::create_symlink("loop-a", path("loop-b"));
    const std::string tooLong(static_cast<size_t>(longest) + 1, 'x');
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"loop-a -o x.mkv", "loop-a: Too many levels of symbolic links"},
        {"'" + tooLong + ".wav' -o x.mkv", tooLong + ".wav: File name too long"},
        {"-o '" + tooLong + ".mkv'", tooLong + ".mkv: File name too long"},
        {"-o loop-a/x.mkv", "folder loop-a: Too many levels of symbolic links"},
        {"--module loop-a -o x.mkv",
         "cannot load module loop-a: Too many levels of symbolic links"},
    };
    for (const auto &c : cases) {
        const auto result = render(c.arguments + " --duration 1 --size 64x36");
        expectFailureStatus(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(files(), (std::vector<std::string>{"loop-a", "loop-b"})) << c.arguments;
    }
}

// A batch whose program goes away midway: the songs whose render cannot
// start fail, each said, the render already running is waited for and
// told of, and the exit status is 1.
TEST_F(Render, ABatchGoesOnWhenARenderCannotStart) {
    fs::copy_file(QUIVELLE_EXECUTABLE, path("quivelle"));
    fs::copy_file(fs::path(QUIVELLE_EXECUTABLE).parent_path() / "QuivelleVis.svp",
                  path("QuivelleVis.svp"));
    makeAudio("a.wav", "sine=duration=20", "-ac 2");
    makeAudio("b.wav", "sine=duration=1", "-ac 2");
    makeAudio("c.wav", "sine=duration=1", "-ac 2");
    fs::create_directory(folder / "videos");
    const auto result = runProcess(
        "cd '" + folder.string() +
        "' && { ./quivelle render a.wav b.wav c.wav -o videos --size 64x36 & pid=$!; "
        "for i in $(seq 600); do ls videos/.quivelle-partial-* >/dev/null 2>&1 && break; "
        "sleep 0.05; done; rm quivelle; wait $pid; echo $?; }");
    EXPECT_EQ(result.out, "1\n") << result.err;
    EXPECT_NE(result.err.find("a.wav -> videos/a.mp4: done"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("quivelle: 2 of 3 songs failed\n"), std::string::npos) << result.err;
    for (const std::string song : {"b.wav", "c.wav"})
        EXPECT_NE(result.err.find("  " + song + ": cannot start its render"), std::string::npos)
            << result.err;
    EXPECT_EQ(probe(path("videos/a.mp4"))["video"]["nb_read_frames"], "1200");
}

}  // namespace

namespace {

// Options are read before any song is: a mistake is told at once, before
// a song (here a FIFO nobody writes) is even opened, and once for a batch.
TEST_F(Render, AMistakeInTheOptionsIsToldFirstAndOnce) {
    ASSERT_EQ(mkfifo(path("silent.fifo").c_str(), 0600), 0);
    const auto placed = runProcess("cd '" + folder.string() + "' && " + quivelle +
                                       " render --quiet silent.fifo --start 1:00:00 "
                                       "--cover-position middle -o out.mp4",
                                   30);
    expectFailureStatus(placed);
    EXPECT_EQ(placed.err,
              "quivelle: --cover-position middle: expected top-left, top, top-right, "
              "centre, bottom-left, bottom or bottom-right (see quivelle render --help)\n");
    makeAudio("a.wav", "sine=duration=0.2");
    makeAudio("b.wav", "sine=duration=0.2");
    fs::create_directory(path("videos"));
    const auto batch = render("a.wav b.wav -o videos --size wide");
    expectFailureStatus(batch);
    EXPECT_EQ(batch.err,
              "quivelle: --size wide: expected WIDTHxHEIGHT such as 1280x720 (see quivelle "
              "render --help)\n");
    EXPECT_TRUE(fs::is_empty(path("videos")));
}

}  // namespace
