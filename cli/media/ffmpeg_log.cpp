/*
 * Hooks FFmpeg's log callback and keeps, per thread, the latest error line and a flag for a
 * refused protocol, which are cleared together and read back separately.
 */
#include "cli/media/ffmpeg_log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

thread_local std::string lastError;
// Stays set until forgetLog(), while a later error replaces lastError.
thread_local bool protocolRefused = false;

void keep(void *context, int level, const char *format, va_list arguments) {
    if (level <= AV_LOG_ERROR && format) {
        va_list copy;
        // The default callback below still reads `arguments`, and vsnprintf would use them up, so
        // the line is formatted from a copy.
        va_copy(copy, arguments);
        char line[512];
        std::vsnprintf(line, sizeof line, format, copy);
        va_end(copy);
        lastError = line;
        while (!lastError.empty() && (lastError.back() == '\n' || lastError.back() == ' '))
            lastError.pop_back();
        // FFmpeg's own words: "Protocol 'rtp' not on whitelist 'none'!"
        if (std::strstr(format, "not on whitelist")) protocolRefused = true;
    }
    if (level <= av_log_get_level()) av_log_default_callback(context, level, format, arguments);
}

}  // namespace

namespace ffmpeg {

void watchLog() {
    static std::once_flag watched;
    std::call_once(watched, [] { av_log_set_callback(keep); });
}

void forgetLog() {
    lastError.clear();
    protocolRefused = false;
}

std::string lastLoggedError() {
    return lastError;
}

bool refusedProtocol() {
    return protocolRefused;
}

}  // namespace ffmpeg
