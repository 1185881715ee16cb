// What the tests of quivelle render share: a folder of the test's own to
// render in, inputs made by the real ffmpeg, and the output read back by the
// real ffprobe and ffmpeg.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test/measured.h"
#include "test/run_process.h"
#include "test/temp_folder.h"

namespace fs = std::filesystem;

const std::string quivelle = "'" QUIVELLE_EXECUTABLE "'";

// quivelle's failures: a usage error (which points at its command's
// --help) exits 2, a failure of the work 1.
inline void expectFailureStatus(const ProcessResult &result) {
    const bool usage = result.err.find(" --help)\n") != std::string::npos;
    EXPECT_EQ(result.status, usage ? 2 : 1) << result.err;
}

class Render : public testing::Test {
  protected:
    std::string path(const std::string &name) const { return (folder / name).string(); }

    ProcessResult render(const std::string &arguments) const {
        return runProcess("cd '" + folder.string() + "' && " + quivelle + " render --quiet " +
                          arguments);
    }

    // An input made by the real ffmpeg from a lavfi source.
    std::string makeAudio(const std::string &name, const std::string &source,
                          const std::string &options = "") const {
        const auto result = runProcess("ffmpeg -v error -y -f lavfi -i '" + source + "' " +
                                       options + " '" + path(name) + "'");
        EXPECT_EQ(result.status, 0) << result.err;
        return path(name);
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp{"render"};
    const fs::path folder = temp.path();
};

// ffprobe's view of each stream: codec_type -> its fields.
inline std::map<std::string, std::map<std::string, std::string>> probe(const std::string &file) {
    const auto result = runProcess(
        "ffprobe -v error -count_frames -show_entries "
        "stream=codec_type,codec_name,width,height,pix_fmt,sample_rate,channels,nb_read_frames,"
        "duration "
        "-of compact=p=0 '" +
        file + "'");
    EXPECT_EQ(result.status, 0) << result.err;
    std::map<std::string, std::map<std::string, std::string>> streams;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream parts(line);
        for (std::string part; std::getline(parts, part, '|');) {
            const size_t equals = part.find('=');
            if (equals != std::string::npos)
                fields[part.substr(0, equals)] = part.substr(equals + 1);
        }
        streams[fields["codec_type"]] = fields;
    }
    return streams;
}

// A picture decoded by ffmpeg into B, G, R, A bytes.
inline std::string decodePicture(const std::string &file) {
    return decodedPixels(file, "bgra");
}

inline std::string readFile(const std::string &file) {
    std::ostringstream bytes;
    bytes << std::ifstream(file, std::ios::binary).rdbuf();
    return bytes.str();
}

// Samples ffmpeg decodes from a file's audio, at 48 kHz (its first channel,
// which any number of channels has).
inline size_t decodedSamples(const std::string &file) {
    const auto result = runProcess("ffmpeg -v error -i '" + file +
                                   "' -af 'pan=mono|c0=c0' -ar 48000 -f s16le - | wc -c");
    return std::stoul(result.out) / 2;
}
