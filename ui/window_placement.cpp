/*
 * Keeps a window's frame on the available areas of the screens. KeepOnScreens measures the frame
 * from the window's position, size and frame margins, and lists the primary screen first. It hands
 * both to PlaceFrameOnScreens, which leaves the frame as it is, clamps it onto the best screen
 * that can hold it, or cuts it to a screen's top left.
 */
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace helmert {
namespace {

long long Overlap(const QRect& a, const QRect& b) {
    const QRect common = a.intersected(b);
    // The area of the intersection, computed in long long.
    return common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
}

bool Holds(const QRect& screen, const QSize& size) {
    return size.width() <= screen.width() && size.height() <= screen.height();
}

// The screen among `screens` that `frame` overlaps most, the first on a tie
// or when it overlaps none; -1 when no screen qualifies.
int MostOverlapped(const QRect& frame, const QList<QRect>& screens, bool mustHold) {
    int best = -1;
    // Starting below zero lets a screen with no overlap still win, so the first candidate is taken
    // when none overlaps.
    long long bestOverlap = -1;
    for (int i = 0; i < screens.size(); ++i) {
        if (mustHold && !Holds(screens[i], frame.size())) continue;
        const long long overlap = Overlap(frame, screens[i]);
        if (overlap > bestOverlap) {
            best = i;
            bestOverlap = overlap;
        }
    }
    return best;
}

}  // namespace

QRect PlaceFrameOnScreens(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty()) return frame;
    for (const QRect& screen : screens) {
        // contains() without the proper flag also accepts a frame that touches the screen's edges.
        if (screen.contains(frame)) return frame;
    }
    const int fitting = MostOverlapped(frame, screens, true);
    if (fitting >= 0) {
        const QRect& screen = screens[fitting];
        QRect placed = frame;
        // right() is left() plus width minus 1, hence the +1: an 800-wide frame on a screen from 0
        // to 1919 gets 1120 at most as its left. The screen holds the frame, so the lower bound
        // never exceeds the upper.
        placed.moveLeft(std::clamp(frame.left(), screen.left(), screen.right() - frame.width() + 1));
        placed.moveTop(std::clamp(frame.top(), screen.top(), screen.bottom() - frame.height() + 1));
        return placed;
    }
    // The list is not empty, so the unfiltered search always finds a screen.
    const QRect& screen = screens[MostOverlapped(frame, screens, false)];
    return QRect(screen.topLeft(), frame.size().boundedTo(screen.size()));
}

void KeepOnScreens(QWidget& window, const QMargins& assumedFrame) {
    // Until the window system reports margins they are null, and assumedFrame is used.
    QMargins frameMargins = window.windowHandle() != nullptr ? window.windowHandle()->frameMargins() : QMargins();
    if (frameMargins.isNull()) frameMargins = assumedFrame;
    const QRect frame(window.pos(), window.size().grownBy(frameMargins));
    QList<QRect> screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) screens << primary->availableGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen()) screens << screen->availableGeometry();
    }
    const QRect placed = PlaceFrameOnScreens(frame, screens);
    if (placed == frame) return;
    window.move(placed.topLeft());
    // Only a cut frame resizes the window, to the placed size less the margins.
    if (placed.size() != frame.size()) window.resize(placed.size().shrunkBy(frameMargins));
}

}  // namespace helmert
