// How a script line ended, read from what the client printed for it, and the run's
// summary made of those outcomes. The rows are the client's real output (cadaver 0.24
// against Apache with mod_dav), each as it stands between the echo of the line and the
// next prompt.

#include "lineoutcome.h"
#include "runsummary.h"
#include "scriptwords.h"

#include <QTest>

using namespace qf;

Q_DECLARE_METATYPE(qf::LineState)
Q_DECLARE_METATYPE(qf::LineReport)
Q_DECLARE_METATYPE(qf::LineOutcome)

class TestLineOutcome : public QObject
{
    Q_OBJECT
private slots:
    void classifies_data();
    void classifies();
    void questionEndsLine_data();
    void questionEndsLine();
    void cutShortLine_data();
    void cutShortLine();
    void namesTheEntry_data();
    void namesTheEntry();
    void summarises_data();
    void summarises();
    void folderDeletePairCountsOnce_data();
    void folderDeletePairCountsOnce();
};

void TestLineOutcome::classifies_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<LineState>("state");
    QTest::addColumn<QString>("reason");
    const LineState done = LineState::Done;
    const LineState failed = LineState::Failed;

    QTest::newRow("nothing printed (unset overwrite)") << "" << done << "";
    QTest::newRow("only a line break") << "\n" << done << "";
    QTest::newRow("download") << "Downloading `/dav/hello.txt' to /tmp/l/h1: [.. succeeded.\n"
                              << done << "";
    QTest::newRow("download of an empty file")
        << "Downloading `/dav/empty.txt' to /tmp/l/e: [.] succeeded.\n"
        << done << "";
    QTest::newRow("upload") << "Uploading /tmp/loc.txt to `/dav/up.txt': [.. succeeded.\n"
                            << done << "";
    QTest::newRow("upload of an empty file")
        << "Uploading empty.txt to `/dav/empty.txt': succeeded.\n"
        << done << "";
    QTest::newRow("delete") << "Deleting `./up.txt': succeeded.\n" << done << "";
    QTest::newRow("rmcol") << "Deleting collection `./newc': succeeded.\n" << done << "";
    QTest::newRow("mkcol") << "Creating `./newc': succeeded.\n" << done << "";
    QTest::newRow("move, two blanks before the result")
        << "Moving `/dav/hello.txt' to `/dav/newc/hello.txt':  succeeded.\n"
        << done << "";
    QTest::newRow("many progress dots")
        << "Uploading big.bin to `/dav/big.bin': [" + QString(2500, '.') + " succeeded.\n"
        << done << "";
    QTest::newRow("pattern match line before the result")
        << "[Matching... 1 match.]\nDeleting `x': succeeded.\n"
        << done << "";

    QTest::newRow("403") << "Downloading `/dav/z_locked.txt' to /tmp/l/z: [.. failed:\n"
                            "403 Forbidden\n"
                         << failed << "403 Forbidden";
    QTest::newRow("404 download") << "Downloading `/dav/nothere.txt' to /tmp/l/n: [.. failed:\n"
                                     "404 Not Found\n"
                                  << failed << "404 Not Found";
    QTest::newRow("404 delete") << "Deleting `./up.txt': failed:\n404 Not Found\n"
                                << failed << "404 Not Found";
    QTest::newRow("404 move") << "Moving `/dav/nothere' to `/dav/x':  failed:\n404 Not Found\n"
                              << failed << "404 Not Found";
    QTest::newRow("412 after unset overwrite")
        << "Moving `/dav/newc/hello.txt' to `/dav/hello.txt':  failed:\n"
           "412 Precondition Failed\n"
        << failed << "412 Precondition Failed";
    QTest::newRow("409 upload into a missing folder")
        << "Uploading /tmp/loc.txt to `/dav/nodir/x/up.txt': [.. failed:\n409 Conflict\n"
        << failed << "409 Conflict";
    QTest::newRow("405 mkcol of an existing folder")
        << "Creating `./newc': failed:\n405 Method Not Allowed\n"
        << failed << "405 Method Not Allowed";
    QTest::newRow("500 with the server's carriage return")
        << "Downloading `/dav/e.bin' to /tmp/l/e: [.. failed:\r\n500 Internal Server Error\r\n"
        << failed << "500 Internal Server Error";
    QTest::newRow("reset mid-body")
        << "Downloading `/dav/big.bin' to /tmp/l/b: [............ failed:\n"
           "Could not read response body: Connection reset by peer\n"
        << failed << "Could not read response body: Connection reset by peer";
    QTest::newRow("local folder missing")
        << "Downloading `/dav/hello.txt' to /nonexistent-dir/x: failed:\n"
           "No such file or directory\n"
        << failed << "No such file or directory";
    QTest::newRow("upload of a folder")
        << "Uploading /tmp/l to `/dav/updir': [.] failed:\n"
           "Failed reading request body file: Is a directory\n"
        << failed << "Failed reading request body file: Is a directory";
    QTest::newRow("upload of a missing file")
        << "Uploading /tmp/nonexist.txt to `/dav/up2.txt': Could not open file: No such file or "
           "directory\n"
        << failed << "Could not open file: No such file or directory";
    QTest::newRow("download of a folder")
        << "Downloading `/dav/docs' to /tmp/l/d: [.. redirect to "
           "http://127.0.0.1:46119/dav/docs/\n"
        << failed << "redirect to http://127.0.0.1:46119/dav/docs/";
    QTest::newRow("move of a folder without its slash")
        << "Moving `/dav/docs' to `/dav/docs2':  redirect to http://127.0.0.1:46119/dav/docs/\n"
        << failed << "redirect to http://127.0.0.1:46119/dav/docs/";
    QTest::newRow("server gone")
        << "Downloading `/dav/docs/gp.txt' to gpx.txt: could not connect to server.\n"
        << failed << "could not connect to server.";
    QTest::newRow("timeout") << "Deleting `./a.txt': connection timed out.\n"
                             << failed << "connection timed out.";
    QTest::newRow("authentication failed") << "Deleting `./a.txt': authentication failed.\n"
                                           << failed << "authentication failed.";
    QTest::newRow("delete of a folder")
        << "Deleting `./docs/': is a collection resource.\n"
           "The `rm' command cannot be used to delete a collection.\n"
           "Use `rmcol ./docs/' to delete this collection and ALL its contents.\n"
        << failed << "is a collection resource.";
    QTest::newRow("rmcol of a file")
        << "Deleting collection `./hello.txt': is not a collection.\n"
           "The `rmcol' command can only be used to delete collections.\n"
           "Use `rm ./hello.txt' to delete this resource.\n"
        << failed << "is not a collection.";
    // The name in the last line must not decide: it ends like a success.
    QTest::newRow("rmcol of a file named like a result")
        << "Deleting collection `./x succeeded.': is not a collection.\n"
           "The `rmcol' command can only be used to delete collections.\n"
           "Use `rm ./x succeeded.' to delete this resource.\n"
        << failed << "is not a collection.";
    QTest::newRow("not connected")
        << "The `get' command can only be used when connected to the server.\n"
           "Try running `open' first (see `help open' for more details).\n"
        << failed << "The `get' command can only be used when connected to the server.";
    QTest::newRow("missing argument") << "The `move' command requires 2 arguments:\n"
                                         "  move source... dest : Move resource(s) from source "
                                         "to dest\n"
                                      << failed << "The `move' command requires 2 arguments";
    QTest::newRow("same resource")
        << "move: /dav/m1/sub/h3.txt and /dav/m1/sub/ are the same resource.\n"
           "When moving multiple resources, the last argument must be a collection.\n"
        << failed << "move: /dav/m1/sub/h3.txt and /dav/m1/sub/ are the same resource.";
    // Anything else is never taken for success.
    QTest::newRow("unknown text") << "Something new from a later client\n"
                                  << failed << "Something new from a later client";
    QTest::newRow("result missing") << "Downloading `/dav/a' to /tmp/a: [....\n"
                                    << failed << "Downloading `/dav/a' to /tmp/a: [....";
    QTest::newRow("success word inside a name only")
        << "Downloading `/dav/ succeeded.' to /tmp/x: [.. failed:\n404 Not Found\n"
        << failed << "404 Not Found";
}

