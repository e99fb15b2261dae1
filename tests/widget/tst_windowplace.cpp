// Where the window opens on a laptop's 1280x800 screen with a 1024x768 screen to its
// right: the layout's place is made to fit the screen at the first start, a stored place
// off every screen is moved onto the nearest one with its size, a reachable one is kept.
// The stored height is the part between the menu bar and the status bar, as earlier
// versions without either wrote it: their files give the panes the same height, and what
// is stored is read back as the same window.

#include "clientenvironment.h"
#include "mainwindow.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptedprompter.h"
#include "testhome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSplitter>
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
    void storedHeightIsBetweenTheBars();
    void storedWindowIsRestored();

private:
    QString geometryFile() const
    {
        return m_home.path() + QStringLiteral("/.config/quillfold.conf");
    }
    void writeGeometry(const QByteArray &keys);
    QByteArray storedValue(const QByteArray &key) const;

    TestHome m_home;
};

void TestWindowPlace::writeGeometry(const QByteArray &keys)
{
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral(".config")));
    QFile::remove(geometryFile());
    if (keys.isEmpty())
        return;
    QFile out(geometryFile());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("[TApplication.MainForm]\n" + keys);
}

QByteArray TestWindowPlace::storedValue(const QByteArray &key) const
{
    QFile in(geometryFile());
    if (!in.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : in.readAll().split('\n')) {
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// The menu bar and the status bar take part of the window's height.
int barsHeight(const MainWindow &form)
{
    return form.height() - form.centralWidget()->height();
}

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
    // Where the window's frame stands then, without the menu bar and the status bar: they
    // make it taller downwards, or upwards where it stands on a screen's bottom edge.
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<bool>("onBottomEdge");
    // The offscreen platform draws a 2-pixel frame around the client area.
    QTest::newRow("first start: the layout's place cut to the laptop")
        << QByteArray() << QRect(271, 102, 1009, 698) << true;
    QTest::newRow("stored place on a screen gone: onto the nearest, size kept")
        << QByteArray("MainForm_Left=5000\nMainForm_Top=3000\nMainForm_Width=800\n"
                      "MainForm_Height=600\n")
        << QRect(1500, 164, 804, 604) << true;
    QTest::newRow("stored place far above: moved down onto the laptop")
        << QByteArray("MainForm_Left=100\nMainForm_Top=-2000\nMainForm_Width=800\n"
                      "MainForm_Height=600\n")
        << QRect(100, 0, 804, 604) << false;
    QTest::newRow("stored place across both screens stays")
        << QByteArray("MainForm_Left=1000\nMainForm_Top=100\nMainForm_Width=1005\n"
                      "MainForm_Height=600\n")
        << QRect(1000, 100, 1009, 604) << false;
}

void TestWindowPlace::opensOnScreen()
{
    QFETCH(QByteArray, stored);
    QFETCH(QRect, frame);
    QFETCH(bool, onBottomEdge);
    writeGeometry(stored);
    ScriptedPrompter prompter;
    {
        MainWindow form(nullptr, &prompter);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const int bars = barsHeight(form);
        QVERIFY(bars > 0);
        frame.setHeight(frame.height() + bars);
        if (onBottomEdge)
            frame.translate(0, -bars);
        QCOMPARE(form.frameGeometry(), frame);
        QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
        form.close();
    }
    // The place the window had is the place stored.
    QCOMPARE(storedValue("MainForm_Left"), QByteArray::number(frame.left()));
    QCOMPARE(storedValue("MainForm_Top"), QByteArray::number(frame.top()));
    QCOMPARE(storedValue("MainForm_Width"), QByteArray::number(frame.width() - 4));
}

// A file as earlier versions wrote it, with the layout's sizes: the panes get the height
// they had there, the window grows by its bars.
void TestWindowPlace::storedHeightIsBetweenTheBars()
{
    writeGeometry("GroupBox1_Width=500\nPanel1_Height=76\nMainForm_Left=100\n"
                  "MainForm_Top=20\nMainForm_Width=1005\nMainForm_Height=694\n");
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.centralWidget()->height(), 694);
    QCOMPARE(form.centralWidget()->height(), 694);
    QCOMPARE(form.runPanel()->height(), 76);
    QVERIFY(form.height() > 694);
    QCOMPARE(form.pos(), QPoint(100, 20)); // it fits the laptop as it is
    QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
}

// What a window stores, the next start shows again: the window's height, not a height
// shorter by its bars each time.
void TestWindowPlace::storedWindowIsRestored()
{
    writeGeometry(QByteArray());
    ScriptedPrompter prompter;
    QRect shown;
    int central = 0;
    {
        MainWindow form(nullptr, &prompter);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.setGeometry(120, 40, 900, 650); // as the person left it
        QTRY_COMPARE(form.geometry(), QRect(120, 40, 900, 650));
        central = form.centralWidget()->height();
        shown = form.geometry();
        QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
        form.close();
    }
    QCOMPARE(storedValue("MainForm_Height"), QByteArray::number(central));
    for (int start = 1; start <= 2; ++start) {
        MainWindow form(nullptr, &prompter);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.geometry(), shown);
        QCOMPARE(form.centralWidget()->height(), central);
        QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
        form.close();
    }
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
