/*
 * Gives the smoke tests a private X server and the means to watch and drive the program on it. The
 * window functions walk the server's window tree through Xlib, the input functions queue XTEST
 * events and wait until the server has handled them, and the last ones poll and filter the widgets
 * read over the accessibility bus. XvfbDisplay::start() comes first: its name() goes into the
 * program's environment and into the connection that the caller opens and passes in as `display`.
 */
#include "smokesession.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace qf::test {

XvfbDisplay::~XvfbDisplay()
{
    m_server.terminate();
    m_server.waitForFinished(5000);
}

bool XvfbDisplay::start(QString *error)
{
    // Xvfb picks a free display itself and, once it accepts connections, writes the
    // display's number and a line feed to the descriptor -displayfd names: here its
    // standard output, which carries nothing else. -noreset: the server stays as it is
    // when its last client leaves between two cases, instead of resetting while the next
    // program connects.
    m_server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1600x1000x24",
                                            "-nolisten", "tcp", "-noreset"});
    if (!m_server.waitForStarted()) {
        *error = m_server.errorString();
        return false;
    }
    m_server.setReadChannel(QProcess::StandardOutput);
    // Only a broken Xvfb takes this long, however loaded the machine: it fails here
    // instead of holding the test until ctest ends it.
    const QDeadlineTimer guard(60000);
    // Waits for the line feed, so that a number arriving in pieces is not taken half read. The
    // loop also ends when the server exits, and the check below then fails with what it wrote to
    // standard error.
    while (!m_server.canReadLine() && m_server.state() == QProcess::Running && !guard.hasExpired())
        m_server.waitForReadyRead(1000);
    const QByteArray number = m_server.readLine().trimmed();
    bool isNumber = false;
    number.toUInt(&isNumber);
    if (!isNumber) {
        *error = "Xvfb named no display (it wrote \"" + QString::fromLatin1(number) +
                 "\"): " + QString::fromLocal8Bit(m_server.readAllStandardError());
        return false;
    }
    // An output of "99" and a line feed becomes ":99", the form that DISPLAY and XOpenDisplay
    // take.
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
    return true;
}

// Tests the windows below `parent`, not `parent` itself. Each child is compared first and its own
// subtree searched next, so a window that a window manager has put inside a frame is found too.
Window findWindow(Display *display, Window parent, const char *title)
{
    Window root = 0, ignored = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &ignored, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XTextProperty property;
        if (XGetTextProperty(display, children[i], &property,
                             XInternAtom(display, "_NET_WM_NAME", False)) &&
            property.value) {
            // The main window's title names the share before its end; without a share it
            // is the program's name and release.
            const QByteArray name(reinterpret_cast<const char *>(property.value));
            // kMainTitle is just the ending " — Quillfold", which the bare title "Quillfold v1.0"
            // lacks; a search for the main window therefore accepts that one as well, and a search
            // for another title does not.
            if (name.endsWith(title) ||
                (title == QByteArrayView(kMainTitle) && name == QByteArrayView(kBareTitle)))
                found = children[i];
            XFree(property.value);
        }
        if (!found)
            found = findWindow(display, children[i], title);
    }
    // Xlib allocated the array; `found` is a copied window id and stays usable after it is freed.
    if (children)
        XFree(children);
    return found;
}

// Searches the whole tree afresh on each pass, because the program may create the window at any
// time; returns 0 once the time is up.
Window waitForWindow(Display *display, const char *title)
{
    Window window = 0;
    QElapsedTimer timer;
    timer.start();
    while (!window && timer.elapsed() < 20000) {
        window = findWindow(display, DefaultRootWindow(display), title);
        if (!window)
            QThread::msleep(100);
    }
    return window;
}

void askToClose(Display *display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes the receiver read the data as longs: the protocol atom first, then the time.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib buffers requests; without the flush the message could stay in this process while the
    // caller waits for the program to end.
    XFlush(display);
}

// Looks at the root's direct children alone: window managers leave override-redirect windows there
// without putting them into a frame.
Window findTransientWindow(Display *display, qint64 pid, Window main)
{
    Window root = 0, ignored = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &ignored, &children, &count))
        return 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (children[i] == main || !XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || !attributes.override_redirect)
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *value = nullptr;
        // The call also succeeds for a window without this property, leaving `value` null, hence
        // the second test.
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &value) == Success &&
            value) {
            // Xlib returns 32-bit items as an array of longs, even where a long has 64 bits, so
            // the value is read as unsigned long.
            if (format == 32 && items == 1 &&
                qint64(*reinterpret_cast<unsigned long *>(value)) == pid)
                found = children[i];
            XFree(value);
        }
    }
    if (children)
        XFree(children);
    return found;
}

