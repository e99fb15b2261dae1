#pragma once

#include <QList>
#include <QRect>

// Where the main window opens. Rectangles are frame rectangles in desktop coordinates;
// the areas are the available geometries of the screens (the desktop minus panels).

namespace qf {

// The least part of a window that must show on one screen for a person to reach it with
// the pointer: enough of its top edge to take hold of.
inline constexpr int kReachableWidth = 100;
inline constexpr int kReachableHeight = 40;

// `window` moved into `area`, its size kept where it fits and cut to the area otherwise.
QRect fitIntoArea(const QRect &window, const QRect &area);

// True when enough of the top edge of `window` lies on the areas to take hold of it.
bool reachableOnScreens(const QRect &window, const QList<QRect> &areas);

// The place of the window. A place the geometry file gave (`stored`) is kept while it can
// be reached and otherwise moved onto the area nearest to it; the layout's own place
// must fit the area of the screen the window opens on (`home`, an index into `areas`).
QRect placeWindow(const QRect &window, const QList<QRect> &areas, int home, bool stored);

} // namespace qf
