// The dock Quivelle shows in Audacious's Qt interface: a Qt widget that
// shows a DockPicture (dock_picture.h) at its own size in device pixels.
//
//   QWidget *dock = makeQuivelleDock(module);   // Failure if the module fails
//   quivelleDockShow(dock, &capture, block, channels)
//       the picture of the moment heard, `block` the 512 frames Audacious
//       hands visualizations: found in the sound the effect captured
//       (shared_capture.h), it says which moment that is; the engine's clock
//       moves on to it, 60 calls a second of song time, and the newest call
//       is drawn
//   quivelleDockClear(dock)   the clock and the spin start again, black
//
// Audacious calls its visualizations about every 30 ms while a song plays,
// which is the dock's tick. After a seek or a new song the clock starts
// again at the moment heard. While the dock is hidden nothing is drawn or
// analysed.
#pragma once

#include <QWidget>
#include <cstdint>
#include <string>

struct SharedCapture;

QWidget *makeQuivelleDock(const std::string &module);
void quivelleDockShow(QWidget *dock, SharedCapture *capture, const float *block, int channels);
void quivelleDockClear(QWidget *dock);
