// --for: the shapes the video sites publish as their upload
// recommendations. Every preset takes H.264 High in 4:2:0 at CRF 18 with a
// closed GOP of half the frame rate, BT.709, AAC-LC stereo at 48 kHz and
// the index at the front (faststart); each sets its own size, frame rate
// and audio bit rate, and says how long a video the site takes.
#pragma once

#include <string>

struct SitePreset {
    const char *name;
    const char *size;
    const char *fps;
    const char *audioBitrate;
    int longestSeconds;  // the site's limit on a video's length; 0: none that matters
    const char *site;    // what the preset is for, for --help
};

// The preset of that name; throws Failure listing them for any other.
const SitePreset &sitePreset(const std::string &name);

// The presets and what each sets, one line each, for --help.
std::string sitePresetsHelp();

// The H.264 profile and the audio rate every preset takes.
constexpr const char *sitePresetProfile = "high";
constexpr const char *sitePresetCrf = "18";
constexpr int sitePresetSampleRate = 48000;
