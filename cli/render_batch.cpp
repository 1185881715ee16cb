#include "cli/render_batch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/interrupt.h"
#include "cli/media/output_file.h"
#include "cli/media/output_type.h"
#include "cli/terminal_text.h"
#include "engine/failure.h"
#include "engine/file_check.h"
#include "engine/platform.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

struct Job {
    std::string song;
    std::string output;
    pid_t pid = -1;
    int errors = -1;  // the read end of the child's standard error
    std::string said;
    std::string failure;  // why it could not start, if it could not
    std::chrono::steady_clock::time_point started;
};

// The outputs, one per song, checked before any render starts.
std::vector<Job> planJobs(const RenderOptions &options) {
    const fs::path folder = options.outputPath;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw Failure(options.outputPath +
                      ": for several songs, -o names the folder they go to, which must exist");
    std::vector<Job> jobs;
    std::map<std::string, std::string> taken;  // output -> song
    for (const std::string &song : options.audioPaths) {
        if (song == "-") throw Failure("- (standard input) can only be the one song");
        Job job;
        job.song = song;
        // An empty name is a missing file, with no name to give its video.
        if (song.empty()) {
            job.failure = "\"\": " + inputFileProblem(song);
            jobs.push_back(std::move(job));
            continue;
        }
        const std::string output = options.outputInFolder(fs::path(song).stem().string());
        if (const auto clash = taken.find(output); clash != taken.end())
            throw Failure(clash->second + " and " + song + " would both write " + output);
        taken[output] = song;
        job.output = output;
        jobs.push_back(std::move(job));
    }
    // No output may replace a file the batch reads: a song, its own or
    // another's, the cover, the logo or the module.
    std::vector<ReadFile> read = options.filesBesideSong();
    for (const std::string &song : options.audioPaths)
        if (!song.empty()) read.push_back({song, "a song of the batch"});
    for (const Job &job : jobs)
        if (!job.output.empty()) refuseOverwritingInputs(job.output, read);
    return jobs;
}

// Starts the job's render; false, with the job's failure said, when its
// process cannot be started (the program was removed or replaced, or the
// system is out of processes).
bool start(Job *job, const RenderOptions &options) {
    if (!job->failure.empty()) return false;
    std::vector<std::string> arguments = options.arguments(job->song, job->output);
    arguments.insert(arguments.begin(), "quivelle");
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        job->failure = job->song + ": cannot start its render (" + std::strerror(errno) + ")";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    // This very program renders each song.
    const std::string program = executablePath().string();
    const int failed = program.empty() ? ENOENT
                                       : posix_spawn(&job->pid, program.c_str(), &actions, nullptr,
                                                     argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        job->failure = job->song + ": cannot start its render (" + program + ": " +
                       std::strerror(failed) + ")";
        return false;
    }
    job->errors = pipeEnds[0];
    job->started = std::chrono::steady_clock::now();
    return true;
}

// What the child said, until it closes its end.
bool readFrom(Job *job) {
    char chunk[4096];
    const ssize_t got = read(job->errors, chunk, sizeof chunk);
    if (got > 0) {
        job->said.append(chunk, static_cast<size_t>(got));
        return true;
    }
    close(job->errors);
    job->errors = -1;
    return false;
}

// The child's own one-line reason, without its "quivelle: ".
std::string reasonOf(const Job &job, int status) {
    std::string said = job.said;
    while (!said.empty() && said.back() == '\n')
        said.pop_back();
    said = said.substr(said.find_last_of('\n') + 1);
    if (said.starts_with("quivelle: ")) said.erase(0, 10);
    if (!said.empty()) return said;
    return WIFSIGNALED(status) ? "stopped by signal " + std::to_string(WTERMSIG(status))
                               : "exit status " + std::to_string(WEXITSTATUS(status));
}

// The renders running: on every way out of the batch, a failure thrown
// while they run included, those still running are ended and waited for,
// and their pipes closed, so that none is left behind.
struct RunningRenders {
    std::set<Job *> jobs;
    RunningRenders() = default;
    RunningRenders(const RunningRenders &) = delete;
    RunningRenders &operator=(const RunningRenders &) = delete;
    ~RunningRenders() {
        for (Job *job : jobs) {
            if (job->errors >= 0) close(job->errors);
            kill(job->pid, SIGTERM);
            while (waitpid(job->pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
};

}  // namespace

void renderBatch(const RenderOptions &options) {
    catchInterrupts();
    std::vector<Job> jobs = planJobs(options);
    const size_t parallel = static_cast<size_t>(std::max(1, options.jobs));
    size_t next = 0, finished = 0;
    std::vector<std::string> failures;
    RunningRenders renders;
    std::set<Job *> &running = renders.jobs;
    bool stopping = false;
    while (finished < jobs.size()) {
        while (!stopping && running.size() < parallel && next < jobs.size()) {
            Job *job = &jobs[next++];
            if (start(job, options)) {
                running.insert(job);
                continue;
            }
            finished++;
            failures.push_back(job->failure);
            if (!options.quiet)
                std::fprintf(stderr, "[%zu/%zu] %s\n", finished, jobs.size(),
                             printable(job->song + ": failed: " + job->failure).c_str());
        }
        if (interrupted() && !stopping) {
            // Ctrl-C reaches the children too; a termination request is passed on.
            stopping = true;
            for (Job *job : running)
                kill(job->pid, SIGTERM);
        }
        std::vector<pollfd> watched;
        for (Job *job : running)
            if (job->errors >= 0) watched.push_back(pollfd{job->errors, POLLIN, 0});
        if (!watched.empty() && poll(watched.data(), watched.size(), 200) < 0 && errno != EINTR)
            throw Failure("cannot follow the renders (" + std::string(std::strerror(errno)) +
                          "); the ones running were stopped");
        for (Job *job : std::set<Job *>(running)) {
            while (job->errors >= 0) {
                pollfd one{job->errors, POLLIN, 0};
                if (poll(&one, 1, 0) <= 0 || !readFrom(job)) break;
            }
            if (job->errors >= 0) continue;
            int status = 0;
            if (waitpid(job->pid, &status, 0) < 0) {
                if (errno == EINTR) continue;
                // Not our child any more: nothing to wait for, and no way to
                // know how it ended.
                status = W_EXITCODE(1, 0);
                job->said += "quivelle: " + job->song + ": its render cannot be waited for (" +
                             std::strerror(errno) + ")\n";
            }
            running.erase(job);
            finished++;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - job->started)
                    .count();
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            // Most reasons name their file already.
            std::string reason = ok ? "" : reasonOf(*job, status);
            if (!ok && !reason.starts_with(job->song) && !reason.starts_with(job->output))
                reason = job->song + ": " + reason;
            if (!ok) failures.push_back(reason);
            if (!options.quiet)
                std::fprintf(stderr, "[%zu/%zu] %s (%.1f s)\n", finished, jobs.size(),
                             printable(job->song + " -> " + job->output + ": " +
                                       (ok ? "done" : "failed: " + reason))
                                 .c_str(),
                             seconds);
        }
        if (stopping && running.empty()) break;
    }
    if (interrupted()) throw Failure("interrupted; the songs not finished were not written");
    if (failures.empty()) return;
    std::string message =
        std::to_string(failures.size()) + " of " + std::to_string(jobs.size()) + " songs failed";
    for (const std::string &failure : failures)
        message += "\n  " + failure;
    throw Failure(message);
}
