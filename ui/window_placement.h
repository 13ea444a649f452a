#pragma once

#include <QList>
#include <QMargins>
#include <QRect>

class QWidget;

namespace helmert {

// Where a window's frame (title bar and borders included), wanted at
// `frame`, should stand on screens whose available areas are `screens`
// (the first is the primary one):
// - `frame` itself when one screen holds all of it;
// - otherwise moved, as little as needed, wholly onto the screen it overlaps
//   most among those big enough for it (the primary one when it overlaps none);
// - when no screen is big enough, on the screen it overlaps most, at that
//   screen's top left and cut to its size, so that the title bar and the
//   top of the window, where the buttons are, stay on it.
QRect PlaceFrameOnScreens(const QRect& frame, const QList<QRect>& screens);

// Moves the shown top-level `window`, or cuts it, as PlaceFrameOnScreens
// places its frame on the screens' available areas. `assumedFrame` stands
// for the frame while the window system has not told it.
void KeepOnScreens(QWidget& window, const QMargins& assumedFrame);

}  // namespace helmert
