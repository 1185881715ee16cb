// What Audacious's two Quivelle visualizations (quivelle.so for the Qt
// interface, quivelle-gtk.so for the GTK one, as Audacious's own come in
// pairs) share: enabling the capture effect with themselves, and asking it
// for the sound it captured (shared_capture.h). A subclass gives its
// toolkit's dock and shows the sound through capture().
#pragma once

#include <libaudcore/plugin.h>
#include <libaudcore/plugins.h>
#include <libaudcore/runtime.h>

#include "audacious/shared_capture.h"

class QuivelleVisBase : public VisPlugin {
  public:
    // What Audacious's plugin list says of either.
    static constexpr const char *about =
        "Quivelle: a rotating, wave-warped plasma texture that moves with the music.";

    QuivelleVisBase(const PluginInfo &info) : VisPlugin(info, Visualizer::MultiPCM) {}

    // The effect comes and goes with the visualization.
    bool init() override {
        PluginHandle *effect = aud_plugin_lookup_basename(captureName);
        if (!effect) {
            AUDERR("Quivelle: its sound capture, %s.so, is not among Audacious's effects\n",
                   captureName);
            return false;
        }
        aud_plugin_enable(effect, true);
        return true;
    }
    void cleanup() override {
        if (PluginHandle *effect = aud_plugin_lookup_basename(captureName))
            aud_plugin_enable(effect, false);
        capture_ = nullptr;
    }

  protected:
    // The effect's capture, or null while it cannot be had.
    SharedCapture *capture() {
        if (!capture_) {
            PluginHandle *effect = aud_plugin_lookup_basename(captureName);
            if (effect)
                aud_plugin_send_message(effect, sharedCaptureMessage, &capture_, sizeof capture_);
        }
        return capture_;
    }

  private:
    static constexpr const char *captureName = "quivelle-capture";
    SharedCapture *capture_ = nullptr;
};
