// Where the window opens on a laptop's 1280x800 screen with a 1024x768 screen to its
// right: the layout's place is made to fit the screen at the first start, a stored place
// off every screen is moved onto the nearest one with its size, a reachable one is kept.

#include "clientenvironment.h"
#include "mainform.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "testhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QTest>

using namespace qf;
using namespace qf::test;

class TestWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void opensOnScreen_data();
    void opensOnScreen();

private:
    TestHome m_home;
};

void TestWindowPlace::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    setClientProgram(QStringLiteral("/nonexistent/cadaver")); // listings fail at once
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    QCOMPARE(areas.size(), 2);
    QVERIFY(areas.contains(QRect(0, 0, 1280, 800)));
    QVERIFY(areas.contains(QRect(1280, 0, 1024, 768)));
}

void TestWindowPlace::opensOnScreen_data()
{
    QTest::addColumn<QByteArray>("stored"); // the window's keys of the geometry file
    QTest::addColumn<QRect>("frame");       // where the window's frame stands then
    // The offscreen platform draws a 2-pixel frame around the client area.
    QTest::newRow("first start: the layout's place cut to the laptop")
        << QByteArray() << QRect(271, 102, 1009, 698);
    QTest::newRow("stored place on a screen gone: onto the nearest, size kept")
        << QByteArray("MainForm_Left=5000\nMainForm_Top=3000\nMainForm_Width=800\n"
                      "MainForm_Height=600\n")
        << QRect(1500, 164, 804, 604);
    QTest::newRow("stored place far above: moved down onto the laptop")
        << QByteArray("MainForm_Left=100\nMainForm_Top=-2000\nMainForm_Width=800\n"
                      "MainForm_Height=600\n")
        << QRect(100, 0, 804, 604);
    QTest::newRow("stored place across both screens stays")
        << QByteArray("MainForm_Left=1000\nMainForm_Top=100\nMainForm_Width=1005\n"
                      "MainForm_Height=600\n")
        << QRect(1000, 100, 1009, 604);
}

void TestWindowPlace::opensOnScreen()
{
    QFETCH(QByteArray, stored);
    QFETCH(QRect, frame);
    const QString file = m_home.path() + QStringLiteral("/.config/quillfold.conf");
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral(".config")));
    QFile::remove(file);
    if (!stored.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("[TApplication.MainForm]\n" + stored);
    }
    ScriptedPrompter prompter;
    {
        TMainForm form(nullptr, &prompter);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.frameGeometry(), frame);
        QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
        form.close();
    }
    // The place the window had is the place stored.
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray text = in.readAll();
    QVERIFY2(text.contains("MainForm_Left=" + QByteArray::number(frame.left()) + '\n'), text);
    QVERIFY2(text.contains("MainForm_Top=" + QByteArray::number(frame.top()) + '\n'), text);
    QVERIFY2(text.contains("MainForm_Width=" + QByteArray::number(frame.width() - 4) + '\n'), text);
}

int main(int argc, char **argv)
{
    // The screens are the platform's, fixed before the application starts.
    qputenv("QT_QPA_PLATFORM",
            "offscreen:configfile=" QUILLFOLD_SOURCE_DIR "/tests/data/offscreen-laptop.json");
    QApplication app(argc, argv);
    TestWindowPlace test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowplace.moc"
