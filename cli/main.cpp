// quivelle: the host program for the QuivelleVis.svp visualization module.
#include <cstdio>
#include <exception>

#if QUIVELLE_MEDIA
extern "C" {
#include <libavutil/log.h>
}
#endif

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "engine/failure.h"
#include "engine/platform.h"

int main(int argc, char **argv) {
    useBinaryStandardStreams();
    CLI::App app{
        "quivelle: drive the QuivelleVis.svp music visualization module.\n"
        "Exit status: 0 on success, 1 on any error, 128 + the signal when interrupted.",
        "quivelle"};
    app.set_version_flag("--version", "quivelle " QUIVELLE_VERSION);
    app.require_subcommand(1);
    addTraceCommand(app);
    addInfoCommand(app);
#if QUIVELLE_MEDIA
    av_log_set_level(AV_LOG_QUIET);  // failures are reported once, by us
    addRenderCommand(app);
    addPlayCommand(app);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return app.exit(error) == 0 ? 0 : 1;
    } catch (const std::exception &error) {
        std::fflush(stdout);
        std::fprintf(stderr, "quivelle: %s\n", error.what());
#if QUIVELLE_MEDIA
        if (interrupted()) return interruptedExitStatus();
#endif
        return 1;
    }
#if QUIVELLE_MEDIA
    if (interrupted()) return interruptedExitStatus();
#endif
    return 0;
}
