// The sound devices SDL's audio driver offers, and the choice of the one
// quivelle play listens to.
//
// A monitor is a recording device that hears what a playback device plays
// (PulseAudio's and PipeWire's "Monitor of ..."): SDL lists them only when
// asked to before its audio starts, so they are told apart from the
// recording devices by listing twice, without and with them. A desktop's
// default recording device is its microphone; what the desktop plays is
// heard on the monitor of its default playback device.
#pragma once

#include <string>
#include <vector>

struct AudioDevice {
    enum class Kind { playback, recording, monitor };
    Kind kind;
    std::string name;
    // The default playback or recording device, or the monitor of the
    // default playback device.
    bool isDefault = false;
};

// Every device, playback first, then monitors, then recording devices.
// Starts and stops SDL's audio itself, so call it before SDL_INIT_AUDIO; it
// leaves monitors included in what SDL's audio offers when it starts again.
std::vector<AudioDevice> listAudioDevices();

// "playback   NAME", "monitor    NAME" or "recording  NAME", with
// " (default)" after a default one.
std::string describe(const AudioDevice &device);

// The recording device or monitor that `request` names: exactly, or else as
// the one name that contains it, ignoring case. Throws Failure naming the
// candidates when none or several do.
std::string findRecordingDevice(const std::vector<AudioDevice> &devices,
                                const std::string &request);

// The monitor of the default playback device; empty when there is none.
std::string defaultMonitor(const std::vector<AudioDevice> &devices);
