// quivelle-capture.so, in Audacious's Effect folder: the sound of the song
// playing, every sample, into the SharedCapture the Quivelle visualization
// reads (shared_capture.h). It passes the sound on untouched; the
// visualization enables it and disables it with itself, and asks it for
// the capture by a message.
#include <libaudcore/plugin.h>
#include <libaudcore/runtime.h>

#include <string_view>

#include "audacious/shared_capture.h"

class QuivelleCapture : public EffectPlugin {
  public:
    static constexpr PluginInfo info = {
        "Quivelle sound capture", nullptr,
        "Hands the Quivelle visualization the sound it shows; enabled with it.", nullptr, 0};
    // Last in the chain, so that it captures what is heard; neither the
    // channels nor the rate change.
    QuivelleCapture() : EffectPlugin(info, 9, true) {}

    void start(int &channels, int &rate) override {
        const std::lock_guard held(capture_.lock);
        capture_.channels = channels;
        capture_.rate = rate;
        capture_.restart();
    }

    Index<float> &process(Index<float> &data) override {
        const std::lock_guard held(capture_.lock);
        if (capture_.channels > 0 && !capture_.take(data.begin(), data.len() / capture_.channels) &&
            !refused_) {
            AUDERR("Quivelle: cannot convert %d Hz, %d channels to 48 kHz stereo\n", capture_.rate,
                   capture_.channels);
            refused_ = true;
        }
        return data;
    }

    bool flush(bool) override {
        const std::lock_guard held(capture_.lock);
        capture_.restart();
        return true;
    }

    int take_message(const char *code, const void *data, int size) override {
        if (std::string_view(code) != sharedCaptureMessage || size != sizeof(SharedCapture *))
            return -1;
        *static_cast<SharedCapture **>(const_cast<void *>(data)) = &capture_;
        return 0;
    }

  private:
    SharedCapture capture_;
    bool refused_ = false;
};

// What Audacious looks up in a plugin's library.
__attribute__((visibility("default"))) QuivelleCapture aud_plugin_instance;
