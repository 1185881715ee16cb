#include "cli/media/output_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/failure.h"

namespace fs = std::filesystem;

namespace {

// What is being written is hidden under this prefix, so that what a killed
// render leaves behind is plain to see: ".quivelle-partial-song.mp4.a8Xk2q".
const std::string temporaryPrefix = ".quivelle-partial-";

fs::path folderOf(const fs::path &output) {
    const fs::path folder = output.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

void checkFolder(const fs::path &output) {
    const fs::path folder = folderOf(output);
    std::error_code error;
    const auto status = fs::status(folder, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw Failure(output.string() + ": folder " + folder.string() + ": " + error.message());
    if (!fs::is_directory(status))
        throw Failure(output.string() + ": folder " + folder.string() + " does not exist");
}

void refuseExisting(const fs::path &output, bool force) {
    std::error_code error;
    const auto status = fs::symlink_status(output, error);
    if (error && error != std::errc::no_such_file_or_directory)
        throw Failure(output.string() + ": " + error.message());
    if (!fs::exists(status)) return;
    if (fs::is_directory(status)) throw Failure(output.string() + ": is a folder");
    if (!fs::is_regular_file(status) && !fs::is_symlink(status))
        throw Failure(output.string() + ": is a device, FIFO or socket, which is never replaced");
    if (!force) throw Failure(output.string() + ": already exists; use --force to replace it");
}

std::string errnoText() {
    return std::strerror(errno);
}

// Temporary files get the permissions a newly created file would get.
void giveUsualPermissions(const fs::path &path) {
    const mode_t mask = umask(0);
    umask(mask);
    chmod(path.c_str(), 0666 & ~mask);
}

// Without force the rename must not replace a file that appeared meanwhile.
void moveIntoPlace(const fs::path &from, const fs::path &to, bool force) {
    const int result =
        force ? rename(from.c_str(), to.c_str())
              : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0)
        throw Failure("cannot move the finished output to " + to.string() + ": " + errnoText());
}

// The file name a sequence pattern gives picture `number`, in a buffer the
// size of the one FFmpeg's image muxer names its files in.
fs::path sequenceFileName(const fs::path &pattern, int64_t number) {
    char name[1024];
    if (av_get_frame_filename2(name, sizeof name, pattern.filename().c_str(),
                               static_cast<int>(number), 0) < 0)
        throw Failure(pattern.string() + ": not a picture-number pattern such as %05d");
    return pattern.parent_path() / name;
}

// The links that name an open descriptor (/dev/stdout is one, through
// /proc/self/fd/1) lead to whatever the descriptor is, a terminal, a pipe
// or a file the shell opened: never a name to replace.
bool namesADescriptor(fs::path path) {
    for (int hop = 0; hop < 40; hop++) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return false;
        const fs::path target = fs::read_symlink(path, error);
        if (error) return false;
        const fs::path folder = target.parent_path();
        if (target.is_absolute() && folder.filename() == "fd" &&
            (folder.parent_path() == "/dev" || folder.parent_path().parent_path() == "/proc"))
            return true;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return false;
}

}  // namespace

bool writtenInPlace(const fs::path &output) {
    std::error_code error;
    const auto status = fs::status(output, error);
    if (!fs::exists(status) || fs::is_directory(status)) return false;
    return !fs::is_regular_file(status) || namesADescriptor(output);
}

namespace {

// The temporary name holds as much of the output's name as the folder's
// longest name leaves room for beside the prefix and mkstemp's suffix.
std::string temporaryName(const fs::path &output) {
    const fs::path folder = folderOf(output);
    const long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t room = static_cast<size_t>(longest > 0 ? longest : 255);
    const std::string suffix = ".XXXXXX";
    std::string kept = output.filename().string();
    const size_t fixed = temporaryPrefix.size() + suffix.size();
    kept.resize(std::min(kept.size(), room > fixed ? room - fixed : 0));
    return (folder / (temporaryPrefix + kept + suffix)).string();
}

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

// The file a path ends at, after links, or at standard input for -.
std::optional<FileIdentity> identityOf(const fs::path &path) {
    struct stat status {};
    const int result = path == "-" ? fstat(STDIN_FILENO, &status) : stat(path.c_str(), &status);
    if (result != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

}  // namespace

void refuseOverwritingInputs(const fs::path &output, const std::vector<ReadFile> &inputs) {
    if (output == "-") return;
    const auto written = identityOf(output);
    if (!written) return;
    for (const ReadFile &input : inputs) {
        const auto read = identityOf(input.path);
        if (read && written->device == read->device && written->inode == read->inode)
            throw Failure(
                output.string() + ": is " + input.role + " (" +
                (input.path == "-" ? std::string("standard input") : input.path.string()) +
                "); the output must be another file");
    }
}

// A pattern whose numbers are wider than FFmpeg takes (%020d) names every
// picture alike: each would overwrite the last.
static void checkNamesDiffer(const fs::path &pattern) {
    for (const int number : {1, 9, 99, 999, 9999, 99999, 999999})
        if (sequenceFileName(pattern, number) == sequenceFileName(pattern, number + 1))
            throw Failure(pattern.string() +
                          ": gives pictures the same name; use a number such as %05d");
}

OutputFile::OutputFile(const fs::path &output, bool sequence, bool force,
                       std::vector<ReadFile> inputs)
    : output_(output), force_(force), inputs_(std::move(inputs)), sequence_(sequence) {
    checkFolder(output);
    if (sequence) {
        checkNamesDiffer(output);
        refuseReplacingPicture(1);
        std::string name = (folderOf(output) / (temporaryPrefix + "frames.XXXXXX")).string();
        if (!mkdtemp(name.data()))
            throw Failure("cannot write in folder " + folderOf(output).string() + ": " +
                          errnoText());
        temporary_ = name;
        writePath_ = (temporary_ / output.filename()).string();
        return;
    }
    refuseOverwritingInputs(output, inputs_);
    refuseExisting(output, force);
    std::string name = temporaryName(output);
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw Failure("cannot write in folder " + folderOf(output).string() + ": " + errnoText());
    close(descriptor);
    temporary_ = name;
    writePath_ = name;
    giveUsualPermissions(temporary_);
}

void OutputFile::refuseReplacingPicture(int64_t number) const {
    const fs::path name = sequenceFileName(output_, number);
    refuseOverwritingInputs(name, inputs_);
    refuseExisting(name, force_);
}

OutputFile::~OutputFile() {
    if (committed_) return;
    std::error_code ignored;
    fs::remove_all(temporary_, ignored);
}

void OutputFile::commit() {
    if (!sequence_) {
        refuseOverwritingInputs(output_, inputs_);
        moveIntoPlace(temporary_, output_, force_);
        committed_ = true;
        return;
    }
    // Every picture written, each checked before any is moved.
    std::vector<std::pair<fs::path, fs::path>> moves;
    for (int64_t number = 1;; number++) {
        fs::path written = sequenceFileName(fs::path(writePath_), number);
        std::error_code error;
        if (!fs::exists(written, error)) break;
        fs::path final = sequenceFileName(output_, number);
        refuseReplacingPicture(number);
        moves.emplace_back(std::move(written), std::move(final));
    }
    for (const auto &[written, final] : moves) {
        giveUsualPermissions(written);
        moveIntoPlace(written, final, force_);
    }
    // A sequence replaced is replaced whole: the old pictures beyond the
    // new last one go too.
    for (int64_t number = static_cast<int64_t>(moves.size()) + 1;; number++) {
        std::error_code error;
        if (!force_ || !fs::remove(sequenceFileName(output_, number), error)) break;
    }
    fs::remove(temporary_);
    committed_ = true;
}
