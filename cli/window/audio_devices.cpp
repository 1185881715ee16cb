/*
 * Lists SDL's sound devices and picks one to listen to by name. listAudioDevices() starts SDL's
 * audio twice, without and then with monitors, and takes the names that only the second listing
 * has for monitors. Of these it marks the one that belongs to the default playback device, which
 * defaultMonitor() later looks for. findRecordingDevice() and defaultMonitor() work on the
 * finished list alone and ask SDL nothing.
 */
#include "cli/window/audio_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>

#include "cli/window/audio_output.h"
#include "cli/window/sdl_handles.h"
#include "engine/failure.h"

namespace {

// `recording` is SDL's flag: 0 lists playback devices, 1 recording devices. SDL answers with a
// negative count when it cannot list them, which gives an empty result here.
std::vector<std::string> deviceNames(int recording) {
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(recording);
    for (int i = 0; i < count; i++)
        if (const char *name = SDL_GetAudioDeviceName(i, recording)) names.emplace_back(name);
    return names;
}

// Empty where the driver cannot tell.
std::string defaultName(int recording) {
    char *name = nullptr;
    SDL_AudioSpec format;
    // SDL allocates the name and leaves freeing it to the caller, hence the copy before
    // SDL_free().
    if (SDL_GetDefaultAudioInfo(&name, &format, recording) != 0 || !name) return "";
    std::string copy = name;
    SDL_free(name);
    return copy;
}

// Works byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which the bytes of a non-ASCII name can be as plain char.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A monitor's name is its playback device's, inside words of the sound
// server's own language ("Monitor of Speakers"): the shortest that holds
// the default playback device's name is its monitor, so that "Speakers"
// does not pick the monitor of "Speakers HDMI".
void markDefaultMonitor(std::vector<AudioDevice> *monitors, const std::string &defaultPlayback) {
    // An empty name is found in every string, so without this the monitor with the shortest name
    // would be marked.
    if (defaultPlayback.empty()) return;
    AudioDevice *best = nullptr;
    for (AudioDevice &monitor : *monitors)
        if (monitor.name.find(defaultPlayback) != std::string::npos &&
            (!best || monitor.name.size() < best->name.size()))
            best = &monitor;
    if (best) best->isDefault = true;
}

void requireAudio(const sdl::Subsystems &audio) {
    if (!audio.ok()) throw Failure(std::string("no sound devices (") + SDL_GetError() + ")");
}

}  // namespace

std::vector<AudioDevice> listAudioDevices() {
    // Comes before SDL's audio first starts, so that ALSA's messages while it looks for devices
    // are dropped too.
    silenceAlsaMessages();
    std::vector<std::string> plainRecording;
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "0");
    {
        // The block ends this first run of SDL's audio, since the hint set after it counts only
        // when audio starts anew. Were audio already running before the call, SDL would keep it
        // running past the block, and both listings would be alike.
        const sdl::Subsystems audio(SDL_INIT_AUDIO);
        requireAudio(audio);
        plainRecording = deviceNames(1);
    }
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    const sdl::Subsystems audio(SDL_INIT_AUDIO);
    requireAudio(audio);
    // Where the driver cannot tell the default, the name is empty and no device with a name is
    // marked.
    const std::string defaultPlayback = defaultName(0), defaultRecording = defaultName(1);

    std::vector<AudioDevice> devices, monitors, recording;
    for (const std::string &name : deviceNames(0))
        devices.push_back({AudioDevice::Kind::playback, name, name == defaultPlayback});
    for (const std::string &name : deviceNames(1)) {
        const auto plain = std::find(plainRecording.begin(), plainRecording.end(), name);
        if (plain == plainRecording.end()) {
            monitors.push_back({AudioDevice::Kind::monitor, name, false});
        } else {
            // Each name from the first listing accounts for one device only. If it had "USB Mic"
            // once and the second listing has it twice, the first is a recording device and the
            // other a monitor.
            plainRecording.erase(plain);
            recording.push_back({AudioDevice::Kind::recording, name, name == defaultRecording});
        }
    }
    markDefaultMonitor(&monitors, defaultPlayback);
    devices.insert(devices.end(), monitors.begin(), monitors.end());
    devices.insert(devices.end(), recording.begin(), recording.end());
    return devices;
}

std::string describe(const AudioDevice &device) {
    // Each kind is padded to 11 characters, so that the names line up in a list.
    const char *kind = device.kind == AudioDevice::Kind::playback  ? "playback   "
                       : device.kind == AudioDevice::Kind::monitor ? "monitor    "
                                                                   : "recording  ";
    return kind + device.name + (device.isDefault ? " (default)" : "");
}

std::string findRecordingDevice(const std::vector<AudioDevice> &devices,
                                const std::string &request) {
    std::vector<std::string> matches;
    for (const AudioDevice &device : devices) {
        if (device.kind == AudioDevice::Kind::playback) continue;
        // A whole name wins at once, even when earlier devices have already matched in part; of
        // several devices with the same name, the first is taken.
        if (device.name == request) return device.name;
        // An empty request is part of every name, so it succeeds only when there is a single
        // device to listen to.
        if (lowered(device.name).find(lowered(request)) != std::string::npos)
            matches.push_back(device.name);
    }
    if (matches.size() == 1) return matches.front();
    const std::string asked = "--input-device '" + request + "': ";
    if (matches.empty())
        throw Failure(asked +
                      "no recording device or monitor has that name "
                      "(quivelle play --list-devices lists them)");
    std::string names;
    for (const std::string &name : matches)
        names += (names.empty() ? "'" : ", '") + name + "'";
    throw Failure(asked + "matches " + std::to_string(matches.size()) + " devices, " + names +
                  "; give more of the name");
}

// Check for an empty result before handing it to AudioCapture, which would open the default
// recording device for it.
std::string defaultMonitor(const std::vector<AudioDevice> &devices) {
    for (const AudioDevice &device : devices)
        if (device.kind == AudioDevice::Kind::monitor && device.isDefault) return device.name;
    return "";
}
