// Overwrite if newer replaces a file only when what is copied over it is later to the
// whole second; whatever cannot be compared is left as it is.

#include "newerfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;

// Pins down how two times are ordered and what each overwrite rule does with that order, then how
// a file's own time is read and how a batch of files is counted. Qt Test runs a slot once for
// every row its _data partner adds, so a new case is a new row. The times are made by utc() as
// offsets from one fixed moment, so no result depends on the clock.
class TestNewerFiles : public QObject
{
    Q_OBJECT

private slots:
    void compareDates_data();
    void compareDates();
    void rulesReplace_data();
    void rulesReplace();
    void localModifiedReadsTheFile();
    void countNamesWhatCannotBeCompared();
};

namespace {

// 2026-12-18 10:00:05 UTC and a number of milliseconds from it.
QDateTime utc(qint64 msFrom = 0)
{
    // The base has no milliseconds, so offsets from 0 to 999 stay within its second: utc(999) is
    // 10:00:05.999 and utc(1000) is 10:00:06.000.
    return QDateTime(QDate(2026, 12, 18), QTime(10, 0, 5), QTimeZone::utc()).addMSecs(msFrom);
}

// Sets the time of the path itself. With AT_SYMLINK_NOFOLLOW a link gets the time and the file it
// leads to keeps its own, which localModifiedReadsTheFile needs to tell the two apart.
bool setTime(const QString &path, qint64 seconds, long nanoseconds)
{
    // The first entry is the access time and the second the modification time.
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}

} // namespace

void TestNewerFiles::compareDates_data()
{
    QTest::addColumn<QDateTime>("source");
    QTest::addColumn<QDateTime>("target");
    QTest::addColumn<DateOrder>("order");
    QTest::newRow("newer") << utc(1000) << utc() << DateOrder::SourceNewer;
    QTest::newRow("older") << utc() << utc(1000) << DateOrder::NotNewer;
    QTest::newRow("equal") << utc() << utc() << DateOrder::NotNewer;
    QTest::newRow("a day newer") << utc().addDays(1) << utc() << DateOrder::SourceNewer;
    // A local file system keeps fractions of a second, servers give whole seconds.
    QTest::newRow("same second, later fraction") << utc(900) << utc() << DateOrder::NotNewer;
    QTest::newRow("same second, earlier fraction") << utc(100) << utc(800) << DateOrder::NotNewer;
    // One millisecond apart, yet newer: 10:00:06.000 against 10:00:05.999. The seconds are
    // compared, not the distance between the times.
    QTest::newRow("next second by a millisecond")
        << utc(1000) << utc(999) << DateOrder::SourceNewer;
    // Both lie in second -1 when rounded down. Division that cuts toward zero would give 0 and -1
    // and call the source newer.
    QTest::newRow("same second before 1970")
        << QDateTime::fromMSecsSinceEpoch(-500, QTimeZone::utc())
        << QDateTime::fromMSecsSinceEpoch(-1000, QTimeZone::utc()) << DateOrder::NotNewer;
    QTest::newRow("source unknown") << QDateTime() << utc() << DateOrder::Unknown;
    // A target without a time does not count as older than everything.
    QTest::newRow("target unknown") << utc(5000) << QDateTime() << DateOrder::Unknown;
    QTest::newRow("both unknown") << QDateTime() << QDateTime() << DateOrder::Unknown;
    // The same moment written in another zone is the same time.
    const QTimeZone plusTwo(2 * 3600);
    QTest::newRow("same moment, other zone")
        << QDateTime(QDate(2026, 12, 18), QTime(12, 0, 5), plusTwo) << utc() << DateOrder::NotNewer;
    // 11:00:05 at two hours ahead is 09:00:05 UTC, an hour before the target, although its clock
    // reads later.
    QTest::newRow("later clock, earlier moment")
        << QDateTime(QDate(2026, 12, 18), QTime(11, 0, 5), plusTwo) << utc() << DateOrder::NotNewer;
    QTest::newRow("a second later, other zone")
        << QDateTime(QDate(2026, 12, 18), QTime(12, 0, 6), plusTwo) << utc()
        << DateOrder::SourceNewer;
}

void TestNewerFiles::compareDates()
{
    QFETCH(QDateTime, source);
    QFETCH(QDateTime, target);
    QFETCH(DateOrder, order);
    // The qf:: is needed, as the plain name would find this slot and not the function under test.
    QCOMPARE(qf::compareDates(source, target), order);
}

void TestNewerFiles::rulesReplace_data()
{
    QTest::addColumn<ReplaceExisting>("rule");
    QTest::addColumn<QDateTime>("source");
    QTest::addColumn<QDateTime>("target");
    QTest::addColumn<bool>("replaced");
    const struct
    {
        const char *name;
        QDateTime source;
        QDateTime target;
    } cases[] = {{"newer", utc(1000), utc()},
                 {"older", utc(), utc(1000)},
                 {"equal", utc(), utc()},
                 {"unknown", QDateTime(), utc()}};
    for (const auto &c : cases) {
        // The expectation under ReplaceExisting::Older hangs on this name, so renaming the case
        // changes what is tested. The unknown case is still replaced under All.
        const bool newer = qstrcmp(c.name, "newer") == 0;
        QTest::addRow("overwrite, %s", c.name)
            << ReplaceExisting::All << c.source << c.target << true;
        QTest::addRow("skip existing, %s", c.name)
            << ReplaceExisting::None << c.source << c.target << false;
        QTest::addRow("if newer, %s", c.name)
            << ReplaceExisting::Older << c.source << c.target << newer;
    }
}

void TestNewerFiles::rulesReplace()
{
    QFETCH(ReplaceExisting, rule);
    QFETCH(QDateTime, source);
    QFETCH(QDateTime, target);
    QFETCH(bool, replaced);
    QCOMPARE(replacesTarget(rule, source, target), replaced);
}

// The file's own time, to the millisecond, through a link; none for a file that is not there.
void TestNewerFiles::localModifiedReadsTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // 250'999'999 ns is just short of 251 ms; the expected 250 shows that the rest is cut off, not
    // rounded.
    QVERIFY(setTime(path, utc().toSecsSinceEpoch(), 250'999'999));
    QCOMPARE(localModified(path), utc(250));
    const QString link = dir.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(path, link));
    QVERIFY(setTime(link, 1000, 0)); // the link's own time is not the file's
    QCOMPARE(localModified(link), utc(250));
    QVERIFY(!localModified(dir.filePath(QStringLiteral("missing"))).isValid());
}

void TestNewerFiles::countNamesWhatCannotBeCompared()
{
    DateCount count;
    count.add(QStringLiteral("new.txt"), utc(2000), utc());
    count.add(QStringLiteral("same.txt"), utc(), utc());
    count.add(QStringLiteral("kept.txt"), utc(), utc(5000));
    count.add(QStringLiteral("undated.txt"), utc(), QDateTime());
    // Four files were added, one had a later source, and the one without a target time is named.
    // The equal and the older one show up in the total alone.
    QCOMPARE(count, (DateCount{4, 1, {QStringLiteral("undated.txt")}}));
}

QTEST_APPLESS_MAIN(TestNewerFiles)
#include "tst_newerfiles.moc"
