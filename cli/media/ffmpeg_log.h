// What FFmpeg says only in its log, kept for the failures that need it. The
// program keeps FFmpeg's log quiet and reports each failure once, itself;
// but some causes reach it only as a log line: a muxer that refuses the
// pixel format names the ones it takes there, and a demuxer refused a
// protocol says so nowhere else. Each thread keeps what was said on it.
#pragma once

#include <string>

namespace ffmpeg {

// Starts watching the log, once per process; later calls do nothing.
void watchLog();

// Forgets what this thread heard so far: called just before the FFmpeg
// call whose failure is to be explained, so that nothing logged earlier
// (a damaged packet, say) is taken for its cause.
void forgetLog();

// The last error FFmpeg logged on this thread since forgetLog(), one line,
// or nothing.
std::string lastLoggedError();

// Whether, since forgetLog(), FFmpeg refused on this thread to open a
// protocol its whitelist leaves out.
bool refusedProtocol();

}  // namespace ffmpeg
