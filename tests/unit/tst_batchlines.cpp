// How a batch of the client's output becomes log lines.

#include "runview.h"
#include "s3commandtrd.h"

#include <QTest>

using namespace qf;

// Two functions are checked together: logTail() shortens the raw bytes of a batch, and
// batchLines() turns the decoded text into lines. Shortening first must give the same last lines
// as splitting the whole batch.
class TestBatchLines : public QObject
{
    Q_OBJECT
private slots:
    void splitsBatch_data();
    void splitsBatch();
    void keepsOnlyWhatCanShow_data();
    void keepsOnlyWhatCanShow();
    void decidesByTheLinesTheBatchHolds_data();
    void decidesByTheLinesTheBatchHolds();
};

namespace {

// "line 1" to "line COUNT".
QList<QByteArray> numberedLines(int count)
{
    QList<QByteArray> lines;
    for (int i = 1; i <= count; ++i)
        lines << "line " + QByteArray::number(i);
    return lines;
}

// Numbers are 1-based and inclusive, and must lie within the list: 100, 100 replaces index 99
// only. The list is taken by value, so one numbered list can serve all rows.
QList<QByteArray> withLines(QList<QByteArray> lines, int first, int last, const QByteArray &text)
{
    for (int number = first; number <= last; ++number)
        lines[number - 1] = text;
    return lines;
}

} // namespace

void TestBatchLines::splitsBatch_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("blanks and breaks only") << " \n\r\n \t\n" << QStringList{};
    QTest::newRow("outer blank lines and leading blanks go") << "\n\n   first\nsecond\n\n"
                                                             << QStringList{"first", "second"};
    QTest::newRow("inner blank lines stay") << "a\n\nb" << QStringList{"a", "", "b"};
    QTest::newRow("progress redrawn with carriage returns")
        << "Progress: 10%\rProgress: 50%\rProgress: 100%"
        << QStringList{"Progress: 10%", "Progress: 50%", "Progress: 100%"};
    // After b come two pairs, so one empty line. Counting each character as a break would give
    // three.
    QTest::newRow("carriage return and line feed are one break")
        << "a\r\nb\r\n\r\nc" << QStringList{"a", "b", "", "c"};
    QTest::newRow("control characters at the ends go")
        << QString("\x07x y\x01") << QStringList{"x y"};
}

void TestBatchLines::splitsBatch()
{
    QFETCH(QString, batch);
    QFETCH(QStringList, lines);
    QCOMPARE(StartS3Command::batchLines(batch), lines);
}

void TestBatchLines::keepsOnlyWhatCanShow_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("separator");
    QTest::addColumn<int>("linesKept");
    // One line beyond the limit is kept on purpose in the expectations: it still shows that the
    // batch was too long after the rest has been cut away.
    const int limit = kLogLineLimit;
    QTest::newRow("up to the limit, all") << limit << QByteArray("\n") << limit;
    QTest::newRow("one past the limit, all") << limit + 1 << QByteArray("\n") << limit + 1;
    QTest::newRow("far past, the limit and one") << 600 << QByteArray("\n") << limit + 1;
    QTest::newRow("carriage return pairs count once") << 600 << QByteArray("\r\n") << limit + 1;
}

void TestBatchLines::keepsOnlyWhatCanShow()
{
    QFETCH(int, count);
    QFETCH(QByteArray, separator);
    QFETCH(int, linesKept);
    QByteArray batch;
    for (int i = 1; i <= count; ++i)
        batch += "line " + QByteArray::number(i) + separator;
    batch += "\n\n"; // trailing breaks make no lines
    const QStringList lines =
        StartS3Command::batchLines(QString::fromUtf8(StartS3Command::logTail(batch)));
    QCOMPARE(lines.size(), linesKept);
    QCOMPARE(lines.last(), QStringLiteral("line %1").arg(count));
    QCOMPARE(lines.first(), QStringLiteral("line %1").arg(count - linesKept + 1));
}

// A batch of 600 lines is cut after its line 99: the 501 lines from line 100 on are one
// past the limit. Blank lines there must not make the tail fit while the batch does not.
void TestBatchLines::decidesByTheLinesTheBatchHolds_data()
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

void TestBatchLines::decidesByTheLinesTheBatchHolds()
{
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, separator);
    QFETCH(bool, overLimit);
    // The extra breaks and the blank at the end are trailing blank lines, which must not count
    // towards the limit.
    const QByteArray batch = lines.join(separator) + separator + "\n \n";
    const QStringList all = StartS3Command::batchLines(QString::fromUtf8(batch));
    QCOMPARE(all.size() > kLogLineLimit, overLimit); // the row holds what its name says
    const QStringList kept =
        StartS3Command::batchLines(QString::fromUtf8(StartS3Command::logTail(batch)));
    // Only the side of the limit has to agree here, not the exact number of lines kept.
    QCOMPARE(kept.size() > kLogLineLimit, overLimit);
    QCOMPARE(kept, all.mid(all.size() - kept.size())); // the batch's last lines, unchanged
}

QTEST_APPLESS_MAIN(TestBatchLines)
#include "tst_batchlines.moc"
