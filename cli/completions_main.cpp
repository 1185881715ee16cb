// quivelle_completions SHELL: prints quivelle's completion script for bash,
// zsh or fish (shell_completion.h); run by the build to make the scripts
// the install puts where each shell looks.
#include <cstdio>

#include "cli/program.h"
#include "cli/shell_completion.h"

int main(int argc, char **argv) {
    // Never parsed: the commands' callbacks, which read the command line,
    // never run.
    const std::vector<std::string> noArguments;
    CLI::App app;
    describeProgram(app, noArguments);
    const std::string script = argc == 2 ? completionScript(app, argv[1]) : "";
    if (script.empty()) {
        std::fprintf(stderr, "usage: quivelle_completions bash|zsh|fish\n");
        return 2;
    }
    std::fputs(script.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
