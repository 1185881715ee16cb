#include "audacious/quivelle_dock.h"

#include <libaudcore/runtime.h>

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "audacious/shared_capture.h"
#include "engine/private_module.h"
#include "engine/visualizer.h"

namespace {

class Picture : public QWidget {
  public:
    explicit Picture(const std::string &module)
        : module_(module), visualizer_(module_.loaded().descriptor, false) {
        visualizer_.restart();
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(64, 40);
        resize(480, 300);
    }

    void clear() {
        restarts_ = -1;
        std::fill(pixels_.begin(), pixels_.end(), 0);
        update();
    }

    void show(SharedCapture *capture, const float *block, int channels) {
        if (!isVisible() || width() <= 0) {
            hidden_ = true;
            return;
        }
        const std::lock_guard held(capture->lock);
        const int64_t moment = capture->heardSample(block, channels);
        if (moment < 0) return;  // not captured: a song's first moments, say
        if (capture->restarts != restarts_) {
            // A new song or a seek: the spin starts again where it is heard.
            restarts_ = capture->restarts;
            visualizer_.restart(capture->feed.track().firstSample);
            hidden_ = false;
        }
        if (hidden_) visualizer_.skipTo(moment);
        hidden_ = false;
        fit();
        const HostSurface surface{pixels_.data(), pictureWidth_, pictureHeight_, pictureWidth_};
        if (visualizer_.show(capture->feed.track(), moment, surface)) {
            // Qt's RGB32 wants its top byte full; the module leaves it 0.
            for (uint32_t &pixel : pixels_)
                pixel |= 0xff000000u;
            update();
        }
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (pixels_.empty()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        QImage image(reinterpret_cast<const uchar *>(pixels_.data()), pictureWidth_, pictureHeight_,
                     pictureWidth_ * 4, QImage::Format_RGB32);
        image.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(0, 0, image);
    }

  private:
    // The picture as large as the dock, in device pixels, so that its
    // black rows stay rows of the screen.
    void fit() {
        const qreal ratio = devicePixelRatioF();
        const int w = std::max(2, static_cast<int>(width() * ratio));
        const int h = std::max(2, static_cast<int>(height() * ratio));
        if (w == pictureWidth_ && h == pictureHeight_) return;
        pictureWidth_ = w;
        pictureHeight_ = h;
        AUDINFO("Quivelle: drawing at %dx%d\n", w, h);
        pixels_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    }

    PrivateModule module_;
    Visualizer visualizer_;
    std::vector<uint32_t> pixels_;
    int pictureWidth_ = 0, pictureHeight_ = 0;
    int64_t restarts_ = -1;  // the capture's restarts the clock last started at
    bool hidden_ = true;     // nothing drawn since the clock last moved on
};

}  // namespace

QWidget *makeQuivelleDock(const std::string &module) {
    return new Picture(module);
}

void quivelleDockShow(QWidget *dock, SharedCapture *capture, const float *block, int channels) {
    static_cast<Picture *>(dock)->show(capture, block, channels);
}

void quivelleDockClear(QWidget *dock) {
    static_cast<Picture *>(dock)->clear();
}
