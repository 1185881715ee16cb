/*
 * Builds the text in order: program version, licence, FFmpeg's libraries where the build has media
 * support, and last the module line. Finding out about the module means really loading it.
 */
#include "cli/version_text.h"

#if QUIVELLE_MEDIA
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}
#endif

#include <exception>

#include "engine/module_loader.h"

namespace {

#if QUIVELLE_MEDIA
// FFmpeg packs a version into one integer, with minor and micro in the low two bytes: 0x3D1364
// reads as 61.19.100.
std::string libraryVersion(const char *name, unsigned version) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}
#endif

// A module that fails to load becomes the text of this line, so the rest of the version text is
// still printed.
std::string moduleLine() {
    const auto path = defaultModulePath();
    try {
        const LoadedModule module(path);
        // Read while `module` is alive; the descriptor may leave it null.
        const char *name = module.descriptor->displayName;
        return "Module: " + path.string() + " (" + (name ? name : "no name") + ")\n";
    } catch (const std::exception &error) {
        return "Module: " + std::string(error.what()) + "\n";
    }
}

}  // namespace

std::string versionText() {
    std::string text = "quivelle " QUIVELLE_VERSION "\n";
#if QUIVELLE_MEDIA
    text +=
        "Licence: Quivelle's sources are MIT; this program links FFmpeg, and as built with an "
        "FFmpeg that has GPL parts (as Debian's has) it is distributed under the GNU GPL, "
        "version 2 or later.\n";
    text += "FFmpeg: " + std::string(av_version_info()) + " (" +
            libraryVersion("libavformat", avformat_version()) + ", " +
            libraryVersion("libavcodec", avcodec_version()) + ", " +
            libraryVersion("libavutil", avutil_version()) + ")\n";
#else
    text += "Licence: MIT.\n";
#endif
    return text + moduleLine();
}
