// Command runs driven by a stand-in for the client that prints batches of output on
// demand: the log's batch and 500-line rules, the notice, the toolbars and Escape.

#include "clientenvironment.h"
#include "mainform.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "toolbarpanel.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QProgressBar>
#include <QTest>

using namespace qf;
using namespace qf::test;

namespace {

int logLines(const QPlainTextEdit *log)
{
    return log->document()->isEmpty() ? 0 : log->document()->blockCount();
}

// Counts the log steps and keeps the log as the command run left it, before the
// listing that follows the run can add notes of its own.
class CountingForm : public TMainForm
{
public:
    int appendCalls = 0;
    int linesAtEnd = -1;
    QString lastLineAtEnd;
    void commandAppendLog(const QStringList &lines) override
    {
        ++appendCalls;
        TMainForm::commandAppendLog(lines);
    }
    void commandEndUI() override
    {
        linesAtEnd = logLines(LogMemo);
        lastLineAtEnd = LogMemo->document()->lastBlock().text();
        TMainForm::commandEndUI();
    }
};

void pressEscape(TMainForm &form)
{
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_Escape);
}

bool runsEnded(const TMainForm &form)
{
    return form.CommandScript.isEmpty() && form.runHub()->liveRuns() == 0;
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

private:
    void startRun(TMainForm &form, const QString &plan);
    TestHome m_home;
};

void TestCommandRuns::initTestCase()
{
    m_home.activate();
    setClientProgram(QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/fake-cadaver"));
}

void TestCommandRuns::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestCommandRuns::startRun(TMainForm &form, const QString &plan)
{
    form.ServerAddress = plan; // the stand-in reads its plan where the client takes the server
    form.CommandScript = QStringLiteral("ls");
    form.RefreshLocalAfterCommand = false;
    form.StartCmd();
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
    QTest::newRow("blank batch between two") << "2,blank,3" << 5 << true;
}

void TestCommandRuns::logKeepsBatchesUpTo500Lines()
{
    QFETCH(QString, plan);
    QFETCH(int, lines);
    QFETCH(bool, appends);
    CountingForm form;
    form.LogMemo->setPlainText("left from before");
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
    QTRY_VERIFY(!form.Panel3->isEnabled());
    QVERIFY(!form.Panel4->isEnabled());
    QCOMPARE(form.Panel4->caption(), QStringLiteral("Esc - cancel... "));
    QCOMPARE(form.ProgressBar1->maximum(), 0); // marquee
    // A listing run that ends meanwhile leaves the command run's toolbars disabled.
    form.StartLS();
    QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 1 || runsEnded(form), 10000);
    if (!form.CommandScript.isEmpty())
        QVERIFY(!form.Panel3->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 20000);
    QTRY_VERIFY(form.Panel3->isEnabled() && form.Panel4->isEnabled());
    QVERIFY(form.Panel4->caption().isEmpty());
    QTRY_COMPARE(form.ProgressBar1->maximum(), 100);
}

void TestCommandRuns::escapeWhileIdleDoesNothing()
{
    TMainForm form;
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 10000);
    form.LogMemo->setPlainText("quiet");
    pressEscape(form);
    form.FormKeyDown(Qt::Key_Escape);
    QCOMPARE(form.LogMemo->toPlainText(), QStringLiteral("quiet"));
}

void TestCommandRuns::escapeTwiceCancelsTwice()
{
    TMainForm form;
    startRun(form, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");
    QTRY_VERIFY(!form.LogMemo->toPlainText().isEmpty());
    form.show();
    pressEscape(form);
    pressEscape(form);
    const QString cancel = QStringLiteral("Quillfold: Esc - Cancellation of the operation...");
    QCOMPARE(form.LogMemo->toPlainText().count(cancel), 2);
    // The run ends early; the listing that follows it meets the same stand-in.
    QTRY_VERIFY_WITH_TIMEOUT(form.CommandScript.isEmpty(), 4000);
    QVERIFY(form.LogMemo->toPlainText().count("1\n") < 20);
    form.endAllClients();
    QTRY_VERIFY_WITH_TIMEOUT(runsEnded(form), 5000);
}

QTEST_MAIN(TestCommandRuns)
#include "tst_commandruns.moc"
