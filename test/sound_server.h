// A PulseAudio server of the test's own: started in a folder the test owns,
// with no default configuration, only the modules it is given beside its
// socket, and stopped (and waited for) when the object goes. Its clients
// (the player, pactl, paplay) find it through environment(), which also
// keeps their cookies and state in that folder, so that nothing outside it
// is touched and no desktop's server is heard. running() is false when the
// server did not answer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test/run_process.h"

class SoundServer {
  public:
    // Each module is a pulseaudio -L argument, such as
    // "module-null-sink sink_name=speakers".
    SoundServer(const std::filesystem::path &folder, const std::vector<std::string> &modules) {
        const std::string f = folder.string();
        environment_ = "PULSE_SERVER=unix:'" + f + "/native' HOME='" + f + "' XDG_RUNTIME_DIR='" +
                       f + "/run' XDG_CONFIG_HOME='" + f + "/config' XDG_STATE_HOME='" + f +
                       "/state' XDG_CACHE_HOME='" + f + "/cache' PULSE_RUNTIME_PATH='" + f +
                       "/run/pulse' PULSE_STATE_PATH='" + f +
                       "/state/pulse' DBUS_SESSION_BUS_ADDRESS='unix:path=" + f + "/no-bus' ";
        std::string command =
            "mkdir -m 700 -p '" + f + "/run' && env -u DISPLAY " + environment_ +
            "pulseaudio -n --daemonize=no --exit-idle-time=-1 "
            "--use-pid-file=no --log-target=file:'" +
            f + "/server.log' -L " +
            shellQuoted("module-native-protocol-unix auth-anonymous=1 socket=" + f + "/native");
        for (const std::string &module : modules)
            command += " -L " + shellQuoted(module);
        pid_ = runProcess(command + " >/dev/null 2>&1 & echo $!").out;
        pid_.erase(pid_.find_last_not_of('\n') + 1);
        for (int i = 0; i < 100 && !running_; i++) {
            running_ = runProcess(environment_ + "pactl info >/dev/null 2>&1").status == 0;
            if (!running_) usleep(100000);
        }
    }
    ~SoundServer() {
        runProcess("kill " + pid_ + "; for i in $(seq 50); do kill -0 " + pid_ +
                   " 2>/dev/null || exit 0; sleep 0.1; done; kill -9 " + pid_);
    }
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    bool running() const { return running_; }
    // Variable assignments to put before a client's command.
    const std::string &environment() const { return environment_; }

  private:
    std::string environment_;
    std::string pid_;
    bool running_ = false;
};
