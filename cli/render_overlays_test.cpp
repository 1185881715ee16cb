// --title, --cover, --progress-bar and --logo, on real tagged files made by
// the real ffmpeg, read back from the decoded video: the title by OCR
// (tesseract), the cover and the logo by their pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/render_test_fixture.h"
#include "test/ocr_likeness.h"
#include "test/test_images.h"

namespace {

class Overlays : public Render {
  protected:
    // Two seconds of a tone with the given tags, `extra` ffmpeg options
    // and extension.
    std::string taggedSong(const std::string &name, const std::string &options) const {
        return makeAudio(name, "sine=frequency=330:duration=2", options);
    }

    // A 120x120 test card, as a picture file.
    std::string card(const std::string &name) const {
        const auto made = runProcess(
            "ffmpeg -v error -y -f lavfi -i testsrc=s=120x120:d=1 "
            "-frames:v 1 '" +
            path(name) + "'");
        EXPECT_EQ(made.status, 0) << made.err;
        return path(name);
    }

    // A FLAC picture block's body: a front cover of 120x120 in `bytes`,
    // typed `mime`.
    static std::string pictureBlock(const std::string &mime, const std::string &bytes) {
        std::string block;
        const auto add32 = [&](uint32_t value) {
            for (int shift = 24; shift >= 0; shift -= 8)
                block += static_cast<char>(value >> shift & 255);
        };
        add32(3);  // front cover
        add32(static_cast<uint32_t>(mime.size()));
        block += mime;
        add32(0);
        add32(120), add32(120), add32(24), add32(0);
        add32(static_cast<uint32_t>(bytes.size()));
        return block + bytes;
    }

    // A song in `extension` with the card attached the way its format
    // carries a cover.
    std::string songWithCover(const std::string &extension) const {
        const std::string cover = card("cover.png");
        const std::string song = path("covered." + extension);
        std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=330:duration=2 ";
        if (extension == "opus") {
            // Ogg carries its cover as a FLAC picture block in base64, in
            // the METADATA_BLOCK_PICTURE comment.
            std::ofstream(path("block"), std::ios::binary)
                << pictureBlock("image/png", readFile(cover));
            const auto encoded = runProcess("base64 -w0 '" + path("block") + "'");
            command += "-c:a libopus -metadata:s:a METADATA_BLOCK_PICTURE=" + encoded.out + " ";
        } else {
            command += "-i '" + cover + "' -map 0 -map 1 -c:v copy -disposition:v attached_pic ";
            if (extension == "mp3") command += "-id3v2_version 3 ";
            if (extension == "m4a") command += "-c:a aac ";
        }
        const auto made = runProcess(command + "'" + song + "'");
        EXPECT_EQ(made.status, 0) << made.err;
        return song;
    }

    // One frame of `video` at `seconds`, as raw BGRA, `width` pixels a row.
    std::string frameAt(const std::string &video, double seconds) const {
        return decodedPixels(video, "bgra", "-ss " + std::to_string(seconds), "-frames:v 1");
    }

    // What tesseract reads in the given band of rows of `video`'s frame at
    // one second: white text turned black on white, doubled in size.
    std::string ocr(const std::string &video, const std::string &crop,
                    const std::string &language) const {
        const std::string band = path("band.png");
        const auto cut = runProcess("ffmpeg -v error -y -ss 1 -i '" + video +
                                    "' -frames:v 1 -vf \"crop=" + crop +
                                    ",format=gray,lutyuv=y='if(gt(val,230),0,255)',"
                                    "scale=iw*2:ih*2\" '" +
                                    band + "'");
        EXPECT_EQ(cut.status, 0) << cut.err;
        const auto read = runProcess("tesseract '" + band + "' - -l " + language + " --psm 7");
        EXPECT_EQ(read.status, 0) << read.err;
        return read.out;
    }
};

TEST_F(Overlays, TheTitleReadsAsItsTagsInEveryScript) {
    const struct {
        const char *name, *tags, *option, *language, *expected;
    } cases[] = {
        {"latin.mp3", "-metadata artist='Björk Guðmundsdóttir' -metadata title='Jóga'", "--title",
         "eng", "Björk Guðmundsdóttir — Jóga"},
        {"cyrillic.flac", "-metadata artist='Земфира' -metadata title='Хочешь'",
         "--title '{artist}: {title}' --title-position top-left", "rus", "Земфира: Хочешь"},
        {"japanese.m4a", "-c:a aac -metadata title='花束を君に' -metadata album='Fantôme'",
         "--title '宇多田 {title}' --title-position top-left", "jpn", "宇多田花束を君に"},
        {"untagged.wav", "", "--title", "eng", "untagged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string song = taggedSong(c.name, c.tags);
        const auto rendered =
            render("'" + song + "' -o title.mp4 -y --size 1280x720 " + std::string(c.option));
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const bool top = std::string(c.option).find("top-left") != std::string::npos;
        const std::string read =
            ocr(path("title.mp4"), top ? "iw:90:0:0" : "iw:90:0:630", c.language);
        EXPECT_GE(likeness(read, c.expected), 0.75) << "read: " << read;
    }
}

// Whether `text` holds a control character other than a line break, raw.
bool holdsControls(const std::string &text) {
    for (size_t i = 0; i < text.size(); i++) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F ||
            (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0))
            return true;
    }
    return false;
}

