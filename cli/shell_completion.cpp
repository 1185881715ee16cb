/*
 * Turns the program's CLI11 description into a completion script for one shell. commandsOf and
 * flagsOf copy the parser's commands and options into plain records. bash, zsh and fish each build
 * their script from those records as one string, and completionScript picks the builder by the
 * shell's name. Nothing is kept between calls, so a new option reaches the three scripts through
 * the parser alone. Descriptions are put between single quotes as they are, which is why they must
 * have passed through summaryOf first.
 */
#include "cli/shell_completion.h"

#include <vector>

namespace {

// Names keep their dashes, since fish tells short from long by them, and short ones come first, as
// flagsOf adds them; zshOption needs at least one.
struct Flag {
    std::vector<std::string> names;  // "-o", "--output"
    std::string summary;             // the help's first clause, for zsh and fish
    bool takesValue;
    bool file;  // the value is a file name
};

struct Command {
    std::string name, summary;
    std::vector<Flag> flags;
};

// A description's first clause, without the characters zsh's and fish's
// quoting would need escaped.
std::string summaryOf(const std::string &description) {
    // Without a stop character find_first_of gives npos and the whole description is taken; "Where
    // to write: a file" gives "Where to write".
    std::string summary = description.substr(0, description.find_first_of(".;:(\n"));
    std::string kept;
    // Going byte by byte does not harm UTF-8 text: the characters looked for are ASCII, which
    // never occurs inside a longer sequence.
    for (char c : summary) {
        if (c == '\'')
            kept += "\u2019";  // "renderFrame's", in quotes of any shell
        else if (c != '[' && c != ']' && c != '"' && c != '\\' && c != '$' && c != '`')
            kept += c;
    }
    // For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is empty.
    return kept.substr(0, kept.find_last_not_of(' ') + 1);
}

std::vector<Flag> flagsOf(const CLI::App &app) {
    std::vector<Flag> flags;
    for (const CLI::Option *option : app.get_options()) {
        // An option that has a positional name is left out, dashed names included; bare words are
        // answered with file names by the scripts instead.
        if (option->get_positional()) continue;
        Flag flag;
        for (const std::string &name : option->get_snames())
            flag.names.push_back("-" + name);
        for (const std::string &name : option->get_lnames())
            flag.names.push_back("--" + name);
        flag.summary = summaryOf(option->get_description());
        // A plain flag has type size 0. An option whose value may be left out has an expected
        // minimum of 0 and counts as taking none, since the word after it need not be its value.
        flag.takesValue = option->get_type_size_max() > 0 && option->get_expected_min() > 0;
        // Depends on the exact type_name given where the option is added, as addTraceCommand does
        // for --levels; with another type name the value is completed as something other than a
        // file.
        flag.file = option->get_type_name() == "FILE";
        flags.push_back(flag);
    }
    return flags;
}

std::vector<Command> commandsOf(const CLI::App &app) {
    std::vector<Command> commands;
    // The filter that accepts everything matters: without one, CLI11 returns just the subcommands
    // met while parsing, not those defined.
    for (const CLI::App *command : app.get_subcommands([](const CLI::App *) { return true; }))
        commands.push_back(
            {command->get_name(), summaryOf(command->get_description()), flagsOf(*command)});
    return commands;
}

std::string joined(const std::vector<std::string> &words, const char *between = " ") {
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : between) + word;
    return text;
}

// Every flag's names, or with `valued` those of the flags whose value is a
// file name (`file`) or not.
std::vector<std::string> namesOf(const std::vector<Flag> &flags, bool valued, bool file) {
    // `file` counts only with `valued`. Given -o,--output for a file and --fps for a number,
    // (false, false) lists all three names, (true, true) gives -o and --output, and (true, false)
    // gives --fps.
    std::vector<std::string> names;
    for (const Flag &flag : flags)
        if (!valued || (flag.takesValue && flag.file == file))
            names.insert(names.end(), flag.names.begin(), flag.names.end());
    return names;
}

// The script looks for a command among the words between the program's name and the one being
// typed, which is left out so that a command still under the cursor is itself completed. Without a
// command it offers commands and the program's own options.
std::string bash(const CLI::App &app) {
    const std::vector<Command> commands = commandsOf(app);
    std::vector<std::string> names;
    for (const Command &command : commands)
        names.push_back(command.name);
    // One case arm per command sets the three lists the rest of the function reads. They are
    // joined by spaces because the script looks for " $prev " with a space on either side, so that
    // --out would not match inside --output.
    std::string cases;
    for (const Command &command : commands)
        cases += "        " + command.name + ") options=\"" +
                 joined(namesOf(command.flags, false, false)) + "\" files=\"" +
                 joined(namesOf(command.flags, true, true)) + "\" values=\"" +
                 joined(namesOf(command.flags, true, false)) + "\" ;;\n";
    // The order of the tests decides: a previous option with a non-file value ends with no offers,
    // before the next test could offer files for a word without a dash. Options come last, for a
    // word that starts with one.
    return "# bash completion for quivelle, made from its own options\n"
           "_quivelle() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command= options= files= values= word\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        case $word in " +
           joined(names, "|") +
           ") command=$word; break ;; esac\n"
           "    done\n"
           "    case $command in\n" +
           cases + "        *) COMPREPLY=($(compgen -W \"" + joined(names) + " " +
           joined(namesOf(flagsOf(app), false, false)) +
           "\" -- \"$cur\")); return ;;\n"
           "    esac\n"
           "    if [[ \" $values \" == *\" $prev \"* ]]; then COMPREPLY=(); return; fi\n"
           "    if [[ \" $files \" == *\" $prev \"* || $cur != -* ]]; then\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\")); return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -o bashdefault -F _quivelle quivelle\n";
}

