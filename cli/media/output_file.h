// Never lose a user's file: output is written under a temporary name in the
// output's own folder and moved into place only by commit(). Without
// `force` an existing output is refused before anything is written, and
// never replaced. Until commit() the destructor removes what was written.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A device, FIFO or socket is never replaced: output named so, or named by
// a symbolic link that ends at one or at an open descriptor (/dev/stdout),
// is written into as a stream, like standard output. (A symbolic link to a
// regular file is replaced like a file, and what it pointed to is left
// alone.)
bool writtenInPlace(const std::filesystem::path &output);

// A file a render reads; `role` says what it is, as "the song being
// rendered" or "the cover".
struct ReadFile {
    std::filesystem::path path;  // - for standard input
    std::string role;
};

// Refuses, before anything is written, an output that is the same file as
// one of `inputs` after links (hard links too: by identity, not by name).
void refuseOverwritingInputs(const std::filesystem::path &output,
                             const std::vector<ReadFile> &inputs);

class OutputFile {
  public:
    // A single file such as song.mp4, or with `sequence` an image sequence
    // such as frames/%05d.png, numbered from 1: the pictures go to a
    // temporary folder beside them and all move into place on commit(). The
    // first name is checked at once, each further one with
    // refuseReplacingPicture() as it is written, and every name again
    // before any is moved. No name may be one of `inputs`, with or
    // without `force`.
    OutputFile(const std::filesystem::path &output, bool sequence, bool force,
               std::vector<ReadFile> inputs);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The name to hand the writer: a temporary file, or a pattern inside the
    // temporary folder.
    const std::string &writePath() const { return writePath_; }

    // For a sequence: refuses to go on when picture `number` would replace
    // a file that may not be replaced, or one being read.
    void refuseReplacingPicture(int64_t number) const;

    void commit();

  private:
    std::filesystem::path output_;
    bool force_;
    std::vector<ReadFile> inputs_;
    std::filesystem::path temporary_;  // file or folder
    bool sequence_ = false;
    std::string writePath_;
    bool committed_ = false;
};