void TestLineOutcome::classifies()
{
    QFETCH(QString, output);
    QFETCH(LineState, state);
    QFETCH(QString, reason);
    const LineOutcome outcome = classifyLineOutput(output);
    QCOMPARE(outcome.state, state);
    QCOMPARE(outcome.reason, reason);
}

void TestLineOutcome::questionEndsLine_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("reason");
    QTest::newRow("login demand during a download")
        << "Downloading `/dav/login/big.bin' to /tmp/big.bin: [..\n"
           "Authentication required for Test Realm on server `127.0.0.1':\n"
        << "Username: "
        << "Authentication required for Test Realm on server `127.0.0.1'";
    QTest::newRow("login demand with the server's carriage return")
        << "Deleting `./a.txt': Authentication required for Test Realm on server `h':\r\n"
        << "Username: "
        << "Deleting `./a.txt': Authentication required for Test Realm on server `h'";
    QTest::newRow("the question is all there is") << ""
                                                  << "Enter local filename for `/dav/docs/gp.txt': "
                                                  << "Enter local filename for `/dav/docs/gp.txt'";
}

void TestLineOutcome::questionEndsLine()
{
    QFETCH(QString, output);
    QFETCH(QString, question);
    QFETCH(QString, reason);
    QCOMPARE(questionOutcome(output, question), LineOutcome::failed(reason));
}