// A title always draws: what no font has and control characters are left
// out, with a warning that quotes nothing raw; tags of the Latin-1 formats
// (ID3v1) read as Latin-1, and a file name in another encoding shows what
// it can.
TEST_F(Overlays, ATitleAlwaysDraws) {
    // An MP3 whose only tag is ID3v1, in Latin-1.
    const std::string v1 = taggedSong("v1.mp3", "-id3v2_version 0 -write_xing 0");
    {
        std::string tag = "TAG";
        for (const std::string field : {"Caf\xe9 cr\xe8me", "Bj\xf6rk", ""})
            tag += field + std::string(30 - field.size(), '\0');
        tag += "2001" + std::string(30, '\0') + "\xff";
        std::ofstream(v1, std::ios::app | std::ios::binary) << tag;
    }
    const std::string latin1Name = taggedSong("caf\xe9.wav", "");
    const std::string tune = taggedSong(
        "tune.flac",
        "-metadata title=" + shellQuoted("Tune \x1b]0;pwned\x07\x7f\xc2\x85\xf0\x9f\x8e\xb5 One"));
    const struct {
        std::string song, option, expected, warning;
    } cases[] = {
        {v1, "--title", "Björk — Café crème", ""},
        {latin1Name, "--title", "caf\uFFFD", ""},
        {tune, "--title", "Tune ]0;pwned One", "\U0001F3B5"},
        {tune, "--title " + shellQuoted("\x7f\xc2\x9b\xf0\x9f\x8e\xb5 Two"), "Two", "\U0001F3B5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.song + " " + c.option);
        const auto rendered = render(shellQuoted(c.song) +
                                     " -o title.mp4 -y --size 1280x720 --duration 1.5 " + c.option);
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        EXPECT_FALSE(holdsControls(rendered.err)) << rendered.err;
        if (c.warning.empty())
            EXPECT_EQ(rendered.err, "");
        else
            EXPECT_NE(rendered.err.find("no installed font has " + c.warning), std::string::npos)
                << rendered.err;
        const std::string read = ocr(path("title.mp4"), "iw:90:0:630", "eng");
        EXPECT_GE(likeness(read, c.expected), 0.7) << "read: " << read;
    }
}

// Each way a format carries a cover gives the same picture, at the top
// left, 30 % of the height, as FFmpeg scales it.
TEST_F(Overlays, TheCoverComesFromEveryKindOfTag) {
    const auto scaled = runProcess("ffmpeg -v error -i '" + card("card.png") +
                                   "' -vf scale=54:54:flags=bicubic -f rawvideo -pix_fmt bgra -");
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    for (const char *extension : {"mp3", "flac", "m4a", "opus"}) {
        SCOPED_TRACE(extension);
        const auto rendered = render("'" + songWithCover(extension) +
                                     "' -o cover.mkv --video-codec ffv1 -y --size 320x180 --cover");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const std::string frame = frameAt(path("cover.mkv"), 1);
        ASSERT_EQ(frame.size(), 320u * 180 * 4);
        // The margin is a 25th of the height: 7 pixels.
        long worst = 0;
        for (int y = 0; y < 54; y++)
            for (int x = 0; x < 54; x++)
                for (int channel = 0; channel < 3; channel++) {
                    const auto shown =
                        static_cast<unsigned char>(frame[((y + 7) * 320 + x + 7) * 4 + channel]);
                    const auto want =
                        static_cast<unsigned char>(scaled.out[(y * 54 + x) * 4 + channel]);
                    worst = std::max(worst, std::labs(long{shown} - long{want}));
                }
        EXPECT_LE(worst, 3);
    }
}

// A FLAC's cover is what its bytes are: a JPEG that a tagger typed
// image/png, or typed what FFmpeg does not know, or not at all, shows as
// the same picture as one typed right.
TEST_F(Overlays, ACoverIsWhatItsBytesAre) {
    ASSERT_EQ(runProcess("ffmpeg -v error -y -f lavfi -i testsrc=s=120x120:d=1 -frames:v 1 '" +
                         path("card.jpg") + "'")
                  .status,
              0);
    const std::string jpeg = readFile(path("card.jpg"));
    const std::string plain = readFile(taggedSong("plain.flac", "-ac 2"));
    // STREAMINFO comes first, 4 + 34 bytes after "fLaC"; the picture block
    // follows it, and is not the last.
    const auto covered = [&](const std::string &name, const std::string &mime) {
        const std::string block = pictureBlock(mime, jpeg);
        std::string song =
            plain.substr(0, 4) + static_cast<char>(plain[4] & 0x7F) + plain.substr(5, 37) + '\x06';
        for (const int shift : {16, 8, 0})
            song += static_cast<char>(block.size() >> shift & 255);
        std::ofstream(path(name), std::ios::binary) << song << block << plain.substr(42);
        return path(name);
    };
    std::vector<std::string> frames;
    for (const auto &[name, mime] :
         std::vector<std::pair<std::string, std::string>>{{"right.flac", "image/jpeg"},
                                                          {"typed-png.flac", "image/png"},
                                                          {"unknown.flac", "image/x-mystery"},
                                                          {"untyped.flac", ""}}) {
        SCOPED_TRACE(name);
        const auto rendered =
            render("'" + covered(name, mime) + "' -o cover.png --at 1 -y --size 320x180 --cover");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        frames.push_back(decodePicture(path("cover.png")));
    }
    for (size_t i = 1; i < frames.size(); i++)
        EXPECT_EQ(frames[i], frames[0]) << i;
}

// A batch renders each song in a process of its own: each video has its
// own song's title.
TEST_F(Overlays, InABatchEachVideoTakesItsOwnSongsTags) {
    const std::string first = taggedSong("first.mp3", "-metadata artist=Alpha -metadata title=One");
    const std::string second =
        taggedSong("second.flac", "-metadata artist=Beta -metadata title=Two");
    fs::create_directory(path("videos"));
    const auto rendered =
        render("'" + first + "' '" + second + "' -o videos --size 1280x720 --title --jobs 2");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_GE(likeness(ocr(path("videos/first.mp4"), "iw:90:0:630", "eng"), "Alpha — One"), 0.75);
    EXPECT_GE(likeness(ocr(path("videos/second.mp4"), "iw:90:0:630", "eng"), "Beta — Two"), 0.75);
}

TEST_F(Overlays, TheProgressBarGrowsWithTheSong) {
    const std::string song = taggedSong("song.wav", "");
    ASSERT_EQ(
        render("'" + song + "' -o bar.mkv --video-codec ffv1 -y --size 320x180 --progress-bar")
            .status,
        0);
    // The bar's last rows, 180 / 120 high at least 2: white where it reaches.
    std::vector<int> lengths;
    for (const double at : {0.0, 0.5, 1.0, 1.98}) {
        const std::string frame = frameAt(path("bar.mkv"), at);
        int white = 0;
        for (int x = 0; x < 320; x++)
            white += frame.compare((179 * 320 + x) * 4, 3, "\xFF\xFF\xFF") == 0;
        lengths.push_back(white);
    }
    EXPECT_LE(lengths[0], 4);
    EXPECT_NEAR(lengths[1], 80, 4);
    EXPECT_NEAR(lengths[2], 160, 4);
    EXPECT_GE(lengths[3], 316);
}

// The logo's opaque pixels cover the picture; its transparent ones leave it
// as it was.
TEST_F(Overlays, TheLogoKeepsItsAlpha) {
    const std::string song = taggedSong("song.wav", "");
    const std::string logo = path("logo.png");
    // Red on the left half, transparent on the right.
    ASSERT_EQ(runProcess("ffmpeg -v error -y -f lavfi -i color=c=red:s=40x40 -vf "
                         "\"format=rgba,geq=r=255:g=0:b=0:a='if(lt(X,20),255,0)'\" -frames:v 1 '" +
                         logo + "'")
                  .status,
              0);
    ASSERT_EQ(render("'" + song + "' -o plain.mkv --video-codec ffv1 -y --size 400x200").status, 0);
    ASSERT_EQ(render("'" + song + "' -o logo.mkv --video-codec ffv1 -y --size 400x200 --logo '" +
                     logo + "' --logo-position top-left")
                  .status,
              0);
    const std::string plain = frameAt(path("plain.mkv"), 1),
                      withLogo = frameAt(path("logo.mkv"), 1);
    // 12 % of 200 is 24 pixels, from 8 in (200 / 25).
    int red = 0, kept = 0;
    for (int y = 8; y < 32; y++)
        for (int x = 8; x < 32; x++) {
            const size_t at = static_cast<size_t>(y * 400 + x) * 4;
            if (x < 18) red += withLogo.compare(at, 3, std::string("\0\0\xFF", 3)) == 0;
            if (x >= 22) kept += withLogo.compare(at, 4, plain, at, 4) == 0;
        }
    EXPECT_EQ(red, 24 * 10);
    EXPECT_EQ(kept, 24 * 10);
}

// Overlays draw on each picture in its own buffer, and a buffer comes back
// for a later picture: that picture is still the one drawn afresh, as the
// single still of --at is, the title's soft shadow over the odd rows too.
// A still's overlays are those of the video's frame at its moment, the
// progress bar as far along as the video's, at every moment and rate.
TEST_F(Overlays, AStillIsTheVideosFrameWithEveryOverlay) {
    const std::string song =
        makeAudio("song.wav", "sine=frequency=330:duration=4", "-metadata title=Shadow");
    const std::string all = " -y --size 320x180 --title --progress-bar --cover '" +
                            card("card.png") + "' --logo '" + card("logo.png") + "'";
    for (const char *fps : {"60", "25"}) {
        ASSERT_EQ(
            render("'" + song + "' -o video.mkv --video-codec ffv1 --fps " + fps + all).status, 0);
        for (const double at : {1.2, 2.0, 3.8}) {  // frames at both rates
            SCOPED_TRACE(std::string(fps) + " fps at " + std::to_string(at));
            const auto still = render("'" + song + "' -o still.png --fps " + fps + " --at " +
                                      std::to_string(at) + all);
            ASSERT_EQ(still.status, 0) << still.err;
            const std::string picture = decodePicture(path("still.png"));
            const std::string frame = frameAt(path("video.mkv"), at);
            ASSERT_EQ(frame.size(), picture.size());
            size_t differing = 0;
            for (size_t i = 0; i < frame.size(); i += 4)
                differing += frame.compare(i, 3, picture, i, 3) != 0;
            EXPECT_EQ(differing, 0u);
        }
    }
}

// Without overlays no filter runs: the frames are those of before they
// existed, to the bit.
TEST_F(Overlays, WithoutThemEveryFrameIsAsBefore) {
    const auto result =
        runProcess(quivelle +
                   " render -o - --format framemd5 --size 160x90 --pixel-scale 1 --duration 2 "
                   "--quiet | grep '^0,' | md5sum");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, 32), "3cde4c6aa2479262df02a3f91c96466b");
}

