// The order in which several clients take the lines of a copy, which lines wait for a
// folder to be made first, and which failures mean that the server turned a client away.

#include "foldersfoundthere.h"
#include "transferqueue.h"

#include <QTest>

using namespace qf;

// Checks the rules by which several clients share the lines of one copy, without any client or
// server. Lines are known by their index: one function works out which earlier line makes the
// folder each line needs, and the queue takes such a list and hands out the lines that are free to
// go. A separate object is told how lines ended and holds back what lies in a folder that turned
// out to exist. Two more functions read a client's messages for signs that the server refused it.
// These declarations let the types serve as columns in the test tables.
Q_DECLARE_METATYPE(qf::CopyLine)
Q_DECLARE_METATYPE(qf::LineOutcome)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestTransferQueue : public QObject
{
    Q_OBJECT
private slots:
    void handsOutLinesInOrder_data();
    void handsOutLinesInOrder();
    void filesWaitForTheirFolder_data();
    void filesWaitForTheirFolder();
    void foldersFoundThereHoldBackWhatTheyHold_data();
    void foldersFoundThereHoldBackWhatTheyHold();
    void tellsTurnedAwayClients_data();
    void tellsTurnedAwayClients();
    void findsWhyTheClientWasTurnedAway_data();
    void findsWhyTheClientWasTurnedAway();
};

// Only "t" and "f" add to the results, so there are fewer results than steps wherever a line ends
// or is put back.
void TestTransferQueue::handsOutLinesInOrder_data()
{
    // Steps: "t" takes a line (the result is its number, "-" for none), "eN" ends line N,
    // "bN" puts it back, "f" notes whether every line has ended ("F" or "n").
    QTest::addColumn<QList<int>>("prerequisites");
    // Parted by single blanks; the number after "e" or "b" is an index into the prerequisites.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("results");
    QTest::newRow("independent lines in script order") << QList<int>{-1, -1, -1} << "t t t t"
                                                       << "0 1 2 -";
    QTest::newRow("a file waits for the line that makes its folder")
        << QList<int>{-1, 0, 0, -1} << "t t t e0 t t t"
        << "0 3 - 1 2 -";
    QTest::newRow("a folder in a folder waits in turn")
        << QList<int>{-1, 0, 1, 1} << "t t e0 t t e1 t t"
        << "0 - 1 - 2 3";
    QTest::newRow("a line put back goes first again") << QList<int>{-1, -1, -1} << "t t b0 t t"
                                                      << "0 1 0 2";
    QTest::newRow("a failed folder still lets its files go: they fail on their own")
        << QList<int>{-1, 0} << "t e0 t"
        << "0 1";
    // After the second take nothing is left to hand out, but the queue is finished only when both
    // lines have been reported as ended.
    QTest::newRow("finished only when every line has ended")
        << QList<int>{-1, -1} << "t t f e0 f e1 f"
        << "0 1 n n F";
    QTest::newRow("a line put back is not finished") << QList<int>{-1} << "t b0 f t e0 f"
                                                     << "0 n 0 F";
    QTest::newRow("a line that would wait for itself or a later one goes at once")
        << QList<int>{0, 2, -1} << "t t t"
        << "0 1 2";
    // With no lines, finished() is true from the start, and take() still answers with no line.
    QTest::newRow("nothing to do is finished") << QList<int>{} << "f t"
                                               << "F -";
}

void TestTransferQueue::handsOutLinesInOrder()
{
    QFETCH(QList<int>, prerequisites);
    QFETCH(QString, steps);
    QFETCH(QString, results);
    TransferQueue queue(prerequisites);
    QStringList got;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("t")) {
            // No value means either that nothing is left or that the rest is waiting for a folder;
            // finished() tells the two apart.
            const std::optional<int> line = queue.take();
            got << (line ? QString::number(*line) : QStringLiteral("-"));
        } else if (step == QLatin1String("f")) {
            got << (queue.finished() ? QStringLiteral("F") : QStringLiteral("n"));
        } else if (step.startsWith(QLatin1Char('e'))) {
            queue.ended(step.mid(1).toInt());
        } else if (step.startsWith(QLatin1Char('b'))) {
            queue.putBack(step.mid(1).toInt());
        }
    }
    QCOMPARE(got.join(QLatin1Char(' ')), results);
}

