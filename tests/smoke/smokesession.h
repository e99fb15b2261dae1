#pragma once

// What the tests of the real program under Xvfb share: a display of their own, the
// program's windows as the X server and a screen reader see them, and requests sent the
// way a window manager sends them.

#include "accessibilitybus.h"

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <functional>

// Xlib's own names, without its macros, which clash with Qt's headers.
typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace qf::test {

inline const char *const kProgram = QUILLFOLD_BINARY_DIR "/src/app/quillfold";
// How the main window's title ends once it names the share: "<folder> — <login>@<host>".
inline constexpr char kMainTitle[] = " \u2014 Quillfold";
inline constexpr char kBareTitle[] = "Quillfold v1.0";

// An Xvfb server on a display it picks itself; ready once start() has returned true.
class XvfbDisplay
{
public:
    ~XvfbDisplay();
    bool start(QString *error);
    QString name() const { return m_name; } // ":N"

private:
    QProcess m_server;
    QString m_name;
};

// The top-level window titled `title` below `parent`, searched depth first; 0 when none.
Window findWindow(Display *display, Window parent, const char *title);
// Waits up to 20 seconds for such a window.
Window waitForWindow(Display *display, const char *title);
// Asks the window to close the way a window manager does: WM_DELETE_WINDOW.
void askToClose(Display *display, Window window);
// A mapped top-level window of the process `pid` that no window manager would manage (a
// tooltip, a menu: override-redirect) other than `main`; 0 when there is none.
Window findTransientWindow(Display *display, qint64 pid, Window main);

// The mouse and the keyboard as a person uses them, through the X server's XTEST extension:
// the program sees the same events a real device makes. False when the server lacks XTEST.
bool hasFakeInput(Display *display);
void click(Display *display, QPoint where);
// Clicks with the right button, which opens a context menu.
void rightClick(Display *display, QPoint where);
// Moves the pointer onto `where` in a few small steps, as a hand does, and leaves it there.
void hover(Display *display, QPoint where);
void doubleClick(Display *display, QPoint where);
// Types `text` (letters, digits and '.'), key by key.
void typeText(Display *display, const QString &text);
// Presses and releases the key of `keysym` (an X keysym such as XK_Return), with Control
// held when `control` is true.
void pressKey(Display *display, unsigned long keysym, bool control = false);

// The environment the program runs in: the home, the display and the xcb platform.
QProcessEnvironment programEnvironment(const QString &home, const QString &display);

QList<AccessibleNode> matching(const QList<AccessibleNode> &nodes, const QString &role,
                               const QString &name);
// Reads the program's widgets until `ready` holds for them, at most 20 seconds.
QList<AccessibleNode> waitForTree(const AccessibilityBus &bus,
                                  const std::function<bool(const QList<AccessibleNode> &)> &ready);
QString describe(const QList<AccessibleNode> &nodes);

} // namespace qf::test
