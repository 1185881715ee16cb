// Progress of a render on standard error, in seconds of the song: a bar
// redrawn in place on a terminal (percentage, speed against real time,
// time left), a plain line every ten percent otherwise, nothing when quiet.
// The total may be an estimate (the song's length as its header gives it),
// corrected when it is known, or unknown (0): then the seconds done so far.
#pragma once

#include <chrono>
#include <cstdint>

class Progress {
  public:
    Progress(int64_t totalSeconds, bool quiet);
    void setTotal(int64_t total) { total_ = total; }
    void update(int64_t done);
    void finish(int64_t done);

  private:
    void print(int64_t done, bool final);

    int64_t total_;
    bool quiet_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastPrint_;
    int lastTenth_ = 0;
};
