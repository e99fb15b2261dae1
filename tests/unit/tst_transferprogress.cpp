// How far a transfer has got, from samples of its bytes on a clock the test sets: the speed
// over the latest seconds, the time left (unknown until there is enough to go on, never
// negative or absurd), the sum over jobs, the texts in English and German, and the jobs of
// copies of selected files with their sizes.

#include "copyprogress.h"
#include "localfiles.h"
#include "scriptbuilders.h"
#include "selectionjob.h"
#include "sizedate.h"
#include "spokenlanguage.h"
#include "translation.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;
using namespace qf::test;

// Feeds made-up samples to the progress code and compares the figures and texts that come back
// with values worked out by hand. Time is handed in as milliseconds with each sample, so nothing
// here waits or depends on the machine's speed. A meter turns byte counts into a speed and a time
// left for each file and for the job, a queue adds up the figures of several jobs, and text
// functions put them into words. Each stage is tested by itself, the later ones with figures built
// by two helpers. The last two tests compare a job's file list with its script.
class TestTransferProgress : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and every data row, failed ones too. The
    // catalogue belongs to the whole process, so one set during a row would otherwise still be in
    // force for the next test.
    void cleanup() { setCatalogue({}); }
    void fileAndJobFigures_data();
    void fileAndJobFigures();
    void filesComeAndGo();
    void queueTotals();
    void texts_data();
    void texts();
    void downloadSelection();
    void uploadSelection();
};

namespace {

FileProgress fileFigures(const QString &name, quint64 done, quint64 total, double speed, int left)
{
    // Filled by position: done and total have the same type, so exchanging those two fields in
    // FileProgress would still compile and swap the figures.
    return FileProgress{name, done, total, speed, left};
}

// Stands in for a meter's report, so that the queue can be tested without one. The defaults
// describe a job still running with no file under way.
CopyProgress jobFigures(quint64 job, int filesDone, int filesTotal, quint64 bytesDone,
                        quint64 bytesTotal, double speed, int left,
                        const QList<FileProgress> &files = {}, bool finished = false)
{
    CopyProgress progress;
    progress.filesDone = filesDone;
    progress.filesTotal = filesTotal;
    progress.bytesDone = bytesDone;
    progress.bytesTotal = bytesTotal;
    progress.bytesPerSecond = speed;
    progress.secondsLeft = left;
    progress.files = files;
    progress.job = job;
    progress.finished = finished;
    return progress;
}

} // namespace

