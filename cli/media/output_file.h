// Never lose a user's file: output is written under a temporary name in the
// output's own folder and moved into place only by commit(). Without
// `force` an existing output is refused before anything is written, and
// never replaced. Until commit() the destructor removes what was written.
#pragma once

#include <filesystem>
#include <string>

// A device, FIFO or socket is never replaced: output named so is written
// into it as a stream, like standard output. (A symbolic link is replaced
// like a file, and what it pointed to is left alone.)
bool writtenInPlace(const std::filesystem::path &output);

class OutputFile {
  public:
    // A single file such as song.mp4.
    OutputFile(const std::filesystem::path &output, bool force);
    // An image sequence such as frames/%05d.png, numbered from 1: the
    // pictures go to a temporary folder beside them and all move into place
    // on commit(). The first `expected` names are checked at once, every
    // name written again before any is moved.
    OutputFile(const std::filesystem::path &pattern, int64_t expected, bool force);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // The name to hand the writer: a temporary file, or a pattern inside the
    // temporary folder.
    const std::string &writePath() const { return writePath_; }

    void commit();

  private:
    std::filesystem::path output_;
    bool force_;
    std::filesystem::path temporary_;  // file or folder
    bool sequence_ = false;
    std::string writePath_;
    bool committed_ = false;
};
