/*
 * Shows a DockPicture in a Qt widget. Each block handed in is drawn at the widget's size in device
 * pixels, and a changed picture asks Qt for a repaint, in which paintEvent puts the stored pixels
 * on screen.
 */
#include "audacious/quivelle_dock.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include "audacious/dock_picture.h"

namespace {

class Picture : public QWidget {
  public:
    explicit Picture(const std::string &module) : picture_(module) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(64, 40);
        resize(480, 300);
    }

    void clear() {
        picture_.clear();
        update();
    }

    void show(SharedCapture *capture, const float *block, int channels) {
        if (!isVisible() || width() <= 0) return picture_.hide();
        // At a ratio of 1.5 a dock of 480 by 300 is drawn at 720 by 450; paintEvent gives the
        // image the same ratio, so it covers 480 by 300 again.
        const qreal ratio = devicePixelRatioF();
        if (picture_.show(capture, block, channels, static_cast<int>(width() * ratio),
                          static_cast<int>(height() * ratio)))
            update();
    }

  protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        if (picture_.pixels().empty()) {
            painter.fillRect(rect(), Qt::black);
            return;
        }
        // Wraps the pixels without copying them, 4 bytes each, so the image must not outlive them.
        QImage image(reinterpret_cast<const uchar *>(picture_.pixels().data()), picture_.width(),
                     picture_.height(), picture_.width() * 4, QImage::Format_RGB32);
        image.setDevicePixelRatio(devicePixelRatioF());
        painter.drawImage(0, 0, image);
    }

  private:
    DockPicture picture_;  // as large as the dock, in device pixels
};

}  // namespace

QWidget *makeQuivelleDock(const std::string &module) {
    return new Picture(module);
}

void quivelleDockShow(QWidget *dock, SharedCapture *capture, const float *block, int channels) {
    // The cast is unchecked: the dock must come from makeQuivelleDock.
    static_cast<Picture *>(dock)->show(capture, block, channels);
}

void quivelleDockClear(QWidget *dock) {
    static_cast<Picture *>(dock)->clear();
}
