// Command runs driven by stand-ins for the client: one prints batches of output on
// demand (the log's batch and 500-line rules, the notice, the toolbars and Escape), the
// other takes its script line by line and answers by the names in each line (the outcome
// of every line, safe downloads, whole log lines and the summary that closes the log).

#include "clientenvironment.h"
#include "localfiles.h"
#include "localpane.h"
#include "mainwindow.h"
#include "partfiles.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptbuilders.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "toolbarpanel.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace qf;
using namespace qf::test;

namespace {

const QString kBatchClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/fake-cadaver");
const QString kLineClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/line-cadaver");

// Counts the log steps and keeps the log as the client's output left it, before the
// summary and the listing that follows the run add lines of their own; watches that no
// line of the log is ever made of progress dots alone.
class CountingForm : public MainWindow
{
public:
    int appendCalls = 0;
    int linesAtEnd = -1;
    QString lastLineAtEnd;
    QString logAtEnd; // the whole log when the run's end step begins, summary included
    int dotLines = 0;
    void commandAppendLog(const QStringList &lines) override
    {
        ++appendCalls;
        MainWindow::commandAppendLog(lines);
        countDotLines();
    }
    void commandOpenLine(const QString &text) override
    {
        MainWindow::commandOpenLine(text);
        countDotLines();
    }
    void commandSummary(const QString &line) override
    {
        linesAtEnd = runPanel()->logLineCount();
        lastLineAtEnd = runPanel()->lastLogLine();
        MainWindow::commandSummary(line);
    }
    void commandEndUI() override
    {
        logAtEnd = runPanel()->logText();
        MainWindow::commandEndUI();
    }

private:
    void countDotLines()
    {
        for (const QString &line : runPanel()->logText().split(QLatin1Char('\n'))) {
            const QString text = line.trimmed();
            if (!text.isEmpty() && text.count('.') == text.size())
                ++dotLines;
        }
    }
};

QString lastLogLine(const MainWindow &form)
{
    return form.runPanel()->lastLogLine();
}

void pressEscape(MainWindow &form)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_Escape);
}

bool runsEnded(const MainWindow &form)
{
    return form.commandScript.isEmpty() && form.runHub()->liveRuns() == 0;
}

} // namespace

class TestCommandRuns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void logKeepsBatchesUpTo500Lines_data();
    void logKeepsBatchesUpTo500Lines();
    void runDisablesToolbarsAndShowsNotice();
    void escapeWhileIdleDoesNothing();
    void escapeTwiceCancelsTwice();
    void statusLineSitsBelowTheLog();
    void summaryNamesFailedDownload();
    void failedDownloadLeavesOldFile();
    void progressWrittenInPiecesIsOneLine();
    void overflowingOutputCannotHideFailure();
    void cancelledDownloadLeavesOldFile();
    void closingDuringDownloadLeavesOldFile();
    void otherOperationsReportTheSameWay_data();
    void otherOperationsReportTheSameWay();

private:
    void startRun(MainWindow &form, const QString &plan);
    void startScript(MainWindow &form, const QString &script, bool download);
    TestHome m_home;
};

void TestCommandRuns::initTestCase()
{
    m_home.activate();
    setClientProgram(kBatchClient);
    QVERIFY(writeFile(m_home.path() + "/up.txt", "to be uploaded\n"));
}

void TestCommandRuns::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestCommandRuns::startRun(MainWindow &form, const QString &plan)
{
    setClientProgram(kBatchClient);
    form.serverAddress = plan; // the stand-in reads its plan where the client takes the server
    form.commandScript = QStringLiteral("ls");
    form.refreshLocalAfterCommand = false;
    form.startCommandRun();
}

void TestCommandRuns::startScript(MainWindow &form, const QString &script, bool download)
{
    setClientProgram(kLineClient);
    form.serverAddress.clear();
    form.commandScript = script;
    form.refreshLocalAfterCommand = download;
    form.startCommandRun();
}

void TestCommandRuns::logKeepsBatchesUpTo500Lines_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("appends");
    QTest::newRow("600 at once empty the log") << "600" << 0 << true;
    QTest::newRow("498 then 2 keep 500") << "498,2" << 500 << true;
    QTest::newRow("498 then 3 empty the log") << "498,3" << 0 << true;
    QTest::newRow("blanks only append nothing") << "blank" << 0 << false;
    // Its blank lines stand between others: they show as empty lines.
    QTest::newRow("blank batch between two") << "2,blank,3" << 8 << true;
}

void TestCommandRuns::logKeepsBatchesUpTo500Lines()
{
    QFETCH(QString, plan);
    QFETCH(int, lines);
    QFETCH(bool, appends);
    CountingForm form;
    fillLog(form, "left from before");
    startRun(form, plan);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    // The stand-in's batches may reach the program in pieces; a blank one never does.
    QCOMPARE(form.appendCalls > 0, appends);
    QCOMPARE(form.linesAtEnd, lines);
    if (lines > 0)
        QCOMPARE(form.lastLineAtEnd, plan.section(',', -1));
}

