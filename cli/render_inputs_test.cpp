// What quivelle render takes from a song: the one file it names and nothing
// more, every sample an encoder can take, and times that run on whatever
// the container says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/render_test_fixture.h"

namespace {

// Files that name other files or addresses, each called .mp3 beside the
// real song it names: every one is refused as a playlist, and nothing of
// the song it names is read, while the song itself and the same bytes
// through standard input render.
TEST_F(Render, ASongNeverOpensAnotherFile) {
    makeAudio("song.flac", "sine=frequency=440:duration=2", "-ac 2");
    fs::create_directory(folder / "Private");
    makeAudio("Private/memo.flac", "sine=frequency=880:duration=2", "-ac 2");
    const struct {
        std::string name, text;
    } playlists[] = {
        {"hls.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nsong.flac\n#EXT-X-ENDLIST\n"},
        {"private.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n../" +
                            folder.filename().string() + "/Private/memo.flac\n#EXT-X-ENDLIST\n"},
        {"concat.mp3", "ffconcat version 1.0\nfile 'song.flac'\n"},
        {"address.mp3", "ffconcat version 1.0\nfile 'http://127.0.0.1:9/song.flac'\n"},
        {"rtp.mp3",
         "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=audio 5004 RTP/AVP "
         "0\n"},
    };
    for (const auto &p : playlists) {
        SCOPED_TRACE(p.name);
        std::ofstream(path(p.name)) << p.text;
        for (const std::string &input : {"'" + p.name + "'", "- < '" + p.name + "'"}) {
            const auto result = render(input + " -o out.mkv --size 64x36");
            expectFailureStatus(result);
            EXPECT_NE(result.err.find("is a playlist"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find("not a song"), std::string::npos) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_FALSE(fs::exists(path("out.mkv")));
        }
    }
    for (const std::string input : {"song.flac", "- < song.flac"}) {
        const auto result = render(input + " -o out.mkv -y --size 64x36");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(probe(path("out.mkv"))["video"]["nb_read_frames"], "120");
    }
}

// No encoder takes NaN or infinite samples: they become silence and full
// scale before any of them, so every container's usual audio encoder takes
// a song that has them.
TEST_F(Render, SamplesThatAreNoNumbersReachNoEncoder) {
    makeAudio("nan.wav",
              "aevalsrc=if(between(t\\,0.5\\,0.6)\\,0/0\\,if(between(t\\,1\\,1.1)\\,1/0\\,"
              "sin(2000*t))):d=2",
              "-ac 2 -c:a pcm_f32le");
    for (const std::string out : {"out.mp4", "out.mkv", "out.webm", "out.mov"}) {
        SCOPED_TRACE(out);
        const auto result = render("nan.wav -o " + out + " --size 64x36");
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NEAR(std::stod(probe(path(out))["video"]["nb_read_frames"]), 120, 1);
        EXPECT_NEAR(static_cast<double>(decodedSamples(path(out))), 96000, 2048);
    }
}

// A FLAC that says it holds 2^36 - 1 samples (18 days at 44.1 kHz) but holds
// one second: its pictures are named and checked as they are written, so a
// termination request while they are drawn is answered at once.
TEST_F(Render, ALyingLengthCostsNothing) {
    makeAudio("liar.flac", "sine=duration=30", "-ac 2");
    // STREAMINFO's 36-bit total sample count: the low 4 bits of byte 21 and
    // bytes 22 to 25.
    {
        std::fstream file(path("liar.flac"), std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(21);
        const char high = static_cast<char>(file.get() | 0x0F);
        file.seekp(21);
        file.put(high);
        file.write("\xff\xff\xff\xff", 4);
    }
    fs::create_directory(folder / "frames");
    const auto result =
        runProcess("cd '" + folder.string() + "' && { " + quivelle +
                       " render --quiet liar.flac -o 'frames/%06d.png' --size 32x18 & pid=$!; "
                       "for i in $(seq 600); do ls frames/.quivelle-partial-*/ 2>/dev/null | grep "
                       "-q png && break; "
                       "sleep 0.05; done; kill -TERM $pid; wait $pid; echo $?; }",
                   60);
    EXPECT_EQ(result.out, "143\n") << result.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"frames", "liar.flac"}));
}

// Joined MPEG-TS whose clock jumps back (from 100 s to 10 s) or forward
// (from 0 to 100 s) between its halves: the song's own packets, copied,
// run on in step with the pictures, 4 s of each.
TEST_F(Render, CopiedSoundFollowsThePicturesAcrossTimeJumps) {
    const std::string lavfi = "ffmpeg -v error -y -f lavfi -i ";
    const struct {
        std::string name;
        int firstOffset, secondOffset;
    } cases[] = {{"back.ts", 100, 10}, {"forward.ts", 0, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto made =
            runProcess("cd '" + folder.string() + "' && " + lavfi +
                       "sine=frequency=300:duration=2 -c:a aac -output_ts_offset " +
                       std::to_string(c.firstOffset) + " a.ts && " + lavfi +
                       "sine=frequency=600:duration=2 -c:a aac -output_ts_offset " +
                       std::to_string(c.secondOffset) + " b.ts && cat a.ts b.ts > " + c.name);
        ASSERT_EQ(made.status, 0) << made.err;
        const auto result = render(c.name + " --audio-codec copy --size 64x36 -y -o out.mp4");
        ASSERT_EQ(result.status, 0) << result.err;
        auto streams = probe(path("out.mp4"));
        EXPECT_EQ(streams["audio"]["codec_name"], "aac");
        EXPECT_NEAR(std::stod(streams["audio"]["duration"]), 4.09, 0.05);
        EXPECT_NEAR(std::stod(streams["video"]["duration"]), 4.09, 0.05);
        EXPECT_NEAR(std::stod(streams["audio"]["nb_read_frames"]), 176, 1);
    }
}

}  // namespace

namespace {

// What a file's name or a playlist says reaches the terminal escaped, never
// as the sequences that set its title, ring it or clear it.
TEST_F(Render, NoControlCharacterFromAFileReachesTheTerminal) {
    const std::string name =
        "\x1b]0;pwned\x07\x1b[2J\xc2\x9b"
        "1m\x7f.mp3";
    std::ofstream(path(name)) << "not a song";
    for (const std::string &arguments :
         {shellQuoted(name) + " -o out.mkv", "song.wav " + shellQuoted(name) + " -o .",
          shellQuoted(name) + " song.wav -o . --quiet"}) {
        SCOPED_TRACE(arguments);
        makeAudio("song.wav", "sine=duration=0.2");
        const auto result = runProcess("cd '" + folder.string() + "' && " + quivelle +
                                       " render --size 32x18 " + arguments);
        expectFailureStatus(result);
        for (const char c : result.err)
            EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 || c == '\n') << result.err;
        EXPECT_EQ(result.err.find("\xc2\x9b"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("\\e]0;pwned\\x07\\e[2J\\u009b1m\\x7f.mp3"), std::string::npos)
            << result.err;
    }
}

}  // namespace
