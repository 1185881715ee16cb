/*
 * Builds the command tree in one pass: settings for the whole program first, then each command,
 * with render and play only where QUIVELLE_MEDIA is set.
 */
#include "cli/program.h"

#include "cli/commands.h"
#include "cli/help_text.h"
#include "cli/version_text.h"

void describeProgram(CLI::App &app, const std::vector<std::string> &arguments) {
    app.name("quivelle");
    app.description(
        "quivelle: drive the QuivelleVis.svp music visualization module.\n"
        "Exit status: 0 on success, 1 when the work fails, 2 for a usage error, 128 + the "
        "signal when interrupted.");
    app.formatter(std::make_shared<HelpFormatter>());
    // The throw ends the parse before the required command is checked, so --version works alone.
    app.add_flag_callback(
        "--version", [] { throw CLI::CallForVersion(versionText(), 0); },
        "Print the version, the licence and the versions of FFmpeg and the module, and exit");
    app.require_subcommand(1);
    // As in FFmpeg, an option given twice takes its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // A subcommand copies the formatter and option defaults when it is created, so both must be
    // set above.
    addTraceCommand(app);
    addInfoCommand(app);
#if QUIVELLE_MEDIA
    addRenderCommand(app, arguments);
    addPlayCommand(app);
#else
    (void)arguments;
#endif
}
