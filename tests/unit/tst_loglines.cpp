// Whole log lines out of output that arrives in pieces: what the log shows after each
// piece, as a view that replaces the unfinished line in place would show it.

#include "loglines.h"

#include <QTest>

using namespace qf;

namespace {

// The log as the window keeps it: whole lines, and the unfinished one last, in place.
struct ShownLog
{
    // Whole lines in order of arrival. While openShown is true the last element is the unfinished
    // line and may still be overwritten.
    QStringList lines;
    // Set just after a line was appended or replaced and cleared once that line is complete, so
    // lines.last() below is not reached with an empty list.
    bool openShown = false;
    // The highest count seen after a call of apply(). It catches a growing line that was shown
    // twice for a moment, even if the final list looks right.
    int mostLines = 0;

    // Complete lines go in before the open one, because the open text follows them in the output.
    void apply(const LogLines::Update &update)
    {
        QStringList complete = update.complete;
        // The first complete line is the finished form of the line on show, so it takes its place.
        // With "dav:/dav/>" on show, "dav:/dav/> get 'a' 'b'" overwrites it instead of standing
        // below it.
        if (openShown && !complete.isEmpty()) {
            lines.last() = complete.takeFirst();
            openShown = false;
        }
        lines << complete;
        // By now openShown tells whether the last element is still the unfinished line, to be
        // overwritten, or a whole line, below which the new text starts.
        if (update.openChanged) {
            if (openShown)
                lines.last() = update.open;
            else
                lines << update.open;
            openShown = true;
        }
        mostLines = qMax(mostLines, int(lines.size()));
    }
};

} // namespace

class TestLogLines : public QObject
{
    Q_OBJECT
private slots:
    void joinsPieces_data();
    void joinsPieces();
    void unchangedOpenLineIsNotSentAgain();
    void blankPieceChangesNothing();
    void resetForgetsTheUnfinishedLine();
};

void TestLogLines::joinsPieces_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<bool>("endsOpen");

    QTest::newRow("a result written in three pieces")
        << QStringList{"Uploading a.txt: [.", ".", " succeeded.\n"}
        << QStringList{"Uploading a.txt: [.. succeeded."} << false;
    // These 52 pieces make two lines. A view that added a row for each dot would push mostLines
    // far above 2.
    QStringList dots{"Downloading `/slow/big.bin' to /tmp/big.bin: ["};
    for (int i = 0; i < 50; ++i)
        dots << ".";
    dots << " failed:\n403 Forbidden\n";
    QTest::newRow("fifty dots one by one, then the failure")
        << dots
        << QStringList{"Downloading `/slow/big.bin' to /tmp/big.bin: [" + QString(50, '.') +
                           " failed:",
                       "403 Forbidden"}
        << false;
    QTest::newRow("prompt, echo, transfer, prompt")
        << QStringList{"dav:/dav/> ", "get 'a' 'b'\nDownloading `/dav/a' to b: [", "..",
                       ". succeeded.\ndav:/dav/> "}
        << QStringList{"dav:/dav/> get 'a' 'b'", "Downloading `/dav/a' to b: [... succeeded.",
                       "dav:/dav/>"}
        << true;
    // A return at the end of a piece may be half of a CR LF pair. Counting both halves as breaks
    // would give "a", "", "b".
    QTest::newRow("carriage return and line feed split between pieces")
        << QStringList{"a\r", "\nb\r\n"} << QStringList{"a", "b"} << false;
    QTest::newRow("carriage returns redraw a progress line")
        << QStringList{"p 10%\rp 50%\rp 100%\n"} << QStringList{"p 10%", "p 50%", "p 100%"}
        << false;
    QTest::newRow("lone carriage return then more text")
        << QStringList{"x\r", "y\n"} << QStringList{"x", "y"} << false;
    QTest::newRow("blank lines at the start and the end are not shown")
        << QStringList{"\n\n  \n", "x\n", "   \n", "\n"} << QStringList{"x"} << false;
    // Two blank lines end the first piece and a third starts the second. They are held back until
    // "y" proves that they stand between texts, then come out as three empty entries.
    QTest::newRow("blank lines between others show empty")
        << QStringList{"x\n\n\t\n", "  \ny\n"} << QStringList{"x", "", "", "", "y"} << false;
    QTest::newRow("a blank line before an unfinished one")
        << QStringList{"x\n\n", "partial"} << QStringList{"x", "", "partial"} << true;
    QTest::newRow("trailing blanks go, leading blanks stay")
        << QStringList{"   indented  \t\n"} << QStringList{"   indented"} << false;
    QTest::newRow("the unfinished last line shows")
        << QStringList{"last ", "words"} << QStringList{"last words"} << true;
    // Pending blanks do not count as an open line, yet they are not lost: in the next row two
    // blanks and two more become the four in front of "text".
    QTest::newRow("a blank unfinished line does not show")
        << QStringList{"done\n", "   "} << QStringList{"done"} << false;
    QTest::newRow("a blank start that grows into text")
        << QStringList{"  ", "  text\n"} << QStringList{"    text"} << false;
}

void TestLogLines::joinsPieces()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, shown);
    QFETCH(bool, endsOpen);
    LogLines logLines;
    ShownLog log;
    for (const QString &piece : pieces)
        log.apply(logLines.add(piece));
    QCOMPARE(log.lines, shown);
    QCOMPARE(log.openShown, endsOpen);
    QCOMPARE(logLines.openShown(), endsOpen);
    // A growing line is one line all along: never more lines than at the end.
    QCOMPARE(log.mostLines, int(shown.size()));
}

void TestLogLines::unchangedOpenLineIsNotSentAgain()
{
    LogLines logLines;
    QVERIFY(logLines.add(QStringLiteral("dav:/dav/>")).openChanged);
    const LogLines::Update blanks = logLines.add(QStringLiteral("  "));
    QVERIFY(!blanks.openChanged);
    QVERIFY(blanks.complete.isEmpty());
    // The two blanks that were not reported are still kept, and come out in front of "ls" once
    // there is text after them.
    const LogLines::Update more = logLines.add(QStringLiteral("ls"));
    QVERIFY(more.openChanged);
    QCOMPARE(more.open, QStringLiteral("dav:/dav/>  ls"));
}

// A piece of nothing but blanks and line breaks gives the log nothing to do.
void TestLogLines::blankPieceChangesNothing()
{
    LogLines logLines;
    logLines.add(QStringLiteral("first\n"));
    const LogLines::Update update = logLines.add(QStringLiteral("   \n\n \t \n"));
    QVERIFY(update.complete.isEmpty());
    QVERIFY(!update.openChanged);
}

void TestLogLines::resetForgetsTheUnfinishedLine()
{
    LogLines logLines;
    logLines.add(QStringLiteral("Downloading: [..."));
    logLines.reset();
    QVERIFY(!logLines.openShown());
    const LogLines::Update update = logLines.add(QStringLiteral("line 600\n"));
    QCOMPARE(update.complete, QStringList{"line 600"});
}

// LogLines is driven by direct calls here, so the test runs without an application object.
QTEST_APPLESS_MAIN(TestLogLines)
#include "tst_loglines.moc"