void TestCommandRuns::runDisablesToolbarsAndShowsNotice()
{
    MainWindow form;
    startRun(form, "1,1,1");
    QTRY_VERIFY(!form.remotePane()->toolbarEnabled());
    QVERIFY(!form.localPane()->toolbarEnabled());
    QCOMPARE(form.localPane()->toolbarCaption(), QStringLiteral("Esc - cancel... "));
    QCOMPARE(form.runPanel()->barMaximum(), 0); // marquee
    // A listing run that ends meanwhile leaves the command run's toolbars disabled.
    form.listRemoteFolder();
    QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 1 || runsEnded(form), 10000);
    if (!form.commandScript.isEmpty())
        QVERIFY(!form.remotePane()->toolbarEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QTRY_VERIFY(form.remotePane()->toolbarEnabled() && form.localPane()->toolbarEnabled());
    QVERIFY(form.localPane()->toolbarCaption().isEmpty());
    QTRY_COMPARE(form.runPanel()->barMaximum(), 100);
}

void TestCommandRuns::escapeWhileIdleDoesNothing()
{
    MainWindow form;
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 10000);
    fillLog(form, "quiet");
    pressEscape(form);
    form.handleWindowKey(Qt::Key_Escape);
    QCOMPARE(form.runPanel()->logText(), QStringLiteral("quiet"));
}

void TestCommandRuns::escapeTwiceCancelsTwice()
{
    MainWindow form;
    startRun(form, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    QTRY_VERIFY(!form.runPanel()->logText().isEmpty());
    form.show();
    pressEscape(form);
    pressEscape(form);
    const QString cancel = QStringLiteral("Quillfold: Esc - Cancellation of the operation...");
    QCOMPARE(form.runPanel()->logText().count(cancel), 2);
    // The run ends early; the listing that follows it meets the same stand-in.
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty(), 4000);
    QVERIFY(form.runPanel()->logText().count("1\n") < 20);
    form.endAllClients();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 5000);
}

void TestCommandRuns::statusLineSitsBelowTheLog()
{
    MainWindow form;
    QCOMPARE(statusLine(form), form.findChild<QLabel *>("StatusLabel"));
    QCOMPARE(statusLine(form)->parentWidget(), form.statusBar()); // the window's status line
    form.resize(800, 600);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 10000);
    QVERIFY(statusLine(form)->isVisible());
    const auto top = [&form](const QWidget *w) { return w->mapTo(&form, QPoint(0, 0)).y(); };
    const auto bottom = [&](const QWidget *w) { return top(w) + w->height(); };
    QVERIFY(top(statusLine(form)) >= bottom(form.runPanel())); // below the log and the bar
    QCOMPARE(statusLine(form)->textFormat(), Qt::PlainText);   // a name is never markup
}

void TestCommandRuns::summaryNamesFailedDownload()
{
    QTemporaryDir local;
    CountingForm form;
    startScript(
        form, downloadScript(".", local.path() + "/", {"a.txt", "b.txt", "z_locked.txt", "c.txt"}),
        true);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    const QString summary = "Quillfold: 3 of 4 done; failed: z_locked.txt (403 Forbidden)";
    QCOMPARE(form.runPanel()->statusText(), summary);
    QCOMPARE(form.logAtEnd.section('\n', -1), summary);
    // The log names the files the person chose, never the part files behind them.
    QVERIFY2(form.logAtEnd.contains("Downloading `/dav/a.txt' to " + local.path() + "/a.txt: [.."),
             qPrintable(form.logAtEnd));
    QVERIFY(!form.logAtEnd.contains(".quillfold-"));
    QCOMPARE(readFile(local.filePath("a.txt")), QByteArray("downloaded a.txt\n"));
    QVERIFY(!QFileInfo::exists(local.filePath("z_locked.txt")));
    QCOMPARE(partFilesIn(local.path()), QStringList());
}

void TestCommandRuns::failedDownloadLeavesOldFile()
{
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("missing.txt"), "old bytes"));
    QVERIFY(writeFile(local.filePath("z_locked.txt"), "old locked bytes"));
    QVERIFY(writeFile(local.filePath("fine.txt"), "old fine bytes"));
    CountingForm form;
    startScript(
        form, downloadScript(".", local.path() + "/", {"missing.txt", "fine.txt", "z_locked.txt"}),
        true);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QCOMPARE(readFile(local.filePath("missing.txt")), QByteArray("old bytes"));
    QCOMPARE(readFile(local.filePath("z_locked.txt")), QByteArray("old locked bytes"));
    QCOMPARE(readFile(local.filePath("fine.txt")), QByteArray("downloaded fine.txt\n"));
    QCOMPARE(partFilesIn(local.path()), QStringList());
    // The script lists the last entry first; the failures show in the order they came.
    QCOMPARE(form.runPanel()->statusText(),
             QStringLiteral("Quillfold: 1 of 3 done; failed: z_locked.txt (403 Forbidden), "
                            "missing.txt (404 Not Found)"));
}