// A cover or a logo is the one file named, whatever its name or extension
// says: a playlist or a list of files named as a picture is refused and
// nothing it names is read; a name with a % or a protocol's colon is a
// file's name.
TEST_F(Overlays, APictureIsOnlyItsOwnFile) {
    const std::string song = makeAudio("song.wav", "sine=frequency=330:duration=1");
    fs::create_directory(path("Private"));
    card("Private/secret.png");
    const struct {
        std::string name, text;
    } lists[] = {
        {"hls.png", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n" +
                        path("Private/secret.png") + "\n#EXT-X-ENDLIST\n"},
        {"playlist.m3u8",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nPrivate/secret.png\n"
         "#EXT-X-ENDLIST\n"},
        {"concat.jpg", "ffconcat version 1.0\nfile 'Private/secret.png'\n"},
        {"address.png", "ffconcat version 1.0\nfile 'http://127.0.0.1:9/secret.png'\n"},
    };
    for (const auto &list : lists)
        for (const char *option : {"--cover", "--logo"}) {
            SCOPED_TRACE(list.name + " " + option);
            std::ofstream(path(list.name)) << list.text;
            const auto result =
                render("'" + song + "' " + option + " '" + list.name + "' -o out.mkv --size 64x36");
            expectFailureStatus(result);
            EXPECT_TRUE(result.err.starts_with("quivelle: " + list.name + ": ")) << result.err;
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            EXPECT_FALSE(fs::exists(path("out.mkv")));
        }
    // A blue "%d.png" beside a red "1.png", and a blue file named "pipe:0":
    // each draws itself.
    const auto solid = [&](const std::string &name, const char *colour) {
        ASSERT_EQ(runProcess("ffmpeg -v error -y -f lavfi -i color=" + std::string(colour) +
                             ":s=40x40 -frames:v 1 -f image2 -update 1 " + shellQuoted(path(name)))
                      .status,
                  0);
    };
    solid("%d.png", "blue");
    solid("1.png", "red");
    solid("pipe:0", "blue");
    for (const char *name : {"%d.png", "pipe:0", "./pipe:0"}) {
        SCOPED_TRACE(name);
        const auto result =
            render("'" + song + "' --cover '" + name + "' --at 0.5 -o still.png -y --size 200x100");
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string picture = decodePicture(path("still.png"));
        // The cover, 30 px high, from 4 px in: blue, B G R A.
        const auto blue = static_cast<unsigned char>(picture[(10 * 200 + 10) * 4]);
        const auto red = static_cast<unsigned char>(picture[(10 * 200 + 10) * 4 + 2]);
        EXPECT_GE(blue, 0xF0);
        EXPECT_LE(red, 0x10);
    }
}

