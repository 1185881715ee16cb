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

#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/terminal_text.h"
#include "engine/failure.h"
#include "engine/platform.h"

namespace {

// The commands this build has (the Windows one has no render or play), as
// "trace, info, render or play".
std::string commandList(const CLI::App &app) {
    const auto commands = app.get_subcommands([](const CLI::App *) { return true; });
    std::string list;
    for (size_t i = 0; i < commands.size(); i++)
        list += (i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ") + commands[i]->get_name();
    return list;
}

// Every failure is one line starting "quivelle:", parse errors too.
std::string oneLineFailure(const CLI::App *app, const CLI::Error &error) {
    std::string said = error.get_name() == "RequiredError" &&
                               std::string(error.what()) == "A subcommand is required"
                           ? "expected a command: " + commandList(*app)
                           : error.what();
    for (char &c : said)
        if (c == '\n') c = ' ';
    return "quivelle: " + printable(said) + " (see quivelle --help)\n";
}

}  // namespace

int main(int argc, char **argv) {
    useBinaryStandardStreams();
    const std::vector<std::string> arguments(argv, argv + argc);
    CLI::App app{
        "quivelle: drive the QuivelleVis.svp music visualization module.\n"
        "Exit status: 0 on success, 1 on any error, 128 + the signal when interrupted.",
        "quivelle"};
    app.set_version_flag("--version", "quivelle " QUIVELLE_VERSION);
    app.require_subcommand(1);
    // As in FFmpeg, an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.failure_message(oneLineFailure);
    addTraceCommand(app);
    addInfoCommand(app);
#if QUIVELLE_MEDIA
    av_log_set_level(AV_LOG_QUIET);  // failures are reported once, by us
    addRenderCommand(app, arguments);
    addPlayCommand(app);
#endif
    // An unknown command, named as such rather than as a missing one.
    const auto named = [&](const CLI::App *command) { return command->get_name() == argv[1]; };
    if (argc > 1 && argv[1][0] != '-' && app.get_subcommands(named).empty()) {
        std::fprintf(stderr, "quivelle: %s: no such command; expected %s (see quivelle --help)\n",
                     printable(argv[1]).c_str(), commandList(app).c_str());
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &error) {
        return app.exit(error) == 0 ? 0 : 1;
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
