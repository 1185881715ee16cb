// Shell completion scripts for bash, zsh and fish, made from the program's
// own command line (describeProgram), so that they offer exactly its
// commands and each command's options: completionScript(app, "bash")
// gives the script, for the folder each shell looks in:
//   bash  share/bash-completion/completions/quivelle
//   zsh   share/zsh/vendor-completions/_quivelle
//   fish  share/fish/vendor_completions.d/quivelle.fish
// After an option that takes a value, a file name is offered unless the
// value is a number; where a command takes a song, file names too.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

// Empty for a shell it does not know.
std::string completionScript(const CLI::App &app, const std::string &shell);