// A picture of extreme shape is fitted within the picture, at the memory of
// what is drawn; one larger than a cover may be is refused by its size,
// before it is decoded; a song's cover is what its bytes are, whatever its
// tag calls it.
TEST_F(Overlays, APictureCostsWhatIsDrawn) {
    const std::string song = makeAudio("song.wav", "sine=frequency=330:duration=1");
    const auto picture = [&](const std::string &name, const std::string &size) {
        ASSERT_EQ(runProcess("tr '\\0' '\\377' < /dev/zero | ffmpeg -v error -y -f rawvideo "
                             "-pix_fmt gray -s " +
                             size + " -i - -frames:v 1 '" + path(name) + "'")
                      .status,
                  0);
    };
    picture("wide.png", "7000x1");
    picture("tall.png", "1x7000");
    // A PNG whose header says 16000x16000: the size alone must refuse it.
    {
        std::string huge = readFile(path("wide.png"));
        for (const int at : {16, 20})
            for (int shift = 24, i = 0; shift >= 0; shift -= 8, i++)
                huge[static_cast<size_t>(at + i)] = static_cast<char>(16000 >> shift & 255);
        const uint32_t crc = crcOf(huge.data() + 12, 17);
        for (int shift = 24, i = 0; shift >= 0; shift -= 8, i++)
            huge[static_cast<size_t>(29 + i)] = static_cast<char>(crc >> shift & 255);
        std::ofstream(path("huge.png"), std::ios::binary) << huge;
    }
    const auto peak = [&](const std::string &arguments) {
        return peakKilobytes("cd '" + folder.string() + "' && " + quivelle + " render --quiet '" +
                             song + "' -y --at 0.5 " + arguments);
    };
    const long plain = peak("-o plain.png --size 1920x1080");
    const long fitted =
        peak("-o fitted.png --size 1920x1080 --cover wide.png --logo tall.png --cover-size 1");
    EXPECT_LT(fitted, plain + 64 * 1024);
    // The wide cover's one row is white across the picture, within its
    // margins, the rest as before.
    const std::string with = decodePicture(path("fitted.png")),
                      without = decodePicture(path("plain.png"));
    size_t changedRows = 0;
    for (int y = 0; y < 1080; y++)
        changedRows += with.compare(static_cast<size_t>(y) * 1920 * 4 + 200 * 4, 1000 * 4, without,
                                    static_cast<size_t>(y) * 1920 * 4 + 200 * 4, 1000 * 4) != 0;
    EXPECT_GE(changedRows, 1u);
    EXPECT_LE(changedRows, 2u);
    const auto huge = render("'" + song + "' --logo huge.png -o out.mp4");
    expectFailureStatus(huge);
    EXPECT_NE(huge.err.find("huge.png: the picture is 16000x16000 larger than"), std::string::npos)
        << huge.err;
    EXPECT_FALSE(fs::exists(path("out.mp4")));
}

TEST_F(Overlays, WhatCannotBeDrawnIsOneLineAndNoFile) {
    const std::string song = taggedSong("bare.wav", "");
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"'" + song + "' --cover", song + " has no cover picture: give one with --cover FILE"},
        {"'" + song + "' --logo missing.png", "missing.png: no such file"},
        {"'" + song + "' --cover '" + song + "'", "holds no picture"},
        {"'" + song + "' --title --title-position middle", "--title-position middle: expected"},
        {"- --progress-bar < '" + song + "'", "does not say how long it is; give --duration"},
        // An optional value never takes the song's place.
        {"--cover '" + song + "'",
         "--cover " + song + ": no song is given, so " + song + " would be taken as the cover"},
        {"--title '" + song + "'", "--title " + song + ": no song is given"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments);
        const auto result = render(c.arguments + " -o out.mp4");
        expectFailureStatus(result);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(path("out.mp4")));
    }
}

}  // namespace
