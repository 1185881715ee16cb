// Progress of a long job on standard error: a bar redrawn in place on a
// terminal (percentage, steps a second, time left), a plain line every ten
// percent otherwise, nothing when quiet. The total may be an estimate (a
// song's length as its header gives it), corrected when it is known, or
// unknown (0): then the count of steps done and the time so far.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class Progress {
  public:
    // `unit` names the steps, such as "frames".
    Progress(int64_t total, std::string unit, bool quiet);
    void setTotal(int64_t total) { total_ = total; }
    void update(int64_t done);
    void finish(int64_t done);

  private:
    void print(int64_t done, bool final);

    int64_t total_;
    std::string unit_;
    bool quiet_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    int lastTenth_ = 0;
};