bool hasFakeInput(Display *display)
{
    // The extension call needs somewhere to put these numbers; the answer alone matters here.
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

namespace {

void moveTo(Display *display, QPoint where)
{
    // Screen -1 stands for the one the pointer is on. The last argument is a delay in XTEST, and
    // CurrentTime is 0, so the event comes at once.
    XTestFakeMotionEvent(display, -1, where.x(), where.y(), CurrentTime);
}

void leftButton(Display *display, bool down)
{
    XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
}

void key(Display *display, unsigned long keysym, bool down)
{
    // XTEST takes keycodes, so the keysym is looked up in the keyboard mapping first. Callers have
    // to pair each press with a release, or the server keeps the key down.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), down ? True : False, CurrentTime);
}

} // namespace

// The server handles requests in order, so the pointer has arrived before the button goes down.
// XSync waits for the server, not for the program to react.
void click(Display *display, QPoint where)
{
    moveTo(display, where);
    leftButton(display, true);
    leftButton(display, false);
    XSync(display, False);
}

void rightClick(Display *display, QPoint where)
{
    moveTo(display, where);
    XTestFakeButtonEvent(display, Button3, True, CurrentTime);
    XTestFakeButtonEvent(display, Button3, False, CurrentTime);
    XSync(display, False);
}

void hover(Display *display, QPoint where)
{
    // For (100, 50) the pointer visits (103, 53), (102, 52), (101, 51) and (100, 50). The sync and
    // the pause separate the steps, so that the program can see several movements instead of one
    // jump.
    for (int step = 3; step >= 0; --step) {
        moveTo(display, where + QPoint(step, step));
        XSync(display, False);
        QThread::msleep(30);
    }
}

void doubleClick(Display *display, QPoint where)
{
    // Sent together, so that the two clicks reach the server within the double-click
    // interval however busy this process is.
    moveTo(display, where);
    for (int i = 0; i < 2; ++i) {
        leftButton(display, true);
        leftButton(display, false);
    }
    XSync(display, False);
}

void typeText(Display *display, const QString &text)
{
    for (const QChar c : text) {
        // X names the keysyms of letters and digits by the character itself, but that of '.' is
        // called "period", so a lookup of "." would find nothing.
        const unsigned long keysym =
            c == QLatin1Char('.') ? XK_period : XStringToKeysym(QString(c).toLatin1().constData());
        key(display, keysym, true);
        key(display, keysym, false);
    }
    XSync(display, False);
}

// Control goes down before the key and up after it, so the key's press and release both fall
// within it: XK_a with `control` gives Ctrl+A. Releasing it last also keeps it from affecting
// later input.
void pressKey(Display *display, unsigned long keysym, bool control)
{
    if (control)
        key(display, XK_Control_L, true);
    key(display, keysym, true);
    key(display, keysym, false);
    if (control)
        key(display, XK_Control_L, false);
    XSync(display, False);
}

QProcessEnvironment programEnvironment(const QString &home, const QString &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("DISPLAY", display);
    // Forces the X11 platform, even when the tests are run from a Wayland session.
    env.insert("QT_QPA_PLATFORM", "xcb");
    // An inherited authority file belongs to the user's display, not to this server.
    env.remove("XAUTHORITY");
    return env;
}

// Compares role and name exactly and keeps duplicates in tree order, so a caller that needs one
// particular widget can check that the size is 1.
QList<AccessibleNode> matching(const QList<AccessibleNode> &nodes, const QString &role,
                               const QString &name)
{
    QList<AccessibleNode> found;
    for (const AccessibleNode &node : nodes) {
        if (node.role == role && node.name == name)
            found << node;
    }
    return found;
}

// Reads at least once, and returns the last reading even when the time ran out, so callers have to
// check the result themselves. `ready` also gets an empty list while the program has not
// registered.
QList<AccessibleNode> waitForTree(const AccessibilityBus &bus,
                                  const std::function<bool(const QList<AccessibleNode> &)> &ready)
{
    QList<AccessibleNode> nodes;
    QElapsedTimer timer;
    timer.start();
    do {
        nodes = bus.tree(QStringLiteral("quillfold"));
        if (ready(nodes))
            break;
        QThread::msleep(200);
    } while (timer.elapsed() < 20000);
    return nodes;
}

// Meant for failure messages: one line per widget with role, name and description, such as push
// button "OK" "" for a button without a description.
QString describe(const QList<AccessibleNode> &nodes)
{
    QStringList lines;
    for (const AccessibleNode &node : nodes)
        lines << node.role + " \"" + node.name + "\" \"" + node.description + '"';
    return lines.join('\n');
}

} // namespace qf::test