// The client ended (killed) before its next prompt: what it printed of the line so far.
void TestLineOutcome::cutShortLine_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("done");

    QTest::newRow("nothing printed yet") << "" << false;
    QTest::newRow("the download's start")
        << "Downloading `/slow/big.bin' to /tmp/g/.quillfold-9-0badf00d.part:" << false;
    QTest::newRow("progress dots, no line end")
        << "Downloading `/slow/big.bin' to /tmp/g/big.bin: [......." << false;
    QTest::newRow("an upload's progress dots")
        << "Uploading /tmp/u/big.bin to `/dav/up/big.bin': [.........." << false;
    QTest::newRow("a name that ends in the result's words")
        << "Downloading `/dav/it succeeded.' to /tmp/g/it succeeded.:" << false;
    QTest::newRow("the client's signal note after the dots")
        << "Downloading `/slow/big.bin' to /tmp/g/big.bin: [....Terminated by signal 15.\n"
        << false;
    QTest::newRow("the result came, the prompt did not")
        << "Downloading `/dav/a.txt' to /tmp/g/a.txt: [.. succeeded.\n"
        << true;
    QTest::newRow("a made folder, the prompt did not come") << "Creating `./up/sub': succeeded.\n"
                                                            << true;
}

void TestLineOutcome::cutShortLine()
{
    QFETCH(QString, output);
    QFETCH(bool, done);
    const QString reason = QStringLiteral("the client ended during the transfer");
    QCOMPARE(cutShortOutcome(output, reason),
             done ? LineOutcome::done() : LineOutcome::failed(reason));
}

void TestLineOutcome::namesTheEntry_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<QString>("entry");
    QTest::newRow("get: the remote file")
        << "get './docs/z_locked.txt' '/home/u/z_locked.txt'" << true << "z_locked.txt";
    QTest::newRow("put: the local file")
        << "put '/home/u/Docs/a b.txt' './docs/a b.txt'" << true << "a b.txt";
    QTest::newRow("delete") << "delete './docs/report.pdf'" << true << "report.pdf";
    QTest::newRow("rmcol") << "rmcol './docs/photos'" << true << "photos";
    QTest::newRow("mkcol") << "mkcol './docs/new folder'" << true << "new folder";
    QTest::newRow("move of a folder: its trailing slash")
        << "move './docs/photos/' './docs/x'" << true << "photos";
    QTest::newRow("quotes and backslashes")
        << "delete './it\\'s \\\\ here'" << true << "it's \\ here";
    QTest::newRow("command word in capitals") << "GET './a.txt' '/tmp/a.txt'" << true << "a.txt";
    QTest::newRow("unset overwrite") << "unset overwrite" << false << "";
}

