// Where a batch of the client's output ends: reads of 1 KiB, 2 KiB, 4 KiB and so on,
// up to the first read that returns less than it asked for; pieces that come close
// together are one batch. A stand-in client writes pieces of exact sizes with a pause
// after each. And when a prompt counts: only when the client waits for input, never for
// text that merely looks like one (a second stand-in takes its script line by line and
// prints such text on demand); each line's outcome is known when the next prompt shows.

#include "clientenvironment.h"
#include "clientlanes.h"
#include "clientsession.h"
#include "inputwait.h"
#include "sessionreading.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using namespace qf;

Q_DECLARE_METATYPE(qf::InputWait)
Q_DECLARE_METATYPE(qf::LineState)

namespace {

const QString kBatchClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/fake-cadaver");
const QString kLineClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/line-cadaver");

struct SessionRun
{
    QByteArray output;
    QList<LineOutcome> outcomes;
    QList<ClientSession::LineEnd> endedInOrder;
    QString notice;
};

SessionRun runLines(const QStringList &lines, std::shared_ptr<RunControl> control = nullptr)
{
    SessionRun run;
    ClientSession client(QString(), lines, true, std::move(control));
    if (!client.start())
        return run;
    for (;;) {
        const ClientSession::Batch batch = client.nextBatch();
        run.output += batch.output;
        run.endedInOrder += batch.ended;
        if (batch.finished)
            break;
    }
    client.finish();
    run.outcomes = client.outcomes();
    run.notice = client.questionNotice();
    return run;
}

} // namespace

class TestClientBatches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void batchEndsAtShortRead_data();
    void batchEndsAtShortRead();
    void lineWrittenInPiecesComesWhole();
    void waitForInputIsRead_data();
    void waitForInputIsRead();
    void textLikePromptIsNoPrompt_data();
    void textLikePromptIsNoPrompt();
    void eachLineEndsAtNextPrompt();
    void cancelledRunLeavesLinesNotRun();
    void questionFailsItsLineAndStopsRun();
    void killedClientFailsItsLine_data();
    void killedClientFailsItsLine();
    void lanesGoOnWithoutKilledClient_data();
    void lanesGoOnWithoutKilledClient();
    void linesComeInRounds();
    void errorOutputBelongsToItsLine();
    void roundEndsEarly_data();
    void roundEndsEarly();
    void ownProcessIsNotWaiting();

private:
    void useClient(const QString &program) { setClientProgram(program); }
};

void TestClientBatches::initTestCase()
{
    useClient(kBatchClient);
}

void TestClientBatches::batchEndsAtShortRead_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("short first read") << "1000b,10b" << QList<int>{1000, 10};
    // A read that fills its size exactly waits for the next output.
    QTest::newRow("first read filled") << "1024b,10b" << QList<int>{1034};
    QTest::newRow("two reads filled") << "3072b,5b" << QList<int>{3077};
    QTest::newRow("second read short") << "3000b,7b" << QList<int>{3000, 7};
    QTest::newRow("output ends after a filled read") << "1024b" << QList<int>{1024};
}

void TestClientBatches::batchEndsAtShortRead()
{
    QFETCH(QString, plan);
    QFETCH(QList<int>, batches);
    ClientSession client(plan, QStringList(), true, nullptr);
    QVERIFY(client.start());
    QList<int> sizes;
    for (;;) {
        const QByteArray batch = client.readBatch();
        if (batch.isEmpty())
            break;
        QVERIFY(batch.count('x') == batch.size());
        sizes << batch.size();
    }
    client.finish();
    QCOMPARE(sizes, batches);
}

void TestClientBatches::lineWrittenInPiecesComesWhole()
{
    ClientSession client(QStringLiteral("pieces"), QStringList(), true, nullptr);
    QVERIFY(client.start());
    QCOMPARE(client.readBatch(), QByteArray("Uploading a.txt: [.. succeeded.\n"));
    QCOMPARE(client.readBatch(), QByteArray());
    client.finish();
}