// Expected values are the index of the line that makes the folder directly around an entry, or -1
// if no line does. It is the form in which TransferQueue takes its prerequisites.
void TestTransferQueue::filesWaitForTheirFolder_data()
{
    QTest::addColumn<QList<CopyLine>>("lines");
    QTest::addColumn<QList<int>>("prerequisites");
    const auto folder = [](const char *name) {
        // The first field tells a folder from a file; size and local path play no part here.
        return CopyLine{true, QString::fromUtf8(name), 0, {}};
    };
    const auto file = [](const char *name) {
        return CopyLine{false, QString::fromUtf8(name), 0, {}};
    };
    QTest::newRow("an upload of nested folders")
        << QList<CopyLine>{folder("a"), file("a/x"), folder("a/b"), file("a/b/y"), file("z")}
        << QList<int>{-1, 0, 0, 2, -1};
    // No line makes a, so a/x and a/b may go at once; only a/b/y has a line to wait for.
    QTest::newRow("a folder there already is made by no line")
        << QList<CopyLine>{file("a/x"), folder("a/b"), file("a/b/y")} << QList<int>{-1, -1, 1};
    QTest::newRow("a download makes its folders before the clients start")
        << QList<CopyLine>{file("a/x"), file("a/b/y"), file("c")} << QList<int>{-1, -1, -1};
    // Whole path parts are compared: a/x has nothing to do with the folder ab, though its path
    // begins with the same letter.
    QTest::newRow("a file named like a folder's prefix is not in it")
        << QList<CopyLine>{folder("ab"), file("a/x"), file("ab/x")} << QList<int>{-1, -1, 0};
}

void TestTransferQueue::filesWaitForTheirFolder()
{
    QFETCH(QList<CopyLine>, lines);
    QFETCH(QList<int>, prerequisites);
    QCOMPARE(folderPrerequisites(lines), prerequisites);
}

void TestTransferQueue::foldersFoundThereHoldBackWhatTheyHold_data()
{
    QTest::addColumn<QList<CopyLine>>("lines");
    // An empty text stands for success. Entries of lines that are held back are never looked at.
    QTest::addColumn<QStringList>("answers"); // how each line that runs ends
    QTest::addColumn<QList<int>>("leftOut");
    const auto folder = [](const char *name) {
        return CopyLine{true, QString::fromUtf8(name), 0, {}};
    };
    const auto file = [](const char *name) {
        return CopyLine{false, QString::fromUtf8(name), 0, {}};
    };
    // Only d is answered with 405. The folder d/e is held back without having run, and d/e/b with
    // it, while c still goes.
    QTest::newRow("what a folder found there holds, nested folders too")
        << QList<CopyLine>{folder("d"), file("d/a"), folder("d/e"), file("d/e/b"), file("c")}
        << QStringList{"405 Method Not Allowed", "", "", "", ""} << QList<int>{1, 2, 3};
    // The same status with another wording must count too, so the text after the number cannot be
    // relied on.
    QTest::newRow("nginx's words for it") << QList<CopyLine>{folder("d"), file("d/a")}
                                          << QStringList{"405 Not Allowed", ""} << QList<int>{1};
    QTest::newRow("a folder beside it is not held back")
        << QList<CopyLine>{folder("d"), file("d/a"), folder("e"), file("e/b")}
        << QStringList{"405 Method Not Allowed", "", "", ""} << QList<int>{1};
    // A 403 does not show that the folder exists, so d/a is still tried and reports a failure of
    // its own.
    QTest::newRow("a folder that could not be made holds nothing back: its files fail")
        << QList<CopyLine>{folder("d"), file("d/a")} << QStringList{"403 Forbidden", ""}
        << QList<int>{};
    QTest::newRow("a file answered 405 is a failure of its own")
        << QList<CopyLine>{file("a"), folder("d"), file("d/b")}
        << QStringList{"405 Method Not Allowed", "", ""} << QList<int>{};
}

void TestTransferQueue::foldersFoundThereHoldBackWhatTheyHold()
{
    QFETCH(QList<CopyLine>, lines);
    QFETCH(QStringList, answers);
    QFETCH(QList<int>, leftOut);
    FoldersFoundThere found(lines);
    QList<int> held;
    // Goes in script order, asking about each line before reporting its end. A folder has to be
    // reported before the lines inside it are asked about, or nothing would hold them back.
    for (int line = 0; line < lines.size(); ++line) {
        if (const std::optional<QString> why = found.leftOut(line)) {
            QVERIFY2(why->contains(" was on the server already"), qPrintable(*why));
            held << line;
            // A line held back never ran, so no end is reported for it.
            continue;
        }
        const QString &answer = answers.at(line);
        found.lineEnded(line, answer.isEmpty() ? LineOutcome::done() : LineOutcome::failed(answer));
    }
    QCOMPARE(held, leftOut);
}

