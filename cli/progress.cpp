#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

using Clock = std::chrono::steady_clock;

// Back to the start of the line, and the line cleared: a shorter line does
// not leave the end of a longer one behind.
static constexpr const char *clearLine = "\r\033[K";

static std::string clockText(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

Progress::Progress(int64_t totalSeconds, bool quiet)
    : total_(totalSeconds),
      quiet_(quiet),
      terminal_(isatty(STDERR_FILENO)),
      start_(Clock::now()),
      lastPrint_(start_) {}

void Progress::update(int64_t done) {
    if (quiet_) return;
    const auto now = Clock::now();
    if (terminal_) {
        if (now - lastPrint_ < std::chrono::milliseconds(100)) return;
    } else if (total_ > 0) {
        const int tenth = static_cast<int>(done * 10 / total_);
        if (tenth == lastTenth_ || done >= total_) return;  // finish() prints the last line
        lastTenth_ = tenth;
    } else if (now - lastPrint_ < std::chrono::seconds(10)) {
        return;
    }
    lastPrint_ = now;
    print(done, false);
}

void Progress::finish(int64_t done) {
    if (!quiet_) print(done, true);
}

void Progress::print(int64_t done, bool final) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const double speed = elapsed > 0 ? done / elapsed : 0;
    if (final || total_ <= 0) {
        // Unknown totals, and the last line, count what was done.
        std::fprintf(stderr, "%s%lld s of the song in %s, %.1fx real time%s",
                     terminal_ ? clearLine : "", static_cast<long long>(done),
                     clockText(elapsed).c_str(), speed, final || !terminal_ ? "\n" : " ");
        std::fflush(stderr);
        return;
    }
    // An estimate may fall short: the bar waits at 99 % for the end.
    const int64_t shown = std::min(done, total_ - 1);
    const double left = speed > 0 ? static_cast<double>(total_ - shown) / speed : 0;
    const int percent = static_cast<int>(shown * 100 / total_);
    if (terminal_) {
        constexpr int width = 30;
        const int filled = static_cast<int>(shown * width / total_);
        std::fprintf(stderr, "%s[%s%s] %3d%%  %5.1fx real time  %s left ", clearLine,
                     std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
                     percent, speed, clockText(left).c_str());
    } else {
        std::fprintf(stderr, "%d%% (%lld of %lld s of the song), %.1fx real time, %s left\n",
                     percent, static_cast<long long>(done), static_cast<long long>(total_), speed,
                     clockText(left).c_str());
    }
    std::fflush(stderr);
}