void TestTransferProgress::fileAndJobFigures_data()
{
    // One file, the job's only one; samples as milliseconds and bytes done, in turn.
    QTest::addColumn<QList<qint64>>("samples");
    QTest::addColumn<quint64>("announced"); // the file's listed size; 0: not known
    QTest::addColumn<double>("speed");      // bytes a second; 0: not known
    QTest::addColumn<int>("left");          // seconds; -1: not known
    QTest::addColumn<quint64>("shownTotal");
    // Capped at the announced total: 400000 bytes of a file listed with 250000 count as 250000.
    QTest::addColumn<quint64>("jobBytes");
    QTest::addColumn<int>("jobLeft");

    // At 4000 ms the window reaches back to the sample at 1000 ms: 300000 bytes in 3 s make 100000
    // a second, and the 600000 bytes still to come take 6 s.
    const QList<qint64> steady{0, 0, 1000, 100000, 2000, 200000, 3000, 300000, 4000, 400000};
    QTest::newRow("steady: the last three seconds")
        << steady << quint64(1000000) << 100000.0 << 6 << quint64(1000000) << quint64(400000) << 6;
    // Dividing would give 100000 a second here too, but half a second of samples is too little to
    // go on.
    QTest::newRow("first moments: not known yet")
        << QList<qint64>{0, 0, 500, 50000} << quint64(1000000) << 0.0 << -1 << quint64(1000000)
        << quint64(50000) << -1;
    // The samples from 3000 to 6000 ms gain nothing. Speed 0 must lead to -1, not to a division by
    // zero.
    QTest::newRow("stall: no speed, no time left")
        << QList<qint64>{0, 0, 1000, 100000, 2000, 200000, 3000, 200000, 5000, 200000, 6000, 200000}
        << quint64(1000000) << 0.0 << -1 << quint64(1000000) << quint64(200000) << -1;
    // 200000 bytes in the last 3 s; the remaining 700000 would take 10.5 s, shown as 11.
    QTest::newRow("stall begun: the speed falls")
        << QList<qint64>{0, 0, 1000, 100000, 2000, 200000, 3000, 300000, 4000, 300000}
        << quint64(1000000) << 200000.0 / 3 << 11 << quint64(1000000) << quint64(300000) << 11;
    // Only 2.1 s have passed, so the window holds everything since the start. Measured between the
    // last two samples alone, the speed would be 30 million bytes a second.
    QTest::newRow("burst: smoothed over the window")
        << QList<qint64>{0, 0, 1000, 10000, 2000, 20000, 2100, 3020000} << quint64(10000000)
        << 3020000 * 1000.0 / 2100 << 5 << quint64(10000000) << quint64(3020000) << 5;
    // The jump at 1100 ms lies before the window, which runs from 2000 to 5000 ms and gains 30000
    // bytes. The remaining 4960000 bytes at 10000 a second take 496 s.
    QTest::newRow("burst: forgotten once out of the window")
        << QList<qint64>{0,       0,    1000,    10000, 1100,    5000000, 2000,
                         5010000, 3000, 5020000, 4000,  5030000, 5000,    5040000}
        << quint64(10000000) << 10000.0 << 496 << quint64(10000000) << quint64(5040000) << 496;
    // The job's total is 0 as well, so its byte count is capped at 0 and its time left is 0, while
    // the file's stays unknown.
    QTest::newRow("size unknown: a speed, no time left")
        << steady << quint64(0) << 100000.0 << -1 << quint64(0) << quint64(0) << 0;
    // Once the bytes pass the listed size, that size is dropped and the file counts as one of
    // unknown size.
    QTest::newRow("larger than announced: no end to promise")
        << steady << quint64(250000) << 100000.0 << -1 << quint64(0) << quint64(250000) << 0;
    QTest::newRow("all there: nothing left")
        << steady << quint64(400000) << 100000.0 << 0 << quint64(400000) << quint64(400000) << 0;
    // The drop to 80000 is not taken over: the count stays at 100000, which over 2 s gives 50000 a
    // second and leaves 900000 bytes, or 18 s.
    QTest::newRow("a count that steps back is no progress")
        << QList<qint64>{0, 0, 1000, 100000, 2000, 80000} << quint64(1000000) << 50000.0 << 18
        << quint64(1000000) << quint64(100000) << 18;
    // The whole sample at 1000 ms is dropped, its 900000 bytes included, so the figures are those
    // of 2000 ms.
    QTest::newRow("a clock that steps back is ignored")
        << QList<qint64>{0, 0, 2000, 200000, 1000, 900000} << quint64(1000000) << 100000.0 << 8
        << quint64(1000000) << quint64(200000) << 8;
    // One byte a second would leave 9999999998 s, far beyond a day and beyond what a 32-bit int
    // can hold.
    QTest::newRow("absurdly slow: more than a day is no estimate")
        << QList<qint64>{0, 0, 2000, 2} << quint64(10000000000) << 1.0 << -1 << quint64(10000000000)
        << quint64(2) << -1;
}

void TestTransferProgress::fileAndJobFigures()
{
    QFETCH(QList<qint64>, samples);
    QFETCH(quint64, announced);
    QFETCH(double, speed);
    QFETCH(int, left);
    QFETCH(quint64, shownTotal);
    QFETCH(quint64, jobBytes);
    QFETCH(int, jobLeft);

    ProgressMeter meter(1, announced, 7);
    CopyProgress last;
    // Takes the list in pairs; the job and its only file get the same byte count. Only the figures
    // after the last sample are compared.
    for (qsizetype i = 0; i + 1 < samples.size(); i += 2) {
        const quint64 bytes = quint64(samples.at(i + 1));
        last = meter.sample(samples.at(i), 0, bytes, {{3, "big.iso", bytes, announced}});
    }
    QCOMPARE(last.job, quint64(7));
    QCOMPARE(last.files.size(), 1);
    const FileProgress &file = last.files.first();
    QCOMPARE(file.name, QStringLiteral("big.iso"));
    // QCOMPARE allows doubles a tiny relative difference, which values such as 200000.0 / 3 need;
    // an expected 0.0 must be met exactly.
    QCOMPARE(file.bytesPerSecond, speed);
    QCOMPARE(file.secondsLeft, left);
    QCOMPARE(file.bytesTotal, shownTotal);
    QCOMPARE(last.bytesDone, jobBytes);
    // The job keeps its announced total even where the file's own total is shown as 0.
    QCOMPARE(last.bytesTotal, announced);
    QCOMPARE(last.secondsLeft, jobLeft);
    QVERIFY(last.bytesPerSecond >= 0);
}