void TestClientBatches::waitForInputIsRead_data()
{
    QTest::addColumn<QByteArray>("syscall");
    QTest::addColumn<InputWait>("wait");
    // As /proc/<pid>/syscall shows them on x86_64 (pselect6 is 270, select 23, read 0).
    QTest::newRow("line editor at its prompt")
        << QByteArray("270 0x1 0x7ffc3979db40 0x0 0x0 0x0 0x7ffc3979da70 0x7ffc3979da30 "
                      "0x7f4158655aec\n")
        << InputWait::Waiting;
    QTest::newRow("select on standard input")
        << QByteArray("23 0x1 0x7ffc 0x0 0x0 0x0 0x7ffc 0x7f\n") << InputWait::Waiting;
    QTest::newRow("read of standard input")
        << QByteArray("0 0x0 0x5581 0x1 0x0 0x0 0x0 0x7f\n") << InputWait::Waiting;
    QTest::newRow("read of another descriptor")
        << QByteArray("0 0x3 0x5581 0x2000 0 0 0 0x7f\n") << InputWait::Busy;
    QTest::newRow("pselect6 on several descriptors")
        << QByteArray("270 0x6 0x7ffc 0x0 0x0\n") << InputWait::Busy;
    QTest::newRow("waiting on the network (poll)")
        << QByteArray("7 0x7ffc 0x1 0x7530 0 0 0\n") << InputWait::Busy;
    QTest::newRow("waiting for a child (wait4)")
        << QByteArray("61 0xffffffff 0x7ffc 0x0 0x0\n") << InputWait::Busy;
    QTest::newRow("running") << QByteArray("running\n") << InputWait::Busy;
    QTest::newRow("blocked outside a system call")
        << QByteArray("-1 0x7ffc 0x7f\n") << InputWait::Busy;
    QTest::newRow("empty") << QByteArray("") << InputWait::Unknown;
    QTest::newRow("garbage") << QByteArray("what?\n") << InputWait::Unknown;
}

void TestClientBatches::waitForInputIsRead()
{
    QFETCH(QByteArray, syscall);
    QFETCH(InputWait, wait);
    QCOMPARE(inputWaitFrom(syscall), wait);
}

// Text that ends like a prompt or a question at the end of a read, while the client is
// still at work, must not take the next line: the stand-in says "EARLY-FEED" when it
// finds its next line written before it asked for it, and a question would end it.
void TestClientBatches::textLikePromptIsNoPrompt_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("prompt") << "fakeprompt";
    QTest::newRow("question") << "fakequestion";
}

void TestClientBatches::textLikePromptIsNoPrompt()
{
    QFETCH(QString, line);
    useClient(kLineClient);
    const SessionRun run = runLines({line, "delete './after.txt'"});
    useClient(kBatchClient);
    QVERIFY2(!run.output.contains("EARLY-FEED"), run.output.constData());
    QVERIFY2(run.notice.isEmpty(), qPrintable(run.notice));
    QVERIFY2(run.output.contains("Deleting `./after.txt': succeeded."), run.output.constData());
    // What came after the pause belongs to the line that printed it.
    QCOMPARE(run.outcomes, (QList<LineOutcome>{LineOutcome::done(), LineOutcome::done()}));
}

void TestClientBatches::eachLineEndsAtNextPrompt()
{
    useClient(kLineClient);
    const QStringList lines{"unset overwrite", "delete './z_locked.txt'",
                            "put '/nonexistent/a.txt' './a.txt'", "delete './b.txt'"};
    const SessionRun run = runLines(lines);
    useClient(kBatchClient);
    const QList<LineOutcome> expected{
        LineOutcome::done(), LineOutcome::failed("403 Forbidden"),
        LineOutcome::failed("Could not open file: No such file or directory"), LineOutcome::done()};
    QCOMPARE(run.outcomes, expected);
    // Each became known on its own, in order, while the run went on.
    QCOMPARE(run.endedInOrder.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        QCOMPARE(run.endedInOrder.at(i).line, i);
        QCOMPARE(run.endedInOrder.at(i).outcome, expected.at(i));
    }
}

void TestClientBatches::cancelledRunLeavesLinesNotRun()
{
    useClient(kLineClient);
    QTemporaryDir dir;
    auto control = std::make_shared<RunControl>();
    ClientSession client(QString(),
                         QStringList{"delete './a.txt'",
                                     "get './slow.bin' '" + dir.filePath("slow.bin") + "'",
                                     "delete './c.txt'"},
                         true, control);
    QVERIFY(client.start());
    const QByteArray output = test::readCancellingDuringSlowDownload(client, *control);
    client.finish();
    useClient(kBatchClient);
    QCOMPARE(client.outcomes(), (QList<LineOutcome>{LineOutcome::done(), LineOutcome::notRun(),
                                                    LineOutcome::notRun()}));
    QVERIFY(!output.contains("c.txt"));
}

