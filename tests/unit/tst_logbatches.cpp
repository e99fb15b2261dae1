// How a batch of the client's output becomes log lines, as a command run passes it on:
// CommandRun::logTail() keeps the part of the batch that can show, and the run's
// LogLines splits it into whole lines and the line still being written.

#include "commandrun.h"
#include "loglines.h"
#include "runview.h"

#include <QTest>

using namespace qf;

class TestLogBatches : public QObject
{
    Q_OBJECT
private slots:
    void splitsBatch_data();
    void splitsBatch();
    void keepsOnlyWhatCanShow_data();
    void keepsOnlyWhatCanShow();
    void decidesByTheLinesTheBatchHolds_data();
    void decidesByTheLinesTheBatchHolds();
    void cutBatchForgetsTheUnfinishedLine();
};

namespace {

// What the log is given for one batch, as the command run does it: the part that can
// show; when the rest was left out, the unfinished line goes with it; then the whole
// lines and the line still being written.
QStringList shownOf(LogLines &logLines, const QByteArray &batch)
{
    const QByteArray tail = CommandRun::logTail(batch);
    if (tail.size() != batch.size())
        logLines.reset();
    const LogLines::Update update = logLines.add(QString::fromUtf8(tail));
    QStringList shown = update.complete;
    if (update.openChanged)
        shown << update.open;
    return shown;
}

// The lines of a whole batch, nothing left out.
QStringList allLinesOf(const QByteArray &batch)
{
    LogLines logLines;
    const LogLines::Update update = logLines.add(QString::fromUtf8(batch));
    QStringList lines = update.complete;
    if (update.openChanged)
        lines << update.open;
    return lines;
}

// "line 1" to "line COUNT".
QList<QByteArray> numberedLines(int count)
{
    QList<QByteArray> lines;
    for (int i = 1; i <= count; ++i)
        lines << "line " + QByteArray::number(i);
    return lines;
}

QList<QByteArray> withLines(QList<QByteArray> lines, int first, int last, const QByteArray &text)
{
    for (int number = first; number <= last; ++number)
        lines[number - 1] = text;
    return lines;
}

} // namespace

// The first batch of a run, within the log's limit.
void TestLogBatches::splitsBatch_data()
{
    QTest::addColumn<QByteArray>("batch");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("blanks and breaks only") << QByteArray(" \n\r\n \t\n") << QStringList{};
    QTest::newRow("outer blank lines go, leading blanks stay")
        << QByteArray("\n\n   first\nsecond\n\n") << QStringList{"   first", "second"};
    QTest::newRow("inner blank lines stay") << QByteArray("a\n\nb") << QStringList{"a", "", "b"};
    QTest::newRow("progress redrawn with carriage returns")
        << QByteArray("Progress: 10%\rProgress: 50%\rProgress: 100%")
        << QStringList{"Progress: 10%", "Progress: 50%", "Progress: 100%"};
    QTest::newRow("carriage return and line feed are one break")
        << QByteArray("a\r\nb\r\n\r\nc") << QStringList{"a", "b", "", "c"};
    QTest::newRow("control characters at the end go, at the start stay")
        << QByteArray("\x07x y\x01") << QStringList{"\x07x y"};
}

void TestLogBatches::splitsBatch()
{
    QFETCH(QByteArray, batch);
    QFETCH(QStringList, lines);
    LogLines logLines;
    QCOMPARE(shownOf(logLines, batch), lines);
}

void TestLogBatches::keepsOnlyWhatCanShow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<int>("linesKept");
    const int limit = kLogLineLimit;
    QTest::newRow("up to the limit, all") << limit << QByteArray("\n") << limit;
    QTest::newRow("one past the limit, all") << limit + 1 << QByteArray("\n") << limit + 1;
    QTest::newRow("far past, the limit and one") << 600 << QByteArray("\n") << limit + 1;
    QTest::newRow("carriage return pairs count once") << 600 << QByteArray("\r\n") << limit + 1;
}

