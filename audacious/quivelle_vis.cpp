// Quivelle as an Audacious 4 visualization plugin (quivelle.so, in
// Audacious's Visualization folder) for its Qt interface: enabled in
// Settings › Plugins › Visualization, it shows Quivelle in a dock of its
// own (quivelle_dock.h), drawn at the dock's size.
//
// Audacious hands visualizations only a block of the sound every 30 ms or
// so; the analysis needs all of it, which the plugin's companion effect,
// quivelle-capture (capture_effect.cpp), captures (quivelle_vis_base.h).
// At each of Audacious's calls the dock draws the moment of the block it
// is handed. Each dock loads a copy of the module of its own.
#include <QPointer>
#include <QWidget>

#include "audacious/quivelle_dock.h"
#include "audacious/quivelle_vis_base.h"
#include "engine/failure.h"
#include "engine/module_loader.h"

// Of external linkage, as the instance Audacious looks up must be.
class QuivellePlugin : public QuivelleVisBase {
  public:
    static constexpr PluginInfo info = {"Quivelle", nullptr, about, nullptr, PluginQtOnly};
    QuivellePlugin() : QuivelleVisBase(info) {}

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
        if (SharedCapture *captured = dock_ ? capture() : nullptr)
            quivelleDockShow(dock_, captured, pcm, channels);
    }

  private:
    QPointer<QWidget> dock_;
};

// What Audacious looks up in a plugin's library.
__attribute__((visibility("default"))) QuivellePlugin aud_plugin_instance;
