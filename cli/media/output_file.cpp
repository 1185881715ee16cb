#include "cli/media/output_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    if (!fs::is_directory(folder, error))
        throw Failure(output.string() + ": folder " + folder.string() + " does not exist");
}

void refuseExisting(const fs::path &output, bool force) {
    std::error_code error;
    const auto status = fs::symlink_status(output, error);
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

}  // namespace

bool writtenInPlace(const fs::path &output) {
    std::error_code error;
    const auto status = fs::symlink_status(output, error);
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status) &&
           !fs::is_symlink(status);
}

OutputFile::OutputFile(const fs::path &output, bool force) : output_(output), force_(force) {
    checkFolder(output);
    refuseExisting(output, force);
    std::string name =
        (folderOf(output) / (temporaryPrefix + output.filename().string() + ".XXXXXX")).string();
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        throw Failure("cannot write in folder " + folderOf(output).string() + ": " + errnoText());
    close(descriptor);
    temporary_ = name;
    writePath_ = name;
    giveUsualPermissions(temporary_);
}

// A pattern whose numbers are wider than FFmpeg takes (%020d) names every
// picture alike: each would overwrite the last.
void checkNamesDiffer(const fs::path &pattern) {
    for (const int number : {1, 9, 99, 999, 9999, 99999, 999999})
        if (sequenceFileName(pattern, number) == sequenceFileName(pattern, number + 1))
            throw Failure(pattern.string() +
                          ": gives pictures the same name; use a number such as %05d");
}

OutputFile::OutputFile(const fs::path &pattern, int64_t expected, bool force)
    : output_(pattern), force_(force), sequence_(true) {
    checkFolder(pattern);
    checkNamesDiffer(pattern);
    for (int64_t number = 1; number <= expected; number++)
        refuseExisting(sequenceFileName(pattern, number), force);
    std::string name = (folderOf(pattern) / (temporaryPrefix + "frames.XXXXXX")).string();
    if (!mkdtemp(name.data()))
        throw Failure("cannot write in folder " + folderOf(pattern).string() + ": " + errnoText());
    temporary_ = name;
    writePath_ = (temporary_ / pattern.filename()).string();
}

OutputFile::~OutputFile() {
    if (committed_) return;
    std::error_code ignored;
    fs::remove_all(temporary_, ignored);
}

void OutputFile::commit() {
    if (!sequence_) {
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
        refuseExisting(final, force_);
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