void TestTransferProgress::filesComeAndGo()
{
    // Each file keeps a pace of its own; a file that ended is forgotten, and one that comes
    // back (handed to another client) starts its pace anew.
    ProgressMeter meter(3, 3000000);
    // The first number of each entry identifies the file from one sample to the next.
    meter.sample(0, 0, 0, {{0, "a", 0, 1000000}, {1, "b", 0, 1000000}});
    CopyProgress both =
        meter.sample(2000, 0, 600000, {{0, "a", 400000, 1000000}, {1, "b", 200000, 1000000}});
    QCOMPARE(both.files.size(), 2);
    QCOMPARE(both.files.at(0).bytesPerSecond, 200000.0);
    QCOMPARE(both.files.at(1).bytesPerSecond, 100000.0);
    QCOMPARE(both.bytesPerSecond, 300000.0);
    // File 0 is absent from this one sample, which is enough to drop its history.
    meter.sample(2500, 1, 1200000, {{1, "b", 200000, 1000000}});
    const CopyProgress back =
        meter.sample(3000, 1, 1300000, {{0, "a", 100000, 1000000}, {1, "b", 300000, 1000000}});
    QCOMPARE(back.files.at(0).bytesPerSecond, 0.0); // a's new pace: not known yet
    QCOMPARE(back.files.at(0).secondsLeft, -1);
    // b was there throughout: 300000 bytes in 3 s.
    QCOMPARE(back.files.at(1).bytesPerSecond, 100000.0);
}

void TestTransferProgress::queueTotals()
{
    QueueProgress queue;
    QVERIFY(queue.isEmpty());
    const CopyProgress first =
        jobFigures(1, 1, 2, 100, 1000, 100, 9, {fileFigures("a", 50, 500, 100, 5)});
    // An update replaces what the queue holds for the same job number, so a job reporting
    // repeatedly is not counted twice.
    queue.update(first);
    QCOMPARE(queue.total(), first); // one job is its own total

    // Two jobs add up; the time left is known only when every job's is.
    queue.update(jobFigures(2, 0, 3, 0, 500, 50, -1, {fileFigures("b", 0, 500, 50, -1)}));
    CopyProgress total = queue.total();
    QCOMPARE(total.filesDone, 1);
    QCOMPARE(total.filesTotal, 5);
    QCOMPARE(total.bytesDone, quint64(100));
    QCOMPARE(total.bytesTotal, quint64(1500));
    QCOMPARE(total.bytesPerSecond, 150.0);
    QCOMPARE(total.secondsLeft, -1);
    QCOMPARE(total.files.size(), 2);
    QVERIFY(!total.finished);
    queue.update(jobFigures(2, 0, 3, 0, 500, 50, 10, {fileFigures("b", 0, 500, 50, 10)}));
    QCOMPARE(queue.total().secondsLeft, 10); // 1400 bytes at 150 a second

    // A finished job stays in the sum, without speed or files, while the other goes on.
    queue.update(jobFigures(1, 2, 2, 1000, 1000, 0, 0, {}, true));
    // Job 1 gives 1000 bytes but no speed, so the 500 bytes left move at job 2's 50 a second: 10
    // s.
    total = queue.total();
    QCOMPARE(total.filesDone, 2);
    QCOMPARE(total.bytesDone, quint64(1000));
    QCOMPARE(total.bytesTotal, quint64(1500));
    QCOMPARE(total.bytesPerSecond, 50.0);
    QCOMPARE(total.secondsLeft, 10);
    QCOMPARE(total.files.size(), 1);
    QVERIFY(!total.finished);

    queue.update(jobFigures(2, 3, 3, 500, 500, 0, 0, {}, true));
    QVERIFY(queue.total().finished);
    QCOMPARE(queue.total().bytesDone, quint64(1500));

    // Once everything has finished, the next job starts a new sum.
    const CopyProgress third = jobFigures(3, 0, 1, 0, 200, 0, -1);
    // Had the two finished jobs been kept, the total would be 1700 bytes instead of 200.
    queue.update(third);
    QCOMPARE(queue.total(), third);
}

void TestTransferProgress::texts_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("speed");   // 800,000 bytes a second
    QTest::addColumn<QString>("seconds"); // 45 s
    QTest::addColumn<QString>("minutes"); // 185 s
    QTest::addColumn<QString>("hours");   // 7830 s
    QTest::addColumn<QString>("file");    // a file under way, and another
    QTest::addColumn<QString>("unsized"); // a file whose size is not known
    // Units go by thousands, not 1024. Seconds are padded to two digits after minutes and dropped
    // after hours: 7830 s is 2 h 10 min 30 s.
    QTest::newRow("en") << "en"
                        << "800.0 kB/s"
                        << "45 s left"
                        << "3 min 05 s left"
                        << "2 h 10 min left"
                        << "big.iso: 1.2 MB of 5.0 MB, 800.0 kB/s, 5 s left; 1 more under way"
                        << "big.iso: 5.2 MB";
    QTest::newRow("de") << "de"
                        << "800,0 kB/s"
                        << "noch 45 s"
                        << "noch 3 min 05 s"
                        << "noch 2 h 10 min"
                        << "big.iso: 1,2 MB von 5,0 MB, 800,0 kB/s, noch 5 s; 1 weitere in Arbeit"
                        << "big.iso: 5,2 MB";
}