void TestTransferQueue::tellsTurnedAwayClients_data()
{
    QTest::addColumn<LineOutcome>("outcome");
    QTest::addColumn<bool>("turnedAway");
    // The answers 503 and 429 count as the server refusing the client, unlike other errors such as
    // 404 or 500.
    QTest::newRow("busy") << LineOutcome::failed("503 Service Unavailable") << true;
    QTest::newRow("too many requests") << LineOutcome::failed("429 Too Many Requests") << true;
    QTest::newRow("connection refused")
        << LineOutcome::failed("could not connect to server.") << true;
    // Without a connection each command fails with this note, so it says nothing about the file
    // itself.
    QTest::newRow("the client never connected")
        << LineOutcome::failed("The `get' command can only be used when connected to the server.")
        << true;
    QTest::newRow("reset before the request went out")
        << LineOutcome::failed("Could not send request: Connection reset by peer") << true;
    QTest::newRow("reset while the body went out")
        << LineOutcome::failed("Could not send request body: Connection reset by peer") << true;
    // No status had arrived yet, which sets this apart from the next row, where the server had
    // already begun to answer.
    QTest::newRow("reset before any answer")
        << LineOutcome::failed("Could not read status line: Connection reset by peer") << true;
    QTest::newRow("reset in the middle of an answer is the transfer's own failure")
        << LineOutcome::failed("Could not read response body: Connection reset by peer") << false;
    QTest::newRow("not found") << LineOutcome::failed("404 Not Found") << false;
    QTest::newRow("a server fault") << LineOutcome::failed("500 Internal Server Error") << false;
    // The number has to end after its three digits; comparing only the beginning would take 5030
    // for 503.
    QTest::newRow("a status that only begins like one") << LineOutcome::failed("5030 Odd") << false;
    // A 503 further along in the message does not count; the status must stand at the start.
    QTest::newRow("the local file") << LineOutcome::failed("Could not open file: 503 ") << false;
    QTest::newRow("done") << LineOutcome::done() << false;
    QTest::newRow("not run") << LineOutcome::notRun() << false;
}

void TestTransferQueue::tellsTurnedAwayClients()
{
    QFETCH(LineOutcome, outcome);
    QFETCH(bool, turnedAway);
    QCOMPARE(serverTurnedAway(outcome), turnedAway);
}

void TestTransferQueue::findsWhyTheClientWasTurnedAway_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<std::optional<QString>>("line");
    // As the client prints it when the server is busy as it opens the share.
    QTest::newRow("busy at the start: the server's answer, not the client's note")
        << "Could not open collection:\n503 Service Unavailable\ndav:/dav/? get a b\n"
           "The `get' command can only be used when connected to the server.\n"
           "Try running `open' first (see `help open' for more details).\n"
        << std::optional<QString>("503 Service Unavailable");
    QTest::newRow("reset at the start")
        << "Could not open collection:\nCould not read status line: Connection reset by peer\n"
           "The `put' command can only be used when connected to the server.\n"
        << std::optional<QString>("Could not read status line: Connection reset by peer");
    // With nothing better in the output the note itself is returned, whatever command it names.
    QTest::newRow("only the client's note")
        << "The `ls' command can only be used when connected to the server.\n"
        << std::optional<QString>("The `ls' command can only be used when connected to the "
                                  "server.");
    // A 404 concerns one file and not the client, so the result is no value, which is different
    // from an empty text.
    QTest::newRow("a line's own failure")
        << "Downloading `/dav/a' to /t/a: [.. failed:\n404 Not Found\n"
        << std::optional<QString>();
}

void TestTransferQueue::findsWhyTheClientWasTurnedAway()
{
    QFETCH(QString, output);
    QFETCH(std::optional<QString>, line);
    // The output ends in a line break, so the split list ends with an empty entry, which must not
    // be taken for a reason.
    QCOMPARE(turnedAwayLine(output.split(QLatin1Char('\n'))), line);
}

QTEST_GUILESS_MAIN(TestTransferQueue)
#include "tst_transferqueue.moc"