void TestLogBatches::keepsOnlyWhatCanShow()
{
    QFETCH(int, count);
    QFETCH(QByteArray, separator);
    QFETCH(int, linesKept);
    QByteArray batch;
    for (int i = 1; i <= count; ++i)
        batch += "line " + QByteArray::number(i) + separator;
    batch += "\n\n"; // trailing breaks make no lines
    LogLines logLines;
    const QStringList lines = shownOf(logLines, batch);
    QCOMPARE(lines.size(), linesKept);
    QCOMPARE(lines.last(), QStringLiteral("line %1").arg(count));
    QCOMPARE(lines.first(), QStringLiteral("line %1").arg(count - linesKept + 1));
}

// A batch of 600 lines is cut after its line 99: the 501 lines from line 100 on are one
// past the limit. Blank lines there must not make the tail fit while the batch does not.
void TestLogBatches::decidesByTheLinesTheBatchHolds_data()
{
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<bool>("overLimit");
    const QList<QByteArray> lines = numberedLines(600);
    QTest::newRow("empty line at the cut")
        << withLines(lines, 100, 100, "") << QByteArray("\n") << true;
    QTest::newRow("blanks-only line at the cut")
        << withLines(lines, 100, 100, " \t ") << QByteArray("\n") << true;
    QTest::newRow("blank lines around the cut")
        << withLines(lines, 95, 102, "  ") << QByteArray("\n") << true;
    QTest::newRow("empty line at the cut, carriage return pairs")
        << withLines(lines, 100, 100, "") << QByteArray("\r\n") << true;
    QTest::newRow("text far before blank lines at the cut")
        << withLines(lines, 2, 100, "") << QByteArray("\n") << true;
    QTest::newRow("nothing but blank lines before the last 500")
        << withLines(lines, 1, 100, " ") << QByteArray("\n") << false;
    QTest::newRow("499 lines of text after blank lines, carriage returns")
        << withLines(lines, 1, 101, "") << QByteArray("\r") << false;
}

void TestLogBatches::decidesByTheLinesTheBatchHolds()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, separator);
    QFETCH(bool, overLimit);
    const QByteArray batch = lines.join(separator) + separator + "\n \n";
    const QStringList all = allLinesOf(batch);
    QCOMPARE(all.size() > kLogLineLimit, overLimit); // the row holds what its name says
    LogLines logLines;
    const QStringList kept = shownOf(logLines, batch);
    QCOMPARE(kept.size() > kLogLineLimit, overLimit);
    QCOMPARE(kept, all.mid(all.size() - kept.size())); // the batch's last lines, unchanged
}

// A line the client was still writing when a batch too long for the log came is left out
// with the start of that batch: nothing of it is joined to the first line kept. A batch
// that fits ends it.
void TestLogBatches::cutBatchForgetsTheUnfinishedLine()
{
    QByteArray longBatch;
    for (const QByteArray &line : numberedLines(600))
        longBatch += line + '\n';

    LogLines cut;
    QCOMPARE(shownOf(cut, "Downloading `/dav/a' to a: [.."),
             QStringList{"Downloading `/dav/a' to a: [.."});
    QVERIFY(cut.openShown());
    const QStringList kept = shownOf(cut, ". succeeded.\n" + longBatch);
    QCOMPARE(kept.size(), kLogLineLimit + 1);
    QCOMPARE(kept.first(), QStringLiteral("line 100"));
    QVERIFY(!cut.openShown());

    LogLines fits;
    shownOf(fits, "Downloading `/dav/a' to a: [..");
    QCOMPARE(shownOf(fits, ". succeeded.\nline 1\n"),
             (QStringList{"Downloading `/dav/a' to a: [... succeeded.", "line 1"}));
}

QTEST_APPLESS_MAIN(TestLogBatches)
#include "tst_logbatches.moc"
