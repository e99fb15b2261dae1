// Where the window stands and how its space is shared: read from the geometry file at
// start and written back at the end, and kept on a screen that is there.

#include "mainwindow.h"

#include "geometry.h"
#include "inifile.h"
#include "localpane.h"
#include "runpanel.h"
#include "windowplacement.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>

namespace qf {

// The menu bar and the status bar together, as the window's layout gives them room at its
// present width (a narrow window wraps the menu bar). Worked out from the bars' own sizes:
// a window not yet shown is not laid out, and laying it out early would take its frame
// out of the place it was moved to.
int MainWindow::barsHeight() const
{
    int height = 0;
    if (const QWidget *menu = menuWidget(); menu && !menu->isHidden()) {
        const int wrapped = menu->heightForWidth(qMax(width(), menu->minimumWidth()));
        height += wrapped >= 0 ? wrapped : menu->sizeHint().height();
    }
    if (const QStatusBar *status = statusBar(); !status->isHidden())
        height += qMax(status->sizeHint().height(), status->minimumHeight());
    return height;
}

// --- geometry ----------------------------------------------------------------------
// The stored height is the window's below its menu bar and above its status bar: the
// window had neither when the file's meaning was fixed, and a file written then must give
// the panes the height they had.

int MainWindow::geometryValue(int keyIndex) const
{
    switch (kGeometryKeys.at(keyIndex)) {
    case GeometryKey::GroupBox1Width:
        return m_shownOnce && isVisible() ? m_localPane->width() : m_paneWidth;
    case GeometryKey::Panel1Height:
        return m_shownOnce && isVisible() ? m_runPanel->height() : m_logHeight;
    case GeometryKey::Left:
        return x();
    case GeometryKey::Top:
        return y();
    case GeometryKey::Width:
        return width();
    case GeometryKey::Height:
        return height() - barsHeight();
    }
    return 0;
}

void MainWindow::applyGeometryValue(int keyIndex, int value)
{
    switch (kGeometryKeys.at(keyIndex)) {
    case GeometryKey::GroupBox1Width:
        m_paneWidth = value;
        break;
    case GeometryKey::Panel1Height:
        m_logHeight = value;
        break;
    case GeometryKey::Left:
        move(value, y());
        break;
    case GeometryKey::Top:
        move(x(), value);
        break;
    case GeometryKey::Width:
        resize(value, height());
        break;
    case GeometryKey::Height:
        resize(width(), value + barsHeight());
        break;
    }
}

void MainWindow::applyPaneSizes()
{
    if (!isVisible())
        return;
    const int across = m_paneSplitter->width() - m_paneSplitter->handleWidth();
    const int pane = qBound(0, m_paneWidth, qMax(0, across));
    m_paneSplitter->setSizes({pane, across - pane});
    const int down = m_logSplitter->height() - m_logSplitter->handleWidth();
    const int log = qBound(0, m_logHeight, qMax(0, down));
    m_logSplitter->setSizes({down - log, log});
}

void MainWindow::restoreGeometry()
{
    if (m_geometryFile.isEmpty())
        return;
    IniFile ini(m_geometryFile);
    ini.load();
    for (int i = 0; i < int(kGeometryKeys.size()); ++i) {
        const QString key = geometryKeyName(kGeometryKeys.at(i));
        const GeometryKey which = kGeometryKeys.at(i);
        if ((which == GeometryKey::Left || which == GeometryKey::Top) &&
            ini.value(kGeometrySection, key).has_value())
            m_placeStored = true;
        const QString text =
            ini.value(kGeometrySection, key).value_or(QString::number(geometryValue(i)));
        applyGeometryValue(i, geometryValueFromText(text));
    }
    applyPaneSizes();
}

void MainWindow::placeOnScreen(bool storedPlace)
{
    QList<QRect> areas;
    for (const QScreen *each : QGuiApplication::screens())
        areas << each->availableGeometry();
    // Frame rectangles: the decoration must fit too once the window manager has added it.
    const QSize frame = frameGeometry().size() - size();
    const QRect window(pos(), size() + frame);
    // The screen under the window's centre, else the one the platform gave it.
    const QScreen *opensOn = QGuiApplication::screenAt(window.center());
    if (!opensOn)
        opensOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect placed =
        placeWindow(window, areas, int(QGuiApplication::screens().indexOf(opensOn)), storedPlace);
    if (placed == window)
        return;
    resize(placed.size() - frame);
    move(placed.topLeft());
    applyPaneSizes();
}

void MainWindow::saveGeometry()
{
    m_geometrySaved = true;
    if (m_geometryFile.isEmpty())
        return;
    IniFile ini(m_geometryFile);
    ini.load();
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < int(kGeometryKeys.size()); ++i)
        values.append({geometryKeyName(kGeometryKeys.at(i)), QString::number(geometryValue(i))});
    ini.setValues(kGeometrySection, values);
    ini.save(); // a file that cannot be written is ignored
}

} // namespace qf
