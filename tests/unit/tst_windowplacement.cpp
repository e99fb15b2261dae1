// Where the window opens: the layout's place fits the screen it opens on, a stored place
// is kept while it can be reached and moved onto the nearest screen otherwise.

#include "windowplacement.h"

#include <QTest>

using namespace qf;

// Checks the arithmetic that decides where a window opens. A row gives placeWindow a window
// rectangle, the usable screen areas, the index of the home screen and whether the place was
// stored, or gives reachableOnScreens a window to test against the two fixed areas. Screens are
// plain rectangles here, so the rows need neither a display nor an application object. The data
// slots fill the tables, and the slot of the same name compares one row at a time.
Q_DECLARE_METATYPE(QList<QRect>)

namespace {

// A 1280x800 laptop with a panel of 32 at the top, and a 1024x768 screen to its right.
const QRect kLaptop(0, 32, 1280, 768);
const QRect kBeside(1280, 0, 1024, 768);

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT
private slots:
    void placesWindow_data();
    void placesWindow();
    void reachable_data();
    void reachable();
};

void TestWindowPlacement::placesWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<int>("home");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> one{kLaptop};
    const QList<QRect> two{kLaptop, kBeside};
    const QRect layout(285, 123, 1005, 694);

    // Both sizes fit, so only the corner moves: 1280 - 1005 = 275 across, and 32 + 768 - 694 = 106
    // down.
    QTest::newRow("layout place too large for the laptop: shrunk and moved in")
        << layout << one << 0 << false << QRect(275, 106, 1005, 694);
    QTest::newRow("layout place on a large screen stays")
        << layout << QList<QRect>{QRect(0, 0, 1920, 1200)} << 0 << false << layout;
    // Home index 1 picks the second area: x goes from 285 to its left edge 1280, y from 123 to 768
    // - 694 = 74.
    QTest::newRow("layout place on the second screen fits that one")
        << layout << two << 1 << false << QRect(1280, 74, 1005, 694);
    QTest::newRow("larger than the screen both ways")
        << QRect(-50, -50, 3000, 2000) << one << 0 << false << kLaptop;
    QTest::newRow("stored place partly off the screen but reachable stays")
        << QRect(900, 300, 1005, 694) << one << 0 << true << QRect(900, 300, 1005, 694);
    QTest::newRow("stored place on a screen gone: onto the nearest, size kept")
        << QRect(2400, 100, 800, 600) << one << 0 << true << QRect(480, 100, 800, 600);
    QTest::newRow("stored place far left: onto the laptop")
        << QRect(-3000, 200, 800, 600) << two << 0 << true << QRect(0, 200, 800, 600);
    // Home is 0, yet the second screen is expected: for a stored place nearness decides. Its right
    // edge gives 2304 - 800 = 1504.
    QTest::newRow("stored place right of both: onto the screen beside")
        << QRect(5000, 100, 800, 600) << two << 0 << true << QRect(1504, 100, 800, 600);
    QTest::newRow("stored title bar above the screen: moved down")
        << QRect(100, -500, 800, 600) << one << 0 << true << QRect(100, 32, 800, 600);
    QTest::newRow("stored size larger than the nearest screen: cut to it")
        << QRect(3000, 3000, 1600, 1000) << two << 0 << true << QRect(1280, 0, 1024, 768);
    QTest::newRow("no screen known: left alone") << QRect(5000, 5000, 800, 600) << QList<QRect>{}
                                                 << 0 << true << QRect(5000, 5000, 800, 600);
}

void TestWindowPlacement::placesWindow()
{
    QFETCH(QRect, window);
    QFETCH(QList<QRect>, areas);
    QFETCH(int, home);
    QFETCH(bool, stored);
    QFETCH(QRect, expected);
    QCOMPARE(placeWindow(window, areas, home, stored), expected);
}

void TestWindowPlacement::reachable_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("expected");
    QTest::newRow("inside") << QRect(100, 100, 400, 300) << true;
    // The areas end at x = 2304, so 2304 - 2204 = 100 pixels show, just enough.
    QTest::newRow("only its left 100 pixels show") << QRect(2204, 100, 400, 300) << true;
    QTest::newRow("only its left 99 pixels show") << QRect(2205, 100, 400, 300) << false;
    // The laptop's area ends at y = 800: 40 rows remain from 760, only 39 from 761.
    QTest::newRow("title bar 40 pixels above the bottom") << QRect(100, 760, 400, 300) << true;
    QTest::newRow("title bar cut by the bottom") << QRect(100, 761, 400, 300) << false;
    QTest::newRow("title bar under the top panel") << QRect(100, 0, 400, 300) << false;
    // A window of 30 by 20 can never show 100 by 40 pixels, so showing it whole has to be enough.
    QTest::newRow("a small window wholly shown") << QRect(1250, 100, 30, 20) << true;
    // Each screen shows 50 pixels, so the widths must be added up across areas to reach 100.
    QTest::newRow("across the seam of two screens") << QRect(1230, 100, 100, 300) << true;
}

void TestWindowPlacement::reachable()
{
    QFETCH(QRect, window);
    QFETCH(bool, expected);
    QCOMPARE(reachableOnScreens(window, {kLaptop, kBeside}), expected);
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
