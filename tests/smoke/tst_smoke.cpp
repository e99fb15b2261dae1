// The real program under Xvfb with the xcb platform: its window appears where the
// geometry file says and it closes cleanly when the window manager asks it to.

#include "testhome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace qf::test;

namespace {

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
        if (XGetTextProperty(display, children[i], &property, XInternAtom(display, "_NET_WM_NAME", False)) &&
            property.value) {
            if (QByteArray(reinterpret_cast<const char *>(property.value)) == title)
                found = children[i];
            XFree(property.value);
        }
        if (!found)
            found = findWindow(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

class TestSmoke : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowOpensWithStoredGeometryAndClosesCleanly();

private:
    QProcess m_xvfb;
    QString m_display;
};

void TestSmoke::initTestCase()
{
    for (int n = 91; n < 140 && m_display.isEmpty(); ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
            QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        m_display = QStringLiteral(":%1").arg(n);
    }
    QVERIFY(!m_display.isEmpty());
    m_xvfb.start(QStringLiteral("Xvfb"), {m_display, "-screen", "0", "1600x1000x24", "-nolisten",
                                         "tcp"});
    QVERIFY2(m_xvfb.waitForStarted(), qPrintable(m_xvfb.errorString()));
    const QString socket = "/tmp/.X11-unix/X" + m_display.mid(1);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 10000);
}

void TestSmoke::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished(5000);
}

void TestSmoke::windowOpensWithStoredGeometryAndClosesCleanly()
{
    TestHome home;
    QVERIFY(QDir(home.path()).mkpath(".config"));
    QFile conf(home.path() + "/.config/quillfold.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Other]\nkeep=1\n[TApplication.MainForm]\nGroupBox1_Width=300\n"
               "Panel1_Height=120\nMainForm_Left=100\nMainForm_Top=80\n"
               "MainForm_Width=900\nMainForm_Height=600\n");
    conf.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("DISPLAY", m_display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("XAUTHORITY");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUILLFOLD_BINARY_DIR "/src/app/quillfold"), {});
    QVERIFY(program.waitForStarted());

    Display *display = XOpenDisplay(m_display.toLatin1().constData());
    QVERIFY(display);
    Window window = 0;
    QElapsedTimer timer;
    timer.start();
    while (!window && timer.elapsed() < 20000) {
        window = findWindow(display, DefaultRootWindow(display), "Quillfold v1.0");
        if (!window)
            QThread::msleep(100);
    }
    QVERIFY2(window, "the main window did not appear");

    XWindowAttributes attributes;
    QTRY_VERIFY_WITH_TIMEOUT(XGetWindowAttributes(display, window, &attributes) &&
                                 attributes.map_state == IsViewable,
                             10000);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    QCOMPARE(x, 100);
    QCOMPARE(y, 80);
    QCOMPARE(attributes.width, 900);
    QCOMPARE(attributes.height, 600);

    // Close it the way a window manager does: WM_DELETE_WINDOW.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);

    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray saved = conf.readAll();
    QVERIFY2(saved.startsWith("[Other]\nkeep=1\n[TApplication.MainForm]\nGroupBox1_Width=300\n"
                              "Panel1_Height=120\nMainForm_Left=100\nMainForm_Top=80\n"
                              "MainForm_Width=900\nMainForm_Height=600\n"),
             saved.constData());
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
