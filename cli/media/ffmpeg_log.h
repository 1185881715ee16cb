// What FFmpeg says only in its log, kept for the failures that need it. The
// program keeps FFmpeg's log quiet and reports each failure once, itself;
// but some causes reach it only as a log line: a muxer that refuses the
// pixel format names the ones it takes there, and a demuxer refused a
// protocol says so nowhere else. Each thread keeps what was said on it.
#pragma once

#include <string>

namespace ffmpeg {

// Starts watching the log (once per process; later calls do nothing) and
// forgets what this thread heard so far.
void watchLog();

// The last error FFmpeg logged on this thread since watchLog(), one line,
// or nothing.
std::string lastLoggedError();

// Whether, since watchLog(), FFmpeg refused on this thread to open a
// protocol its whitelist leaves out.
bool refusedProtocol();

}  // namespace ffmpeg
