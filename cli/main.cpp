// quivelle: the host program for the QuivelleVis.svp visualization module.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#if QUIVELLE_MEDIA
extern "C" {
#include <libavutil/log.h>
}
#endif

#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/program.h"
#include "cli/terminal_text.h"
#include "cli/usage_failure.h"
#include "engine/failure.h"
#include "engine/platform.h"

namespace {

// "quivelle: MESSAGE (see quivelle COMMAND --help)": a usage error, which
// points at the help of the command it was in.
int usageError(const std::string &message, const CLI::App &command) {
    const std::string help = command.get_parent() ? "quivelle " + command.get_name() + " --help"
                                                  : std::string("quivelle --help");
    std::string said = message;
    for (char &c : said)
        if (c == '\n') c = ' ';
    std::fprintf(stderr, "quivelle: %s (see %s)\n", printable(said).c_str(), help.c_str());
    return 2;
}

// The command being parsed when parsing stopped: the one named, else the
// program.
const CLI::App &parsedCommand(const CLI::App &app) {
    const auto named = app.get_subcommands();
    return named.empty() ? app : *named.front();
}

}  // namespace

int main(int argc, char **argv) {
    useBinaryStandardStreams();
    const std::vector<std::string> arguments(argv, argv + argc);
    CLI::App app;
    describeProgram(app, arguments);
#if QUIVELLE_MEDIA
    av_log_set_level(AV_LOG_QUIET);  // failures are reported once, by us
#endif
    // An unknown command or option, named as such rather than as a missing
    // command.
    if (argc > 1) {
        const std::string first = argv[1];
        const auto named = [&](const CLI::App *command) { return command->get_name() == first; };
        if (first[0] != '-' && app.get_subcommands(named).empty())
            return usageError(first + ": no such command; expected " + commandList(app), app);
        if (first[0] == '-' && first != "--help" && first != "-h" && first != "--version" &&
            first.rfind("--version=", 0) != 0)
            return usageError(first + ": no such option before the command", app);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForVersion &error) {
        std::printf("%s", error.what());
        return 0;
    } catch (const CLI::Success &help) {
        return app.exit(help);
    } catch (const CLI::ParseError &error) {
        const CLI::App &command = parsedCommand(app);
        return usageError(usageMessage(error, command), command);
    } catch (const UsageFailure &error) {
        std::fflush(stdout);
        return usageError(error.what(), parsedCommand(app));
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "quivelle: out of memory\n");
        return 1;
    } catch (const std::exception &error) {
        std::fflush(stdout);
        warn(error.what());
#if QUIVELLE_MEDIA
        if (interrupted()) endByCaughtSignal();
#endif
        return 1;
    }
#if QUIVELLE_MEDIA
    if (interrupted()) {
        std::fflush(stdout);
        endByCaughtSignal();
    }
#endif
    // What a command prints is its result: one that cannot be written
    // (a full disk, a closed standard output) is a failure.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quivelle: cannot write to standard output (%s)\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}
