// Decodes any audio file FFmpeg reads into an AudioTrack at 48 kHz stereo:
// mono feeds both channels, more channels are downmixed. Throws Failure
// naming the file for a missing, unreadable, empty, corrupt or truncated
// file, or one without an audio stream.
#pragma once

#include <filesystem>

#include "engine/audio_track.h"

AudioTrack decodeAudioFile(const std::filesystem::path &path);
