#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

using Clock = std::chrono::steady_clock;

static std::string clockText(double seconds) {
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

Progress::Progress(int64_t total, bool quiet)
    : total_(total > 0 ? total : 1),
      quiet_(quiet),
      terminal_(isatty(STDERR_FILENO)),
      start_(Clock::now()),
      lastPrint_(start_) {}

void Progress::update(int64_t done) {
    if (quiet_) return;
    const auto now = Clock::now();
    if (terminal_) {
        if (now - lastPrint_ < std::chrono::milliseconds(100)) return;
    } else {
        const int tenth = static_cast<int>(done * 10 / total_);
        if (tenth == lastTenth_ || done >= total_) return;  // finish() prints the last line
        lastTenth_ = tenth;
    }
    lastPrint_ = now;
    print(done, false);
}

void Progress::finish() {
    if (!quiet_) print(total_, true);
}

void Progress::print(int64_t done, bool final) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = elapsed > 0 ? done / elapsed : 0;
    const double left = rate > 0 ? (total_ - done) / rate : 0;
    const int percent = static_cast<int>(done * 100 / total_);
    if (terminal_) {
        constexpr int width = 30;
        const int filled = static_cast<int>(done * width / total_);
        std::fprintf(stderr, "\r[%s%s] %3d%%  %5.0f fps  %s %s ", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), percent, rate,
                     clockText(final ? elapsed : left).c_str(), final ? "total\n" : "left");
    } else {
        std::fprintf(stderr, "%d%% (%lld of %lld frames), %.0f fps, %s %s\n", percent,
                     static_cast<long long>(done), static_cast<long long>(total_), rate,
                     clockText(final ? elapsed : left).c_str(), final ? "total" : "left");
    }
    std::fflush(stderr);
}