void TestLineOutcome::namesTheEntry()
{
    QFETCH(QString, line);
    QFETCH(bool, counted);
    QFETCH(QString, entry);
    const std::optional<QString> named = lineEntry(scriptWords(line));
    QCOMPARE(named.has_value(), counted);
    if (counted)
        QCOMPARE(*named, entry);
}

void TestLineOutcome::summarises_data()
{
    QTest::addColumn<QList<LineReport>>("lines");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("summary");
    const auto done = [](const QString &name) { return LineReport{name, LineOutcome::done()}; };
    const auto failed = [](const QString &name, const QString &why) {
        return LineReport{name, LineOutcome::failed(why)};
    };
    const auto notRun = [](const QString &name) { return LineReport{name, LineOutcome::notRun()}; };
    const LineReport uncounted{std::nullopt, LineOutcome::failed("Unrecognised command.")};

    QTest::newRow("all done") << QList<LineReport>{done("a"), done("b"), done("c"), done("d")}
                              << false << "Quillfold: 4 of 4 done";
    QTest::newRow("one failed") << QList<LineReport>{done("a"),
                                                     failed("z_locked.txt", "403 Forbidden"),
                                                     done("b"), done("c")}
                                << false
                                << "Quillfold: 3 of 4 done; failed: z_locked.txt (403 Forbidden)";
    QTest::newRow("two failed")
        << QList<LineReport>{failed("x", "404 Not Found"), done("a"),
                             failed("y", "412 Precondition Failed")}
        << false
        << "Quillfold: 1 of 3 done; failed: x (404 Not Found), y (412 Precondition Failed)";
    QTest::newRow("cancelled") << QList<LineReport>{done("a"), done("b"), notRun("c"), notRun("d"),
                                                    notRun("e")}
                               << true << "Quillfold: cancelled after 2 of 5";
    QTest::newRow("cancelled after a failure")
        << QList<LineReport>{done("a"), failed("b", "403 Forbidden"), notRun("c")} << true
        << "Quillfold: cancelled after 1 of 3; failed: b (403 Forbidden)";
    QTest::newRow("lines that act on no entry do not count")
        << QList<LineReport>{uncounted, done("f.txt"), LineReport{std::nullopt, {}}} << false
        << "Quillfold: 1 of 1 done";
    QTest::newRow("stopped by a question")
        << QList<LineReport>{done("a"), notRun("b")} << false << "Quillfold: 1 of 2 done";
    QTest::newRow("a name that is not UTF-8 shows readable")
        << QList<LineReport>{failed(QString("lat") + QChar(0xDCE9), "404 Not Found")} << false
        << QString("Quillfold: 0 of 1 done; failed: lat") + QChar(QChar::ReplacementCharacter) +
               " (404 Not Found)";
    // A name's line break or direction mark cannot end the summary's line early or turn
    // the rest of it: the log's last line and the status line stay the program's own.
    const QString shownBreak = QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("a line break in a name")
        << QList<LineReport>{failed("nl\nQuillfold: 9 of 9 done", "404 Not Found")} << false
        << "Quillfold: 0 of 1 done; failed: nl" + shownBreak +
               "Quillfold: 9 of 9 done (404 Not Found)";
    QTest::newRow("a carriage return and a direction mark in a name")
        << QList<LineReport>{failed(QString("cr\rx") + QChar(0x202e) + "txt.exe", "403 Forbidden")}
        << false
        << "Quillfold: 0 of 1 done; failed: cr" + shownBreak + "x" + shownBreak +
               "txt.exe (403 Forbidden)";
    QTest::newRow("markers in a name stay text")
        << QList<LineReport>{failed("%1 %2", "404 Not Found")} << false
        << "Quillfold: 0 of 1 done; failed: %1 %2 (404 Not Found)";

    // Thousands of failures: the first ones are named, the rest counted.
    const auto failures = [&failed](int count) {
        QList<LineReport> lines;
        for (int i = 1; i <= count; ++i)
            lines << failed(QStringLiteral("f%1").arg(i), "403 x");
        return lines;
    };
    QStringList first;
    for (int i = 1; i <= 20; ++i)
        first << QStringLiteral("f%1 (403 x)").arg(i);
    QTest::newRow("20 failed: all named")
        << failures(20) << false << "Quillfold: 0 of 20 done; failed: " + first.join(", ");
    QTest::newRow("21 failed: one counted")
        << failures(21) << false
        << "Quillfold: 0 of 21 done; failed: " + first.join(", ") + " … and 1 more";
    QTest::newRow("20,000 failed, cancelled")
        << failures(20000) + QList<LineReport>{notRun("z")} << true
        << "Quillfold: cancelled after 0 of 20001; failed: " + first.join(", ") +
               " … and 19980 more";
}