// A question takes no script line: the line that met it has failed, the rest never run.
void TestClientBatches::questionFailsItsLineAndStopsRun()
{
    useClient(kLineClient);
    const SessionRun run = runLines({"delete './a.txt'", "realquestion", "delete './never.txt'"});
    useClient(kBatchClient);
    QCOMPARE(run.outcomes,
             (QList<LineOutcome>{LineOutcome::done(),
                                 LineOutcome::failed("Deleting `x': Authentication required for "
                                                     "Test Realm on server `127.0.0.1'"),
                                 LineOutcome::notRun()}));
    QVERIFY(!run.output.contains("Retrying"));
    QVERIFY(!run.output.contains("never.txt"));
    QVERIFY2(run.notice.contains("user name"), qPrintable(run.notice));
}

// A client that ends unasked in the middle of a line (killed) has failed that line, whatever
// it had printed of it; the lines after it never ran.
void TestClientBatches::killedClientFailsItsLine_data()
{
    QTest::addColumn<QString>("second"); // the name the second line downloads
    QTest::addColumn<bool>("killed");

    QTest::newRow("killed during a download") << "dies.bin" << true;
    QTest::newRow("ends at the end of its input") << "fine.bin" << false;
}

void TestClientBatches::killedClientFailsItsLine()
{
    QFETCH(QString, second);
    QFETCH(bool, killed);
    useClient(kLineClient);
    QTemporaryDir dir;
    ClientSession client(QString(),
                         QStringList{"delete './a.txt'",
                                     "get './" + second + "' '" + dir.filePath(second) + "'",
                                     "delete './c.txt'"},
                         true, nullptr);
    QVERIFY(client.start());
    const QByteArray output = client.readAll();
    client.finish();
    useClient(kBatchClient);
    QList<LineOutcome> expected(3, LineOutcome::done());
    if (killed) {
        expected[1] = LineOutcome::failed("the client ended during the transfer");
        expected[2] = LineOutcome::notRun();
    }
    QCOMPARE(client.outcomes(), expected);
    QCOMPARE(client.endedUnasked(), killed);
    QVERIFY2(output.contains("c.txt") != killed, output.constData());
}

// Several clients carry the lines of a copy, and the one that gets the download that kills
// it ends in the middle of it: that line has failed, the lines it had not begun go to the
// others, and with no other client left they are named as not started.
void TestClientBatches::lanesGoOnWithoutKilledClient_data()
{
    QTest::addColumn<int>("clients");
    QTest::newRow("1 client") << 1;
    QTest::newRow("2 clients") << 2;
    QTest::newRow("3 clients") << 3;
}

void TestClientBatches::lanesGoOnWithoutKilledClient()
{
    QFETCH(int, clients);
    useClient(kLineClient);
    QTemporaryDir dir;
    const QStringList names{"a.bin", "dies.bin", "c.bin", "d.bin", "e.bin", "f.bin"};
    QStringList lines;
    for (const QString &name : names)
        lines << "get './" + name + "' '" + dir.filePath(name) + "'";
    ClientLanes lanes(QString(), lines, QList<int>(lines.size(), -1), clients, nullptr);
    lanes.start();
    QList<LineOutcome> outcomes(lines.size());
    QList<int> ends(lines.size(), 0);
    QStringList notes;
    for (bool finished = false; !finished;) {
        const ClientLanes::Events events = lanes.wait(100, 0);
        finished = events.finished;
        for (const ClientLanes::Piece &piece : events.pieces) {
            if (piece.line >= 0) {
                outcomes[piece.line] = piece.outcome;
                ++ends[piece.line];
            }
            if (!piece.note.isEmpty())
                notes << piece.note;
        }
    }
    useClient(kBatchClient);
    // Each line ended once, the killed one failed, and the rest was carried out by the
    // clients left, or named.
    QCOMPARE(ends, QList<int>(lines.size(), 1));
    const LineOutcome rest = clients > 1 ? LineOutcome::done()
                                         : LineOutcome::failed("not started: no client was left "
                                                               "to carry it out");
    QList<LineOutcome> expected(lines.size(), rest);
    expected[0] = LineOutcome::done();
    expected[1] = LineOutcome::failed("the client ended during the transfer");
    QCOMPARE(outcomes, expected);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().startsWith("Quillfold: a client ended before its work was done"),
             qPrintable(notes.first()));
    for (int line = 2; line < names.size() && clients > 1; ++line)
        QVERIFY(QFileInfo::exists(dir.filePath(names.at(line))));
}

