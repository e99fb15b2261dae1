// The keyboard focus stays where the person put it: no run moves it, so F5 copies the way
// the person chose; the pane that has it is marked, the log has a key of its own,
// and the copy commands' hints name where they copy to. The client is a stand-in that
// records every line it is fed.

#include "clientenvironment.h"
#include "listingfixture.h"
#include "localpane.h"
#include "mainwindow.h"
#include "recordedruns.h"
#include "remotepane.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>

using namespace qf;
using namespace qf::test;

namespace {

int runsWith(const QStringList &runs, const QString &command)
{
    int count = 0;
    for (const QString &run : runs)
        count += run.contains(QRegularExpression(QStringLiteral("(^|\\n)%1 ").arg(command)));
    return count;
}

} // namespace

class TestActivePane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void runsLeaveTheFocusWhereItIs_data();
    void runsLeaveTheFocusWhereItIs();
    void secondF5AfterADownloadDownloadsAgain();
    void focusedPaneIsMarked_data();
    void focusedPaneIsMarked();
    void logHasAKeyOfItsOwn();
    void copyHintsNameWhereTheyCopyTo();

private:
    void openOnDocs(MainWindow &form);

    TestHome m_home;
    StandInClients m_clients;
};

void TestActivePane::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_clients.create());
    m_home.activate();
    setClientProgram(m_clients.recorder());
    QFile file(m_home.path() + QStringLiteral("/up.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("to be uploaded\n");
}

void TestActivePane::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestActivePane::cleanup()
{
    m_clients.clearRecords();
    QFile::remove(m_home.path() + QStringLiteral("/a.txt"));
    QFile::remove(m_home.path() + QStringLiteral("/b.txt"));
}

// Shown and active, its first listing ended; the list holds a folder of two files with the
// first file current, and the tree's current node is up.txt in the home folder.
void TestActivePane::openOnDocs(MainWindow &form)
{
    QVERIFY(openForm(form));
    form.setCurrentRemoteFolder(QStringLiteral("./docs"));
    form.listingFillList(QStringLiteral("./docs"), form.remotePane()->lastListingSerial(),
                         listingOf({"a.txt", "b.txt"}));
    QVERIFY(selectRemote(form, {"a.txt"}));
    QVERIFY(selectLocalNode(form, m_home.path() + QStringLiteral("/up.txt")));
    m_clients.clearRecords();
}

void TestActivePane::runsLeaveTheFocusWhereItIs_data()
{
    QTest::addColumn<Pane>("pane");
    QTest::addColumn<QString>("run"); // what starts the run
    QTest::newRow("a listing ends while the tree has the focus") << Pane::Tree << "listing";
    QTest::newRow("a listing ends while the list has the focus") << Pane::List << "listing";
    QTest::newRow("a download ends while the list has the focus") << Pane::List << "F5";
    QTest::newRow("an upload ends while the tree has the focus") << Pane::Tree << "F5";
}

void TestActivePane::runsLeaveTheFocusWhereItIs()
{
    QFETCH(Pane, pane);
    QFETCH(QString, run);
    ScriptedPrompter prompter;
    prompter.answers << true << true;
    MainWindow form(nullptr, &prompter);
    openOnDocs(form);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(focusPane(form, pane));

    if (run == QLatin1String("listing")) {
        // The step a listing run ends with, as late as it may come.
        form.listingFillList(QStringLiteral("./docs"), form.remotePane()->lastListingSerial(),
                             listingOf({"/sub", "c.txt"}));
        QCOMPARE(form.remotePane()->entryNames(), QStringList({"/sub", "c.txt"}));
    } else {
        QTest::keyClick(paneView(form, pane), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
        QVERIFY(!m_clients.recordedRuns().isEmpty()); // a run did take place
    }

    QCOMPARE(QApplication::focusWidget(), paneView(form, pane));
}

// Download a.txt, move to the next entry, F5 again: the second F5 downloads b.txt; the
// selected local file is never uploaded over the share's.
void TestActivePane::secondF5AfterADownloadDownloadsAgain()
{
    ScriptedPrompter prompter;
    prompter.answers << true << true;
    MainWindow form(nullptr, &prompter);
    openOnDocs(form);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(focusPane(form, Pane::List));

    QTest::keyClick(remoteView(form), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);

    const QStringList runs = m_clients.recordedRuns();
    QCOMPARE(runsWith(runs, QStringLiteral("put")), 0);
    QCOMPARE(runsWith(runs, QStringLiteral("get")), 2);
    QVERIFY2(runs.join('\n').contains(QStringLiteral("b.txt")), qPrintable(runs.join('\n')));
}

void TestActivePane::focusedPaneIsMarked_data()
{
    QTest::addColumn<bool>("activated"); // the window has become the active one
    QTest::addColumn<Pane>("pane");      // the pane that has or will take the focus
    QTest::newRow("the tree") << true << Pane::Tree;
    QTest::newRow("the list") << true << Pane::List;
    // Without a window manager nothing activates the window and the focus never changes:
    // the pane that takes the focus once it is activated is marked from the start.
    QTest::newRow("the tree, as the window is shown") << false << Pane::Tree;
}

void TestActivePane::focusedPaneIsMarked()
{
    QFETCH(bool, activated);
    QFETCH(Pane, pane);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    if (activated) {
        openOnDocs(form);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(focusPane(form, pane));
    } else {
        // Shown, and the window system's answer not yet handled: not active, as a window
        // stays that no window manager activates.
        form.show();
        QVERIFY(!form.isActiveWindow());
        QCOMPARE(form.focusWidget(), paneView(form, pane));
    }

    QCOMPARE(form.localPane()->isActive(), pane == Pane::Tree);
    QCOMPARE(form.remotePane()->isActive(), pane == Pane::List);
    // The resting pane draws its selection muted, the active one in the highlight colour.
    const QColor highlight = form.palette().color(QPalette::Active, QPalette::Highlight);
    QWidget *active = paneView(form, pane);
    QWidget *resting = paneView(form, pane == Pane::Tree ? Pane::List : Pane::Tree);
    QCOMPARE(active->palette().color(QPalette::Active, QPalette::Highlight), highlight);
    QVERIFY(resting->palette().color(QPalette::Active, QPalette::Highlight) != highlight);
}

// The log is off the Tab chain (the window's keys test goes through it) but has a key.
void TestActivePane::logHasAKeyOfItsOwn()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openOnDocs(form);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(focusPane(form, Pane::List));
    QTest::keyClick(remoteView(form), Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), form.findChild<QPlainTextEdit *>("LogMemo"));
}

void TestActivePane::copyHintsNameWhereTheyCopyTo()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openOnDocs(form);
    QVERIFY(!QTest::currentTestFailed());

    const QString download = action(form, "DownloadAction")->toolTip();
    QVERIFY2(download.startsWith(QStringLiteral("Copy to computer: to ") + m_home.path()),
             qPrintable(download));
    QVERIFY2(download.endsWith(QStringLiteral("(F5)")), qPrintable(download));
    QVERIFY2(action(form, "UploadAction")->toolTip().contains(QStringLiteral("./docs")),
             qPrintable(action(form, "UploadAction")->toolTip()));

    // Another local folder, another download hint.
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Pictures")));
    QVERIFY(selectFreshLocalNode(form, m_home.path() + QStringLiteral("/Pictures")));
    QVERIFY2(action(form, "DownloadAction")->toolTip().contains(QStringLiteral("/Pictures")),
             qPrintable(action(form, "DownloadAction")->toolTip()));
}

QTEST_MAIN(TestActivePane)
#include "tst_activepane.moc"
