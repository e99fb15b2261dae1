// Command runs driven by stand-ins for the client: one prints batches of output on
// demand (the log's batch and 500-line rules, the notice, the toolbars and Escape), the
// other takes its script line by line and answers by the names in each line (the outcome
// of every line, safe downloads, whole log lines and the summary that closes the log).

#include "clientenvironment.h"
#include "localfiles.h"
#include "mainform.h"
#include "partfiles.h"
#include "runhub.h"
#include "scriptbuilders.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "toolbarpanel.h"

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

int logLines(const QPlainTextEdit *log)
{
    return log->document()->isEmpty() ? 0 : log->document()->blockCount();
}

const QString kBatchClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/fake-cadaver");
const QString kLineClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/line-cadaver");

// Counts the log steps and keeps the log as the client's output left it, before the
// summary and the listing that follows the run add lines of their own; watches that no
// line of the log is ever made of progress dots alone.
class CountingForm : public TMainForm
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
        TMainForm::commandAppendLog(lines);
        countDotLines();
    }
    void commandOpenLine(const QString &text) override
    {
        TMainForm::commandOpenLine(text);
        countDotLines();
    }
    void commandSummary(const QString &line) override
    {
        linesAtEnd = logLines(logView);
        lastLineAtEnd = logView->document()->lastBlock().text();
        TMainForm::commandSummary(line);
    }
    void commandEndUI() override
    {
        logAtEnd = logView->toPlainText();
        TMainForm::commandEndUI();
    }

private:
    void countDotLines()
    {
        for (QTextBlock block = logView->document()->begin(); block.isValid();
             block = block.next()) {
            const QString text = block.text().trimmed();
            if (!text.isEmpty() && text.count('.') == text.size())
                ++dotLines;
        }
    }
};

QString lastLogLine(const TMainForm &form)
{
    return form.logView->document()->lastBlock().text();
}

void pressEscape(TMainForm &form)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_Escape);
}

bool runsEnded(const TMainForm &form)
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
    void startRun(TMainForm &form, const QString &plan);
    void startScript(TMainForm &form, const QString &script, bool download);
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

void TestCommandRuns::startRun(TMainForm &form, const QString &plan)
{
    setClientProgram(kBatchClient);
    form.serverAddress = plan; // the stand-in reads its plan where the client takes the server
    form.commandScript = QStringLiteral("ls");
    form.refreshLocalAfterCommand = false;
    form.startCommandRun();
}

void TestCommandRuns::startScript(TMainForm &form, const QString &script, bool download)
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
    form.logView->setPlainText("left from before");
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
    TMainForm form;
    startRun(form, "1,1,1");
    QTRY_VERIFY(!form.remoteToolbar->isEnabled());
    QVERIFY(!form.localToolbar->isEnabled());
    QCOMPARE(form.localToolbar->caption(), QStringLiteral("Esc - cancel... "));
    QCOMPARE(form.busyBar->maximum(), 0); // marquee
    // A listing run that ends meanwhile leaves the command run's toolbars disabled.
    form.listRemoteFolder();
    QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 1 || runsEnded(form), 10000);
    if (!form.commandScript.isEmpty())
        QVERIFY(!form.remoteToolbar->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QTRY_VERIFY(form.remoteToolbar->isEnabled() && form.localToolbar->isEnabled());
    QVERIFY(form.localToolbar->caption().isEmpty());
    QTRY_COMPARE(form.busyBar->maximum(), 100);
}

void TestCommandRuns::escapeWhileIdleDoesNothing()
{
    TMainForm form;
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 10000);
    form.logView->setPlainText("quiet");
    pressEscape(form);
    form.handleWindowKey(Qt::Key_Escape);
    QCOMPARE(form.logView->toPlainText(), QStringLiteral("quiet"));
}

void TestCommandRuns::escapeTwiceCancelsTwice()
{
    TMainForm form;
    startRun(form, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    QTRY_VERIFY(!form.logView->toPlainText().isEmpty());
    form.show();
    pressEscape(form);
    pressEscape(form);
    const QString cancel = QStringLiteral("Quillfold: Esc - Cancellation of the operation...");
    QCOMPARE(form.logView->toPlainText().count(cancel), 2);
    // The run ends early; the listing that follows it meets the same stand-in.
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty(), 4000);
    QVERIFY(form.logView->toPlainText().count("1\n") < 20);
    form.endAllClients();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 5000);
}

void TestCommandRuns::statusLineSitsBelowTheLog()
{
    TMainForm form;
    QCOMPARE(form.statusLine, form.findChild<QLabel *>("StatusLabel"));
    QCOMPARE(form.statusLine->parentWidget(), form.statusBar()); // the window's status line
    form.resize(800, 600);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 10000);
    QVERIFY(form.statusLine->isVisible());
    const auto top = [&form](const QWidget *w) { return w->mapTo(&form, QPoint(0, 0)).y(); };
    const auto bottom = [&](const QWidget *w) { return top(w) + w->height(); };
    QVERIFY(top(form.statusLine) >= bottom(form.logView));
    QVERIFY(top(form.statusLine) >= bottom(form.busyBar));
    QCOMPARE(form.statusLine->textFormat(), Qt::PlainText); // a name is never markup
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
    QCOMPARE(form.statusLine->text(), summary);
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
    QCOMPARE(form.statusLine->text(),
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
    const int linesWhileGrowing = logLines(form.logView);
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(form).contains(": [........"), 10000);
    QCOMPARE(logLines(form.logView), linesWhileGrowing);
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
    QCOMPARE(form.statusLine->text(), summary);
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
    auto *form = new TMainForm(nullptr, &prompter);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(*form), 10000); // the first listing adds its notes
    startScript(*form, downloadScript(".", local.path() + "/", {"crawl.bin"}), true);
    QTRY_VERIFY_WITH_TIMEOUT(lastLogLine(*form).contains("crawl.bin: [.."), 10000);
    prompter.answers.enqueue(true); // "Cadaver is active! Finish the process?"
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
    QCOMPARE(form.statusLine->text(), summary);
    QCOMPARE(form.logAtEnd.section('\n', -1), summary);
}

QTEST_MAIN(TestCommandRuns)
#include "tst_commandruns.moc"