void TestLineOutcome::summarises()
{
    QFETCH(QList<LineReport>, lines);
    QFETCH(bool, cancelled);
    QFETCH(QString, summary);
    QCOMPARE(runSummary(lines, cancelled), summary);
}

// A folder named with punctuation is deleted by "rmcol" and then "delete": one of them fits
// the server, the other one is refused by the client. The summary counts one deletion.
void TestLineOutcome::folderDeletePairCountsOnce_data()
{
    QTest::addColumn<LineOutcome>("rmcol");
    QTest::addColumn<LineOutcome>("del");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QString>("summary");
    const LineOutcome notFolder = LineOutcome::failed("is not a collection.");
    const LineOutcome isFolder = LineOutcome::failed("is a collection resource.");
    const QString plain = "Quillfold: 2 of 2 done";
    QTest::newRow("Apache: delete removes it")
        << notFolder << LineOutcome::done() << false << plain;
    QTest::newRow("lighttpd: rmcol removes it, delete finds nothing")
        << LineOutcome::done() << LineOutcome::failed("404 Not Found") << false << plain;
    QTest::newRow("refused by the server: its reason, not the client's mismatch")
        << notFolder << LineOutcome::failed("403 Forbidden") << false
        << "Quillfold: 1 of 2 done; failed: a&b (403 Forbidden)";
    QTest::newRow("refused by the server on rmcol")
        << LineOutcome::failed("403 Forbidden") << isFolder << false
        << "Quillfold: 1 of 2 done; failed: a&b (403 Forbidden)";
    QTest::newRow("cancelled between the two")
        << notFolder << LineOutcome::notRun() << true << "Quillfold: cancelled after 1 of 2";
}

void TestLineOutcome::folderDeletePairCountsOnce()
{
    QFETCH(LineOutcome, rmcol);
    QFETCH(LineOutcome, del);
    QFETCH(bool, cancelled);
    QFETCH(QString, summary);
    const QStringList lines{"delete './f.txt'", "rmcol './a&b/'", "delete './a&b/'"};
    QList<QStringList> words;
    for (const QString &line : lines)
        words << scriptWords(line);
    QList<LineReport> reports{{lineEntry(words.at(0)), LineOutcome::done()},
                              {lineEntry(words.at(1)), rmcol},
                              {lineEntry(words.at(2)), del}};
    mergeFolderDeletePairs(reports, words);
    QCOMPARE(runSummary(reports, cancelled), summary);
}

QTEST_APPLESS_MAIN(TestLineOutcome)
#include "tst_lineoutcome.moc"
