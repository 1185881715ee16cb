// Progress of a long job on standard error: a bar redrawn in place on a
// terminal (percentage, frames a second, time left), a plain line every ten
// percent otherwise, nothing when quiet.
#pragma once

#include <chrono>
#include <cstdint>

class Progress {
  public:
    Progress(int64_t total, bool quiet);
    void update(int64_t done);
    void finish();

  private:
    void print(int64_t done, bool final);

    int64_t total_;
    bool quiet_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    int lastTenth_ = 0;
};
