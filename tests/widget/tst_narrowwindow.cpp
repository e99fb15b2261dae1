// The window's layout adapts to its width: the panes share a wider window, and a toolbar
// too narrow for its buttons puts the rest into an overflow menu instead of drawing them
// over one another.

#include "localpane.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "toolbarpanel.h"
#include "windowdriver.h"

#include <QTest>
#include <QToolButton>

using namespace qf;
using namespace qf::test;

// Shows a real MainWindow, resizes it and checks the geometry its layouts arrive at. The toolbar
// test runs once per width row, testing the visible buttons of two bars pairwise, then checks that
// the remote bar's commands are either visible or in its overflow list. The pane test compares
// both pane widths before and after widening. Each test builds its own window, while the home set
// up in initTestCase serves them all.
class TestNarrowWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void toolbarsNeverOverlap_data();
    void toolbarsNeverOverlap();
    void panesShareAWiderWindow();

private:
    TestHome m_home;
};

void TestNarrowWindow::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
}

void TestNarrowWindow::toolbarsNeverOverlap_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("overflows");
    QTest::newRow("the first start's width") << 1005 << false;
    QTest::newRow("half a laptop screen") << 683 << true;
    QTest::newRow("640 pixels") << 640 << true;
}

void TestNarrowWindow::toolbarsNeverOverlap()
{
    QFETCH(int, width);
    QFETCH(bool, overflows);
    // Declared before the window, so it is destroyed after the window that holds its address.
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(width, form.height());
    // resize() is bounded by the window's minimum size, so a minimum above the row's width makes
    // this time out.
    QTRY_COMPARE(form.width(), width);
    QCoreApplication::processEvents(); // the layout requests the resize posted

    for (const char *name : {"Panel3", "Panel4"}) {
        auto *bar = form.findChild<ToolbarPanel *>(QString::fromLatin1(name));
        QVERIFY(bar);
        QList<QRect> shown;
        for (QToolButton *button : bar->findChildren<QToolButton *>()) {
            // Asks about the button relative to the bar; a hidden button's geometry says nothing
            // about what is drawn.
            if (!button->isVisibleTo(bar))
                continue;
            const QRect place = button->geometry();
            // QRect::right() is left + width - 1: in a bar 100 wide, a button at 80 with width 20
            // ends at 99 and fits.
            QVERIFY2(place.left() >= 0 && place.right() < bar->width(),
                     qPrintable(button->objectName()));
            for (const QRect &other : std::as_const(shown))
                QVERIFY2(!place.intersects(other), qPrintable(button->objectName()));
            shown << place;
        }
    }
    // Every remote command is still reached: its button, or the overflow menu.
    auto *remoteBar = form.findChild<ToolbarPanel *>(QStringLiteral("Panel3"));
    const QList<QAction *> overflow = remoteBar->overflowActions();
    QCOMPARE(!overflow.isEmpty(), overflows);
    for (const char *name :
         {"CopyFromBucket", "UpBtn", "SelectAllBtn", "DelBtn", "AddBtn", "RenameBtn"}) {
        QToolButton *command = button(form, name);
        QVERIFY2(command->isVisibleTo(remoteBar) || overflow.contains(command->defaultAction()),
                 name);
    }
}

void TestNarrowWindow::panesShareAWiderWindow()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int localBefore = form.localPane()->width();
    const int remoteBefore = form.remotePane()->width();
    form.resize(form.width() + 400, form.height());
    // Of the 400 added pixels each pane must gain more than 100, so an uneven split passes but one
    // pane taking nearly everything fails.
    QTRY_VERIFY(form.localPane()->width() > localBefore + 100);
    QVERIFY(form.remotePane()->width() > remoteBefore + 100);
}

QTEST_MAIN(TestNarrowWindow)
#include "tst_narrowwindow.moc"
