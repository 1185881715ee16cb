// quivelle: the host program for the QuivelleVis.svp visualization module.
#include <cstdio>
#include <exception>

#include "player/commands.h"
#include "player/failure.h"
#include "player/platform.h"

int main(int argc, char **argv) {
    useBinaryStandardStreams();
    CLI::App app{
        "quivelle: drive the QuivelleVis.svp music visualization module.\n"
        "Exit status: 0 on success, 1 on any error.",
        "quivelle"};
    app.set_version_flag("--version", "quivelle " QUIVELLE_VERSION);
    app.require_subcommand(1);
    addTraceCommand(app);
    addInfoCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        // CLI11 also throws for --help and --version, with code 0; exit prints the text, and every
        // other code becomes 1. ParseError is itself a std::exception, so this handler must come
        // first.
        return app.exit(error) == 0 ? 0 : 1;
    } catch (const std::exception &error) {
        // Output already buffered goes out ahead of the error message.
        std::fflush(stdout);
        std::fprintf(stderr, "quivelle: %s\n", error.what());
        return 1;
    }
    return 0;
}