void TestTransferProgress::texts()
{
    QFETCH(QString, language);
    const QLocale locale = speakLanguage(language);
    // A QLocale made without arguments copies the current default, so this has to come before
    // setDefault.
    const QLocale before;
    QLocale::setDefault(locale);
    // The check macros return from the function on failure; the guard puts the default locale back
    // on that path too.
    const auto restore = qScopeGuard([&before] { QLocale::setDefault(before); });
    QTEST(speedText(800000, locale), "speed");
    QTEST(timeLeftText(45), "seconds");
    QTEST(timeLeftText(185), "minutes");
    QTEST(timeLeftText(7830), "hours");
    // The first file is described in full and the others are only counted.
    QTEST(fileProgressText({fileFigures("big.iso", 1200000, 5000000, 800000, 5),
                            fileFigures("small.txt", 10, 20, 0, -1)}),
          "file");
    // With total 0, speed 0 and time left -1, only the bytes done remain to be told.
    QTEST(fileProgressText({fileFigures("big.iso", 5200000, 0, 0, -1)}), "unsized");
    QCOMPARE(fileProgressText({}), QString());
}

void TestTransferProgress::downloadSelection()
{
    const QList<RemoteEntry> files{{"a.txt", 10, {}, false, {}, {}},
                                   {"b b.bin", 20, {}, false, {}, {}}};
    const CopyJob job = downloadSelectionJob("./docs", "/tmp/target/", files);
    // The script the window has always sent, each line with its file.
    QCOMPARE(job.script(), downloadScript("./docs", "/tmp/target/", {"a.txt", "b b.bin"}));
    QVERIFY(job.download);
    // Checked before the loop, which uses one index for both lists.
    QCOMPARE(job.lineInfo.size(), job.lines.size());
    for (int i = 0; i < job.lines.size(); ++i)
        QVERIFY(job.lines.at(i).contains(job.lineInfo.at(i).name));
    // The script runs through the selection backwards, so the file chosen last comes first.
    QCOMPARE(job.lineInfo.first().name, QStringLiteral("b b.bin"));
    QCOMPARE(job.lineInfo.first().size, quint64(20));
    QCOMPARE(job.lineInfo.first().local, QStringLiteral("/tmp/target/b b.bin"));
    QCOMPARE(job.totalFiles, 2);
    QCOMPARE(job.totalBytes, quint64(30));
}

void TestTransferProgress::uploadSelection()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString small = dir.filePath("small.txt");
    const QString large = dir.filePath("large.bin");
    QVERIFY(writeFile(small, QByteArray(5, 's')));
    QVERIFY(writeFile(large, QByteArray(70000, 'l')));
    QVERIFY(QFile::link(large, dir.filePath("link.bin")));
    // The last path is never created, yet it still gets a line of its own.
    const QList<UploadNode> nodes{{small, "small.txt"},
                                  {large, "large.bin"},
                                  {dir.filePath("link.bin"), "link.bin"},
                                  {dir.filePath("gone.txt"), "gone.txt"}};
    const CopyJob job = uploadSelectionJob(".", nodes);
    QCOMPARE(job.script(), uploadScript(".", nodes));
    QVERIFY(!job.download);
    QCOMPARE(job.lineInfo.size(), 4);
    // Script order: the last node first. A link counts as its file; a file gone, as empty.
    QCOMPARE(job.lineInfo.at(0).size, quint64(0));
    QCOMPARE(job.lineInfo.at(1).size, quint64(70000));
    QCOMPARE(job.lineInfo.at(2).size, quint64(70000));
    QCOMPARE(job.lineInfo.at(3).size, quint64(5));
    QCOMPARE(job.lineInfo.at(2).local, large);
    // 0 + 70000 + 70000 + 5: the large file counts twice, once through its link.
    QCOMPARE(job.totalBytes, quint64(140005));
}

// Runs without a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file, not in a header.
QTEST_GUILESS_MAIN(TestTransferProgress)
#include "tst_transferprogress.moc"
