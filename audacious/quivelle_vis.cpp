// Quivelle as an Audacious 4 visualization plugin (quivelle.so, in
// Audacious's Visualization folder) for its Qt interface: enabled in
// Settings › Plugins › Visualization, it shows Quivelle in a dock of its
// own (quivelle_dock.h), drawn at the dock's size.
//
// Audacious hands visualizations only a block of the sound every 30 ms or
// so; the analysis needs all of it, which the plugin's companion effect,
// quivelle-capture (capture_effect.cpp), captures. The visualization
// enables the effect with itself, asks it for what it captured, and draws,
// at each of Audacious's calls, the moment of the block it is handed. Each
// dock loads a copy of the module of its own (engine/private_module.h).
#include <libaudcore/plugin.h>
#include <libaudcore/plugins.h>
#include <libaudcore/runtime.h>

#include <QPointer>
#include <QWidget>

#include "audacious/quivelle_dock.h"
#include "audacious/shared_capture.h"
#include "engine/failure.h"
#include "engine/module_loader.h"

namespace {
constexpr const char *captureName = "quivelle-capture";
}  // namespace

// Of external linkage, as the instance Audacious looks up must be.
class QuivellePlugin : public VisPlugin {
  public:
    static constexpr PluginInfo info = {
        "Quivelle", nullptr,
        "Quivelle: a rotating, wave-warped plasma texture that moves with the music.", nullptr,
        PluginQtOnly};
    QuivellePlugin() : VisPlugin(info, Visualizer::MultiPCM) {}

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

    void *get_qt_widget() override {
        try {
            dock_ = makeQuivelleDock(
                pluginModulePath(reinterpret_cast<const void *>(&makeQuivelleDock)).string());
        } catch (const Failure &failure) {
            AUDERR("Quivelle: %s\n", failure.what());
            return nullptr;
        }
        return dock_.data();
    }
    void clear() override {
        if (dock_) quivelleDockClear(dock_);
    }
    // The block is the sound heard now: found in the capture, it says
    // which moment to show.
    void render_multi_pcm(const float *pcm, int channels) override {
        if (!dock_) return;
        if (!capture_) {
            PluginHandle *effect = aud_plugin_lookup_basename(captureName);
            if (!effect || aud_plugin_send_message(effect, sharedCaptureMessage, &capture_,
                                                   sizeof capture_) != 0)
                return;
        }
        quivelleDockShow(dock_, capture_, pcm, channels);
    }

  private:
    QPointer<QWidget> dock_;
    SharedCapture *capture_ = nullptr;
};

// What Audacious looks up in a plugin's library.
__attribute__((visibility("default"))) QuivellePlugin aud_plugin_instance;