// One option as zsh's _arguments takes it:
// "{-o,--output}'[Where to write]:file:_files'".
std::string zshOption(const Flag &flag) {
    // The braces stay outside the quotes so that zsh expands them into two specifications, one per
    // name, with the same text. Names after the second are not used.
    std::string names =
        flag.names.size() == 1 ? flag.names[0] : "{" + flag.names[0] + "," + flag.names[1] + "}";
    std::string option = names + "'[" + flag.summary + "]";
    // A blank action after ":value:" tells _arguments that a value follows but that there is
    // nothing to offer for it.
    if (flag.takesValue) option += flag.file ? ":file:_files" : ":value: ";
    return option + "'";
}

std::string zsh(const CLI::App &app) {
    const std::vector<Command> commands = commandsOf(app);
    std::string described, cases;
    for (const Command &command : commands) {
        // _describe splits each entry at the colon between name and description; summaryOf has cut
        // the summary before any colon of its own.
        described += "        '" + command.name + ":" + command.summary + "'\n";
        // Each argument brings its own backslash and line break in front, so the last line of the
        // call has none left dangling.
        cases += "        " + command.name + ")\n            _arguments";
        for (const Flag &flag : command.flags)
            cases += " \\\n                " + zshOption(flag);
        cases += " \\\n                '*:file:_files' ;;\n";
    }
    std::string top;
    for (const Flag &flag : flagsOf(app))
        top += " \\\n        " + zshOption(flag);
    // Word 2 is where the command goes, so commands and the program's own options are offered
    // there. Further on, the program's name is shifted off and CURRENT lowered to match, so that
    // _arguments sees the command as word 1 and its options after it.
    return "#compdef quivelle\n"
           "# zsh completion for quivelle, made from its own options\n"
           "_quivelle() {\n"
           "    local -a commands\n"
           "    commands=(\n" +
           described +
           "    )\n"
           "    if (( CURRENT == 2 )); then\n"
           "        _describe command commands\n"
           "        _arguments" +
           top +
           "\n        return\n"
           "    fi\n"
           "    shift words; (( CURRENT-- ))\n"
           "    case $words[1] in\n" +
           cases +
           "    esac\n"
           "}\n"
           "_quivelle \"$@\"\n";
}

std::string fish(const CLI::App &app) {
    std::string script = "# fish completion for quivelle, made from its own options\n";
    const std::vector<Command> commands = commandsOf(app);
    std::vector<std::string> names;
    for (const Command &command : commands)
        names.push_back(command.name);
    for (const Command &command : commands)
        script += "complete -c quivelle -f -n __fish_use_subcommand -a " + command.name + " -d '" +
                  command.summary + "'\n";
    // The "--" test must look at both dashes, as short names start with one too: "--output"
    // becomes "-l output" and "-o" becomes "-s o". "-r -F" asks for a value and offers files, "-x"
    // asks for one and offers none.
    const auto line = [](const std::string &condition, const Flag &flag) {
        std::string text = "complete -c quivelle -n '" + condition + "'";
        for (const std::string &name : flag.names)
            text += name.rfind("--", 0) == 0 ? " -l " + name.substr(2) : " -s " + name.substr(1);
        if (flag.takesValue) text += flag.file ? " -r -F" : " -x";
        return text + " -d '" + flag.summary + "'\n";
    };
    // The program's own options are offered until a command has been typed; each command's
    // options, below, once that command is on the line.
    for (const Flag &flag : flagsOf(app))
        script += line("__fish_use_subcommand", flag);
    for (const Command &command : commands)
        for (const Flag &flag : command.flags)
            script += line("__fish_seen_subcommand_from " + command.name, flag);
    return script;
}

}  // namespace

// The shell's name is compared exactly, so "Bash" counts as unknown.
std::string completionScript(const CLI::App &app, const std::string &shell) {
    if (shell == "bash") return bash(app);
    if (shell == "zsh") return zsh(app);
    if (shell == "fish") return fish(app);
    return "";
}
