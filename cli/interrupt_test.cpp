// How quivelle ends when it is asked to stop, as shells and terminals see
// it: a signal ignored when it started (nohup) stays ignored; Ctrl-C ends
// it by that very signal, so that the shell's loop stops too, with nothing
// half written left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cli/render_test_fixture.h"

extern char **environ;

namespace {

// Whether the render has begun writing: its partial file is there.
bool writing(const fs::path &folder) {
    for (const auto &entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".quivelle-partial-")) return true;
    return false;
}

// Starts `command` in sh as a terminal starts a job: in a process group of
// its own, with the signals a terminal leaves at their defaults.
pid_t startJob(const std::string &command) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::string shell = "sh", dashC = "-c", text = command;
    char *argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawnp(&pid, "sh", nullptr, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// Waits, a little at a time, until `ready` holds, or for the job to end
// before it does.
void waitUntil(pid_t job, const std::function<bool()> &ready) {
    for (int tries = 0; tries < 3000 && !ready(); tries++) {
        if (waitpid(job, nullptr, WNOHANG) == job) FAIL() << "the job ended before it was ready";
        usleep(10000);
    }
    ASSERT_TRUE(ready());
}

// Until the render has begun writing its partial file.
void waitUntilWriting(const fs::path &folder, pid_t job) {
    waitUntil(job, [&] { return writing(folder); });
}

// Ctrl-C, sent to the job's whole process group as a terminal sends it,
// ends quivelle by SIGINT: bash's loop sees it and stops, and neither the
// render's output nor its partial file is left.
TEST_F(Render, CtrlCStopsTheShellsLoopToo) {
    makeAudio("a.wav", "sine=duration=20");
    const pid_t job = startJob(
        "cd '" + folder.string() + "' && exec bash -c 'for song in a.wav a.wav; do " + quivelle +
        " render --quiet \"$song\" -o out.mkv --size 32x18 -y 2>/dev/null; echo next; done'");
    waitUntilWriting(folder, job);
    kill(-job, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(job, &status, 0), job);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(files(), std::vector<std::string>{"a.wav"});
}

// Each signal that asks the program to stop removes what was half written
// and ends it by that signal (the shell shows 128 + its number): while the
// frames are drawn, and while the song is still awaited from a FIFO.
TEST_F(Render, EverySignalCleansUpAndEndsByItself) {
    std::ofstream(path("out.mp4")) << "precious";
    ASSERT_EQ(mkfifo(path("waiting").c_str(), 0600), 0);
    const struct {
        int number;
        bool waiting;
    } signals[] = {{SIGINT, false},  {SIGTERM, false}, {SIGHUP, false},
                   {SIGPIPE, false}, {SIGUSR1, false}, {SIGQUIT, false},
                   {SIGALRM, false}, {SIGTERM, true},  {SIGINT, true}};
    for (const auto &s : signals) {
        SCOPED_TRACE(std::string(strsignal(s.number)) +
                     (s.waiting ? " while waiting for the song" : ""));
        const pid_t job =
            startJob("cd '" + folder.string() + "' && exec " + quivelle + " render --quiet " +
                     (s.waiting ? "waiting " : "") + "-o out.mp4 --force --size 640x360 2>said");
        // Once the render has started writing its temporary file, or is
        // waiting for a writer to open the FIFO.
        if (s.waiting)
            sleep(1);
        else
            waitUntilWriting(folder, job);
        kill(job, s.number);
        int status = 0;
        ASSERT_EQ(waitpid(job, &status, 0), job);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == s.number) << status;
        EXPECT_NE(readFile(path("said")).find("interrupted"), std::string::npos);
        EXPECT_EQ(readFile(path("out.mp4")), "precious");
        EXPECT_EQ(files(), (std::vector<std::string>{"out.mp4", "said", "waiting"}));
    }
}

// Stopped while it writes to standard output, the render says that what it
// wrote there stays: a pipe cannot be taken back.
TEST_F(Render, AnInterruptedStreamSaysWhatStays) {
    const pid_t job = startJob("cd '" + folder.string() + "' && exec " + quivelle +
                               " render --quiet -o - --format matroska --size 32x18 >out.mkv "
                               "2>said");
    waitUntil(job, [&] { return fs::exists(path("out.mkv")) && !fs::is_empty(path("out.mkv")); });
    kill(job, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(job, &status, 0), job);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(readFile(path("said")),
              "quivelle: interrupted; what went into standard output as the render went stays "
              "there\n");
}

// A closed terminal does not stop a render started under nohup, which
// ends as it would have.
TEST_F(Render, AnIgnoredSignalStaysIgnored) {
    makeAudio("a.wav", "sine=duration=3");
    const pid_t job = startJob("cd '" + folder.string() + "' && exec nohup " + quivelle +
                               " render --quiet a.wav -o out.mkv --size 32x18 2>/dev/null");
    waitUntilWriting(folder, job);
    kill(job, SIGHUP);
    int status = 0;
    ASSERT_EQ(waitpid(job, &status, 0), job);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(probe(path("out.mkv"))["video"]["nb_read_frames"], "180");
}

// On a terminal the progress bar is redrawn in place, and the last line
// clears what the bar left: what the terminal shows is the last line alone.
TEST_F(Render, TheLastProgressLineClearsTheBar) {
    makeAudio("a.wav", "sine=duration=8");
    // script gives the render a terminal; its output is what that terminal
    // was sent.
    const auto result = runProcess(
        "cd '" + folder.string() + "' && script -qec " +
        shellQuoted(quivelle + " render a.wav -o out.mkv --size 640x360") + " /dev/null");
    ASSERT_EQ(result.status, 0) << result.err;
    // The line as the terminal shows it: carriage returns go back to its
    // start, ESC [ K clears from the cursor on.
    std::string shown, last;
    size_t cursor = 0;
    for (size_t i = 0; i < result.out.size(); i++) {
        const char c = result.out[i];
        if (c == '\r') {
            cursor = 0;
        } else if (c == '\n') {
            if (!shown.empty()) last = shown;
            shown.clear();
            cursor = 0;
        } else if (result.out.compare(i, 3, "\x1b[K") == 0) {
            shown.resize(cursor);
            i += 2;
        } else {
            if (cursor < shown.size())
                shown[cursor] = c;
            else
                shown += c;
            cursor++;
        }
    }
    // However long the machine took: the summary and nothing of the bar.
    int minutes = 0, seconds = 0, read = -1;
    double speed = 0;
    std::sscanf(last.c_str(), "8 s of the song in %d:%2d, %lfx real time%n", &minutes, &seconds,
                &speed, &read);
    EXPECT_EQ(read, static_cast<int>(last.size())) << last;
}

}  // namespace
