// The completion scripts the build made, in the shells themselves: what
// each offers for a partly typed command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "test/run_process.h"
#include "test/temp_folder.h"

namespace {

// The build must define this macro as the folder holding bash/quivelle, zsh/_quivelle and
// fish/quivelle.fish.
const std::string scripts = QUIVELLE_COMPLETIONS;

// What bash's completion offers for `words`, the last being the one typed.
std::string bashOffers(const std::string &folder, const std::string &words) {
    // Calls _quivelle by hand with the variables bash would set, COMP_CWORD being the index of the
    // last word. `words` goes into the array unquoted, so the shell splits it and '' stands for an
    // empty word under the cursor. Each offer is printed on a line of its own; no offers print
    // nothing.
    return runProcess("cd '" + folder + "' && bash -c " +
                      shellQuoted("source '" + scripts + "/bash/quivelle'; COMP_WORDS=(" + words +
                                  "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quivelle; "
                                  "for word in \"${COMPREPLY[@]}\"; do echo \"$word\"; done"))
        .out;
}

TEST(ShellCompletion, BashOffersCommandsOptionsAndFiles) {
    TempFolder temp{"completion"};
    const std::string folder = temp.path().string();
    // Empty, since only its name is offered.
    std::ofstream(temp.path() / "song.mp3") << "";
    // The last case has song.mp3 at hand too, and must still offer nothing, as --jobs takes a
    // number.
    const struct {
        std::string words, offered;
    } cases[] = {
        {"quivelle re", "render\n"},           {"quivelle --v", "--version\n"},
        {"quivelle render --fp", "--fps\n"},   {"quivelle render --video-b", "--video-bitrate\n"},
        {"quivelle trace --le", "--levels\n"}, {"quivelle render -o so", "song.mp3\n"},
        {"quivelle play so", "song.mp3\n"},    {"quivelle render --jobs ''", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bashOffers(folder, c.words), c.offered) << c.words;
}

TEST(ShellCompletion, FishAndZshTakeTheirScripts) {
    // A HOME of the test's own and --no-config keep the user's fish settings out; complete -C
    // prints what fish would offer for the line given.
    const auto fish =
        runProcess("HOME=" + testing::TempDir() + " fish --no-config -c " +
                   shellQuoted("source '" + scripts +
                               "/fish/quivelle.fish'; complete -C 'quivelle render --vid'"));
    EXPECT_EQ(fish.status, 0) << fish.err;
    EXPECT_NE(fish.out.find("--video-codec"), std::string::npos) << fish.out;
    EXPECT_NE(fish.out.find("--video-bitrate"), std::string::npos) << fish.out;
    const auto commands = runProcess(
        "HOME=" + testing::TempDir() + " fish --no-config -c " +
        shellQuoted("source '" + scripts + "/fish/quivelle.fish'; complete -C 'quivelle '"));
    // fish puts a tab between an offer and its description, so the tab shows that the offer ends
    // where the command's name does.
    for (const std::string command : {"trace", "info", "render", "play"})
        EXPECT_NE(commands.out.find(command + "\t"), std::string::npos) << commands.out;
    // With -n zsh parses the script without running it, so this checks its syntax, not its offers.
    const auto zsh = runProcess("zsh -n '" + scripts + "/zsh/_quivelle'");
    EXPECT_EQ(zsh.status, 0) << zsh.err;
}

}  // namespace
