#include "windowplacement.h"

#include <algorithm>
#include <limits>

namespace qf {

namespace {

// How far the window's centre lies from the area: 0 inside it.
qint64 distanceFrom(const QRect &window, const QRect &area)
{
    const QPoint centre = window.center();
    const qint64 dx = std::max({area.left() - centre.x(), 0, centre.x() - area.right()});
    const qint64 dy = std::max({area.top() - centre.y(), 0, centre.y() - area.bottom()});
    return dx * dx + dy * dy;
}

} // namespace

QRect fitIntoArea(const QRect &window, const QRect &area)
{
    const int width = std::min(window.width(), area.width());
    const int height = std::min(window.height(), area.height());
    const int left = std::clamp(window.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(window.top(), area.top(), area.top() + area.height() - height);
    return {left, top, width, height};
}

bool reachableOnScreens(const QRect &window, const QList<QRect> &areas)
{
    const int needWidth = std::min(window.width(), kReachableWidth);
    const int needHeight = std::min(window.height(), kReachableHeight);
    // The top edge holds the title bar: what shows of it must lie on the screen.
    const QRect topStrip(window.left(), window.top(), window.width(), needHeight);
    if (window.isEmpty())
        return false;
    // A window across two screens side by side counts with both parts.
    int shownWidth = 0;
    for (const QRect &area : areas) {
        const QRect shown = topStrip.intersected(area);
        if (shown.height() >= needHeight)
            shownWidth += shown.width();
    }
    return shownWidth >= needWidth;
}

QRect placeWindow(const QRect &window, const QList<QRect> &areas, int home, bool stored)
{
    if (areas.isEmpty())
        return window;
    if (!stored) {
        const QRect &area = areas.value(home, areas.first());
        return area.contains(window) ? window : fitIntoArea(window, area);
    }
    if (reachableOnScreens(window, areas))
        return window;
    qint64 best = std::numeric_limits<qint64>::max();
    QRect nearest = areas.first();
    for (const QRect &area : areas) {
        if (const qint64 distance = distanceFrom(window, area); distance < best) {
            best = distance;
            nearest = area;
        }
    }
    return fitIntoArea(window, nearest);
}

} // namespace qf
