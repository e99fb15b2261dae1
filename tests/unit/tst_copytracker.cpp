// What a copy's run hands the window, on a clock the test sets: figures at most every
// CopyTracker::kUpdateIntervalMs however often the run asks, each file under way measured by
// the read position of the process that reads it (this test's own), and the last figures
// of a job whatever came just before them.

#include "copytracker.h"
#include "downloadparts.h"
#include "localfiles.h"
#include "selectionjob.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qf;
using namespace qf::test;

class TestCopyTracker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void updatesAtMostEveryInterval();
    void filesUnderWayEachMeasured();
    void lastFiguresComeAtOnce();

private:
    QTemporaryDir m_dir;
    QString m_large;
    QString m_small;
};

namespace {

constexpr qint64 kLargeSize = 1000000;
constexpr qint64 kSmallSize = 300000;

QList<LineReport> notRunYet(const CopyJob &job)
{
    QList<LineReport> reports;
    for (const CopyLine &line : job.lineInfo)
        reports.append({line.name, LineOutcome::notRun()});
    return reports;
}

} // namespace

void TestCopyTracker::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_large = m_dir.filePath("large.bin");
    m_small = m_dir.filePath("small.bin");
    QVERIFY(writeFile(m_large, pattern(kLargeSize, 1)));
    QVERIFY(writeFile(m_small, pattern(kSmallSize, 2)));
}

void TestCopyTracker::updatesAtMostEveryInterval()
{
    // One large file read by "the client" (this process) 2,500 bytes every 5 ms, the run
    // asking for figures at each step, as it does for every batch of the client's output.
    const CopyJob job = uploadSelectionJob(".", {{m_large, "large.bin"}});
    qint64 now = 0;
    CopyTracker tracker(job, [&now] { return now; });
    QFile reader(m_large);
    QVERIFY(reader.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QList<LineReport> reports = notRunYet(job);
    DownloadParts downloads;
    QList<std::pair<qint64, CopyProgress>> updates;
    for (now = 0; now <= 2000; now += 5) {
        QVERIFY(reader.seek(now * 500));
        if (const auto progress =
                tracker.sample(reports, downloads, QCoreApplication::applicationPid()))
            updates.append({now, *progress});
    }
    // 2,000 ms at one update per interval, the first at once.
    QCOMPARE(updates.size(), int(2000 / CopyTracker::kUpdateIntervalMs) + 1);
    QCOMPARE(updates.first().first, 0);
    for (qsizetype i = 1; i < updates.size(); ++i) {
        QVERIFY(updates.at(i).first - updates.at(i - 1).first >= CopyTracker::kUpdateIntervalMs);
        QVERIFY(updates.at(i).second.bytesDone > updates.at(i - 1).second.bytesDone);
    }
    const auto &[lastMs, last] = updates.last();
    QCOMPARE(last.bytesTotal, quint64(kLargeSize));
    QCOMPARE(last.bytesDone, quint64(lastMs * 500));
    QCOMPARE(last.files.size(), 1);
    QCOMPARE(last.files.first().name, QStringLiteral("large.bin"));
    QCOMPARE(last.files.first().bytesTotal, quint64(kLargeSize));
    QCOMPARE(last.files.first().bytesPerSecond, 500000.0);
    QVERIFY(!last.finished);
}

void TestCopyTracker::filesUnderWayEachMeasured()
{
    // Two clients, each with a file of its own: the job counts both, the window sees each.
    const CopyJob job = uploadSelectionJob(".", {{m_large, "large.bin"}, {m_small, "small.bin"}});
    qint64 now = 0;
    CopyTracker tracker(job, [&now] { return now; });
    QFile large(m_large);
    QFile small(m_small);
    QVERIFY(large.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QVERIFY(small.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QVERIFY(large.seek(400000));
    QVERIFY(small.seek(100000));
    const qint64 pid = QCoreApplication::applicationPid();
    const QList<LineReport> reports = notRunYet(job);
    DownloadParts downloads;
    // Script order: the last selected file first.
    const auto progress = tracker.sample(reports, downloads, {{0, pid}, {1, pid}});
    QVERIFY(progress);
    QCOMPARE(progress->filesDone, 0);
    QCOMPARE(progress->filesTotal, 2);
    QCOMPARE(progress->bytesDone, quint64(500000));
    QCOMPARE(progress->bytesTotal, quint64(kLargeSize + kSmallSize));
    QCOMPARE(progress->files.size(), 2);
    QCOMPARE(progress->files.at(0).name, QStringLiteral("small.bin"));
    QCOMPARE(progress->files.at(0).bytesDone, quint64(100000));
    QCOMPARE(progress->files.at(0).bytesTotal, quint64(kSmallSize));
    QCOMPARE(progress->files.at(1).name, QStringLiteral("large.bin"));
    QCOMPARE(progress->files.at(1).bytesDone, quint64(400000));
}

void TestCopyTracker::lastFiguresComeAtOnce()
{
    const CopyJob job = uploadSelectionJob(".", {{m_large, "large.bin"}, {m_small, "small.bin"}});
    qint64 now = 0;
    CopyTracker tracker(job, [&now] { return now; });
    QList<LineReport> reports = notRunYet(job);
    DownloadParts downloads;
    const QList<CopyTracker::LineUnderWay> none;
    QVERIFY(tracker.sample(reports, downloads, none));
    now = 1;
    QVERIFY(!tracker.sample(reports, downloads, none)); // too soon
    QVERIFY(tracker.sample(reports, downloads, none, true));
    // Both lines ended, one of them failed: each counts as dealt with.
    reports[0].outcome = LineOutcome::done();
    reports[1].outcome = LineOutcome::failed("refused");
    const CopyProgress last = tracker.finalSample(reports);
    QVERIFY(last.finished);
    QCOMPARE(last.filesDone, 2);
    QCOMPARE(last.bytesDone, quint64(kLargeSize + kSmallSize));
    QCOMPARE(last.bytesDone, last.bytesTotal);
    QVERIFY(last.files.isEmpty());
    QCOMPARE(last.secondsLeft, 0);
}

QTEST_GUILESS_MAIN(TestCopyTracker)
#include "tst_copytracker.moc"
