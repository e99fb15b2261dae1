// The progress line of a copy of folders, from runs of a stand-in for the client that
// writes downloads and reads uploads slowly: what the bar and the status line show while
// the copy runs and the summary that ends it. How many updates a second the window gets is
// measured by bench_foldercopy; the limit itself is tested with a clock of the test's own.

#include "clientenvironment.h"
#include "commandrun.h"
#include "copyplan.h"
#include "copyplanrun.h"
#include "copyprogress.h"
#include "localfiles.h"
#include "localpane.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "testhome.h"
#include "toolbarpanel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>

using namespace qf;
using namespace qf::test;

namespace {

const QString kLineClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/line-cadaver");

// Keeps every progress step with what the window showed right after it.
class WatchingForm : public MainWindow
{
public:
    struct Seen
    {
        CopyProgress progress;
        QString line;
        int barMaximum;
        int barValue;
    };
    QList<Seen> seen;

    void commandProgress(const CopyProgress &progress) override
    {
        MainWindow::commandProgress(progress);
        seen.append(
            {progress, runPanel()->statusText(), runPanel()->barMaximum(), runPanel()->barValue()});
    }
};

} // namespace

class TestCopyProgress : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void progressLine_data();
    void progressLine();
    void escapeEndsThePlanning();

private:
    TestHome m_home;
};

void TestCopyProgress::initTestCase()
{
    m_home.activate();
    setClientProgram(kLineClient);
}

void TestCopyProgress::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestCopyProgress::progressLine_data()
{
    QTest::addColumn<bool>("download");
    // The stand-in writes "downloaded a.txt\n" (17 bytes) and twenty bytes for a "slow"
    // name, a byte every 50 ms; it reads a "slowread" upload ten bytes every 50 ms.
    QTest::newRow("download: the part files grow") << true;
    QTest::newRow("upload: the client's read position") << false;
}

void TestCopyProgress::progressLine()
{
    QFETCH(bool, download);
    const QString base = m_home.path() + (download ? "/pdown/" : "/pup/");
    const QStringList names = download ? QStringList{"a.txt", "slow1", "slow2"}
                                       : QStringList{"a.txt", "slowread1", "slowread2"};
    const QList<quint64> sizes =
        download ? QList<quint64>{17, 20, 20} : QList<quint64>{17, 200, 200};
    CopyPlan plan;
    plan.items.append({true, "d", download ? QString() : base + "d", 0, false});
    for (int i = 0; i < names.size(); ++i) {
        const QString source = download ? QString() : base + "d/" + names.at(i);
        if (!download)
            QVERIFY(writeFile(source, QByteArray(qsizetype(sizes.at(i)), 'u')));
        plan.items.append({false, "d/" + names.at(i), source, sizes.at(i), false});
    }
    QVERIFY(QDir().mkpath(base));
    const CopyJob job = download ? downloadJob(plan, ".", base, ReplaceExisting::All)
                                 : uploadJob(plan, ".", ReplaceExisting::All);
    const quint64 total = sizes.at(0) + sizes.at(1) + sizes.at(2);
    QCOMPARE(job.totalBytes, total);

    WatchingForm form;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
    form.serverAddress.clear();
    form.refreshLocalAfterCommand = false;
    form.commandScript = job.script();
    auto control = form.runHub()->newControl();
    auto *worker = new CommandRun(form.runHub(), control, job.script(), QString());
    worker->setCopyJob(job);
    form.runHub()->launch(worker, control);
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty(), 20000);

    QVERIFY(form.seen.size() >= 3);
    bool partial = false;
    const QList<quint64> wholeFiles{0, sizes.at(0), sizes.at(0) + sizes.at(1), total};
    for (qsizetype i = 0; i < form.seen.size(); ++i) {
        const auto &seen = form.seen.at(i);
        QCOMPARE(seen.progress.filesTotal, 3);
        QCOMPARE(seen.progress.bytesTotal, total);
        QCOMPARE(seen.line, progressText(seen.progress));
        QCOMPARE(seen.barMaximum, 1000);
        QCOMPARE(seen.barValue, progressPosition(seen.progress, 1000));
        partial = partial || !wholeFiles.contains(seen.progress.bytesDone);
        if (i == 0)
            continue;
        const auto &before = form.seen.at(i - 1);
        QVERIFY(seen.progress.filesDone >= before.progress.filesDone);
        QVERIFY(seen.progress.bytesDone >= before.progress.bytesDone);
    }
    QVERIFY2(partial, "no figure counted part of a file under way");
    // Once the speed is known, the time left comes with it.
    QVERIFY(std::any_of(form.seen.cbegin(), form.seen.cend(), [](const auto &seen) {
        return seen.progress.bytesPerSecond > 0 && seen.progress.secondsLeft >= 0 &&
               seen.line.contains("/s, ") && seen.line.endsWith(" s left");
    }));
    QCOMPARE(form.runPanel()->statusText(),
             QStringLiteral("Quillfold: 3 of 3 files and 1 of 1 folders copied"));
    QTRY_COMPARE(form.runPanel()->barMaximum(), 100);
}

void TestCopyProgress::escapeEndsThePlanning()
{
    // The stand-in takes ten seconds to list a folder holding "slowls" and notes when it
    // begins and ends that listing: the copy is still being planned when Escape comes,
    // the planning ends before the listing does, and nothing is sent or made.
    const QString source = m_home.path() + "/plan-escape/tree";
    QVERIFY(writeFile(source + "/f.txt", "f"));
    const QString notes = m_home.path() + "/plan-escape/stand-in-notes";
    qputenv("QUILLFOLD_STANDIN_NOTES", QFile::encodeName(notes));
    const auto forget = qScopeGuard([] { qunsetenv("QUILLFOLD_STANDIN_NOTES"); });
    WatchingForm form;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.runHub()->liveRuns() == 0, 10000);
    form.serverAddress.clear();
    form.startFolderCopy({false, "./slowls", QString(), {}, {source}});
    QVERIFY(!form.commandScript.isEmpty()); // the copy counts as active from its planning on
    QTRY_VERIFY_WITH_TIMEOUT(!form.remotePane()->toolbarEnabled(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(readFile(notes), QByteArray("listing ./slowls\n"), 20000);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty() && form.runHub()->liveRuns() == 0, 30000);
    // The stand-in was ended in the middle of its listing, not waited for.
    QCOMPARE(readFile(notes), QByteArray("listing ./slowls\n"));
    QCOMPARE(form.runPanel()->statusText(),
             QStringLiteral("Quillfold: the copy was not started; nothing was copied."));
    QVERIFY(form.seen.isEmpty());
    QVERIFY(form.remotePane()->toolbarEnabled() && form.localPane()->toolbarEnabled());
    QCOMPARE(form.runPanel()->barMaximum(), 100);
}

QTEST_MAIN(TestCopyProgress)
#include "tst_copyprogress.moc"
