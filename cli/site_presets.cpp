#include "cli/site_presets.h"

#include "cli/usage_failure.h"
#include "engine/failure.h"

namespace {

// As the sites publish them: YouTube's recommended upload encoding settings
// (1080p at up to 60 fps, 384 kb/s stereo; Shorts vertical, up to 3
// minutes), Instagram's Reels (1080x1920 at 30 fps, up to 3 minutes),
// square feed posts (1080x1080), TikTok (1080x1920 at 30 fps, up to 10
// minutes from the app).
constexpr SitePreset presets[] = {
    {"youtube", "1920x1080", "60", "384k", 0, "YouTube: 16:9"},
    {"shorts", "1080x1920", "60", "384k", 180, "YouTube Shorts: vertical"},
    {"instagram", "1080x1920", "30", "128k", 180, "Instagram Reels: vertical"},
    {"square", "1080x1080", "30", "128k", 0, "square feed posts (Instagram, Facebook, X)"},
    {"tiktok", "1080x1920", "30", "128k", 600, "TikTok: vertical"},
};

}  // namespace

const SitePreset &sitePreset(const std::string &name) {
    std::string names;
    for (const SitePreset &preset : presets) {
        if (name == preset.name) return preset;
        names += names.empty() ? preset.name : std::string(", ") + preset.name;
    }
    throw UsageFailure("--for " + name + ": expected one of " + names);
}

std::string sitePresetsHelp() {
    std::string help;
    for (const SitePreset &preset : presets) {
        help += std::string("\n  ") + preset.name + ": " + preset.site + ", " + preset.size +
                " at " + preset.fps + " fps, audio " + preset.audioBitrate + "b/s";
        if (preset.longestSeconds)
            help += ", up to " + std::to_string(preset.longestSeconds / 60) + " minutes";
    }
    return help;
}