// A session fed round by round: the client waits at its prompt in between, and each round
// returns its own lines' output once they have ended.
void TestClientBatches::linesComeInRounds()
{
    useClient(kLineClient);
    ClientSession client(QString(), true, nullptr);
    QVERIFY(client.start());
    const ClientSession::LinesRun first = client.runLines({"delete './a.txt'"});
    QVERIFY(first.allEnded);
    QVERIFY2(first.output.contains("Deleting `./a.txt': succeeded."), first.output.constData());
    // Nothing closed its input: the client sits reading it for the next round. Had its input
    // been closed, its read would have ended and the client with it.
    QTRY_COMPARE(inputWaitOf(client.processId()), InputWait::Waiting);
    const ClientSession::LinesRun second =
        client.runLines({"delete './b.txt'", "delete './locked.txt'"});
    QVERIFY(second.allEnded);
    QVERIFY2(!second.output.contains("a.txt"), second.output.constData());
    QVERIFY2(second.output.contains("Deleting `./b.txt': succeeded."), second.output.constData());
    QVERIFY2(second.output.contains("403 Forbidden"), second.output.constData());
    client.endInput();
    client.finish();
    useClient(kBatchClient);
    QCOMPARE(client.outcomes(), (QList<LineOutcome>{LineOutcome::done(), LineOutcome::done(),
                                                    LineOutcome::failed("403 Forbidden")}));
    QCOMPARE(client.processId(), 0);
}

// A listing reads the server's answer from what the client writes on its error output
// during the listing's line: every piece must reach the line it came during, all of it
// before the line is known to have ended, and nothing of another line.
void TestClientBatches::errorOutputBelongsToItsLine()
{
    useClient(kLineClient);
    std::mutex mutex;
    QHash<int, QByteArray> received;
    QHash<int, QByteArray> atLineEnd;
    ClientSession client(QString(), QStringList{"relay 'a' 3", "delete './x'", "relay 'b' 20000"},
                         false, nullptr);
    client.setErrorSink([&](int line, QByteArrayView piece) {
        std::lock_guard lock(mutex);
        received[line] += piece.toByteArray();
    });
    QVERIFY(client.start());
    for (;;) {
        const ClientSession::Batch batch = client.nextBatch();
        std::lock_guard lock(mutex);
        for (const ClientSession::LineEnd &end : batch.ended)
            atLineEnd[end.line] = received.value(end.line);
        if (batch.finished)
            break;
    }
    client.finish();
    useClient(kBatchClient);
    QByteArray many;
    for (int i = 1; i <= 20000; ++i)
        many += "b " + QByteArray::number(i) + '\n';
    QCOMPARE(received.value(0), QByteArray("a 1\na 2\na 3\n"));
    QVERIFY(!received.contains(1));
    QCOMPARE(received.value(2).size(), many.size());
    QCOMPARE(received.value(2), many);
    QCOMPARE(atLineEnd.value(0), received.value(0));
    QCOMPARE(atLineEnd.value(2), many);
    QVERIFY(!received.contains(-1));
}

void TestClientBatches::roundEndsEarly_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("question") << false;
    QTest::newRow("cancelled while it waits") << true;
}

// A round that cannot end every line returns when the client's output ends, and a later
// round returns at once.
void TestClientBatches::roundEndsEarly()
{
    QFETCH(bool, cancel);
    useClient(kLineClient);
    auto control = std::make_shared<RunControl>();
    ClientSession client(QString(), true, control);
    QVERIFY(client.start());
    QVERIFY(client.runLines({"delete './a.txt'"}).allEnded);
    const QStringList lines = cancel ? QStringList{"delete './b.txt'"}
                                     : QStringList{"realquestion", "delete './never.txt'"};
    if (cancel)
        control->cancel.store(true);
    const ClientSession::LinesRun run = client.runLines(lines);
    QVERIFY(!run.allEnded);
    QVERIFY2(!run.output.contains("never.txt"), run.output.constData());
    QVERIFY(!client.runLines({"delete './later.txt'"}).allEnded);
    client.finish();
    useClient(kBatchClient);
    QCOMPARE(client.questionNotice().isEmpty(), cancel);
}

// The session asks the system about its client; this test process is no client at a prompt.
void TestClientBatches::ownProcessIsNotWaiting()
{
    const InputWait wait = inputWaitOf(QCoreApplication::applicationPid());
    QVERIFY(wait == InputWait::Busy || wait == InputWait::Unknown);
    QCOMPARE(inputWaitOf(0), InputWait::Unknown);
}

QTEST_GUILESS_MAIN(TestClientBatches)
#include "tst_clientbatches.moc"