void TestCommandRuns::progressWrittenInPiecesIsOneLine()
{
    QTemporaryDir local;
    CountingForm form;
    startScript(form, downloadScript(".", local.path() + "/", {"slow.bin"}), true);
    // While the dots come, the growing line is the log's last line, and it is one line.
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(form).contains(": [.."), 10000);
    const int linesWhileGrowing = form.runPanel()->logLineCount();
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(form).contains(": [........"), 10000);
    QCOMPARE(form.runPanel()->logLineCount(), linesWhileGrowing);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QCOMPARE(form.dotLines, 0);
    const QString whole = "Downloading `/dav/slow.bin' to " + local.path() + "/slow.bin: [" +
                          QString(20, '.') + " succeeded.";
    QVERIFY2(form.logAtEnd.split('\n').contains(whole), qPrintable(form.logAtEnd));
    QCOMPARE(readFile(local.filePath("slow.bin")), QByteArray(20, 'x'));
}

void TestCommandRuns::overflowingOutputCannotHideFailure()
{
    QTemporaryDir local;
    CountingForm form;
    // The script runs the last entry first: the failure, then 600 lines of output.
    startScript(form, downloadScript(".", local.path() + "/", {"many.txt", "z_locked.txt"}), true);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QVERIFY(!form.logAtEnd.contains("403 Forbidden\n")); // the 500-line rule emptied the log
    const QString summary = "Quillfold: 1 of 2 done; failed: z_locked.txt (403 Forbidden)";
    QCOMPARE(form.logAtEnd.section('\n', -1), summary);
    QCOMPARE(form.runPanel()->statusText(), summary);
}

void TestCommandRuns::cancelledDownloadLeavesOldFile()
{
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("crawl.bin"), "old bytes"));
    CountingForm form;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 10000); // the first listing adds its notes
    startScript(form, downloadScript(".", local.path() + "/", {"b.txt", "crawl.bin", "a.txt"}),
                true);
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(form).contains("crawl.bin: [.."), 10000);
    pressEscape(form);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QCOMPARE(readFile(local.filePath("crawl.bin")), QByteArray("old bytes"));
    QCOMPARE(partFilesIn(local.path()), QStringList());
    QVERIFY(!QFileInfo::exists(local.filePath("b.txt"))); // never ran
    const QStringList log = form.logAtEnd.split('\n');
    QCOMPARE(log.last(), QStringLiteral("Quillfold: cancelled after 1 of 3"));
    QVERIFY(log.indexOf("Quillfold: Esc - Cancellation of the operation...") < log.size() - 1);
    QCOMPARE(readFile(local.filePath("a.txt")), QByteArray("downloaded a.txt\n"));
}

void TestCommandRuns::closingDuringDownloadLeavesOldFile()
{
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("crawl.bin"), "old bytes"));
    ScriptedPrompter prompter;
    auto *form = new MainWindow(nullptr, &prompter);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(*form), 10000); // the first listing adds its notes
    startScript(*form, downloadScript(".", local.path() + "/", {"crawl.bin"}), true);
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(*form).contains("crawl.bin: [.."), 10000);
    prompter.answers.enqueue(true); // Stop and quit
    QVERIFY(form->close());
    // Closing waits for the run: by now its part file is gone, the old file untouched.
    QCOMPARE(readFile(local.filePath("crawl.bin")), QByteArray("old bytes"));
    QCOMPARE(partFilesIn(local.path()), QStringList());
}

void TestCommandRuns::otherOperationsReportTheSameWay_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("summary");
    QTest::newRow("upload") << uploadScript("./docs", {{"/nonexistent/gone.txt", "gone.txt"},
                                                       {m_home.path() + "/up.txt", "up.txt"}})
                            << "Quillfold: 1 of 2 done; failed: gone.txt (Could not open file: "
                               "No such file or directory)";
    QTest::newRow("delete") << deleteScript("./docs", {"a.txt", "z_locked.txt"})
                            << "Quillfold: 1 of 2 done; failed: z_locked.txt (403 Forbidden)";
    QTest::newRow("rename: unset overwrite does not count")
        << renameScript("./docs", "z_locked.txt", "b.txt")
        << "Quillfold: 0 of 1 done; failed: z_locked.txt (412 Precondition Failed)";
    QTest::newRow("new folder") << newFolderScript("./docs", " new folder ")
                                << "Quillfold: 1 of 1 done";
}

void TestCommandRuns::otherOperationsReportTheSameWay()
{
    QFETCH(QString, script);
    QFETCH(QString, summary);
    CountingForm form;
    startScript(form, script, false);
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QCOMPARE(form.runPanel()->statusText(), summary);
    QCOMPARE(form.logAtEnd.section('\n', -1), summary);
}

QTEST_MAIN(TestCommandRuns)
#include "tst_commandruns.moc"
