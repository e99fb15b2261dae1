// The client runs against the real cadaver and a private Apache WebDAV share.

#include "argquote.h"
#include "clientenvironment.h"
#include "clientsession.h"
#include "commandrun.h"
#include "davserver.h"
#include "hubwaiting.h"
#include "listingparse.h"
#include "listingrun.h"
#include "runhub.h"
#include "runview.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace qf;
using namespace qf::test;

namespace {

// Records the window steps that runs hand to the GUI thread.
class RecordingView : public RunView
{
public:
    // Step names in order of arrival, so that a test can tell a step that is missing, doubled or
    // out of place.
    QStringList steps;
    QStringList entries;
    QString folder;
    bool listed = false;
    QStringList log;

    void listingStartUI() override { steps << "listing-start"; }
    void listingFillList(const QString &f, quint64, const ListingReport &result) override
    {
        steps << "fill";
        folder = f;
        listed = result.listed;
        // A second fill replaces the names, while `log` keeps growing for as long as the view
        // lives.
        entries.clear();
        for (const RemoteEntry &entry : result.entries)
            entries << entry.name;
    }
    void listingEndUI() override { steps << "listing-end"; }
    void commandStartUI() override { steps << "command-start"; }
    void commandAppendLog(const QStringList &lines) override
    {
        steps << "append";
        log << lines;
    }
    void commandEndUI() override { steps << "command-end"; }
    void noteLines(const QStringList &lines) override
    {
        steps << "note";
        log << lines;
    }
};

// Feeds `script` to one client directly, with no hub or view between, and gives back what it
// printed. When the client cannot be started, the text says so instead and `notice` stays as it
// was.
QByteArray runScript(const QString &server, const QString &script, QString *notice = nullptr)
{
    ClientSession client(server, splitScriptLines(script), true, std::make_shared<RunControl>());
    if (!client.start())
        return "not started: " + client.errorText().toUtf8();
    const QByteArray output = client.readAll();
    client.finish();
    if (notice)
        *notice = client.questionNotice();
    return output;
}

// Lists `folder` as the window does, through a listing run of its own.
bool listThroughRun(RecordingView &view, const QString &server, const QString &folder)
{
    RunHub hub(&view);
    auto control = hub.newControl();
    hub.launch(new ListingRun(&hub, control, folder, server, 1), control);
    return waitForRuns(hub, 20000);
}

} // namespace

// The cases share one home folder and one server, so those that store something use names of their
// own. They reach the client in two ways: through runScript() where its raw output or the share
// matters, and through a RunHub with a RecordingView where the steps handed to the window do.
class TestClientRuns : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void namesReachServerExactly();
    void listingRunHandsStepsInOrder();
    void commandRunPassesOutputToLog();
    void specialFileIsNotUploaded();
    void refusedLoginStopsFeeding();
    void serverDownIsReported();
    void missingClientIsReported();

private:
    // Declared before the server and so destroyed after it: the home outlasts the server that runs
    // beside it.
    TestHome m_home;
    DavServer m_server;
};

void TestClientRuns::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // The client takes its login from this file; without a login that fits it stops to ask for a
    // user name, as in refusedLoginStopsFeeding().
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
}

// Every awkward name travels through put, ls and get unchanged.
void TestClientRuns::namesReachServerExactly()
{
    QStringList names;
    for (const QString &name :
         {QStringLiteral("it's"), QStringLiteral("back\\slash"), QStringLiteral("a\\tb"),
          QStringLiteral("a\tb"), QStringLiteral("$HOME"), QStringLiteral("sp ace"),
          QStringLiteral("a#b"), QStringLiteral("ünïcödé"), QStringLiteral("dq\"x")}) {
        // A server that refuses a name (lighttpd: control characters) is no fault of ours.
        if (m_server.limitation(DavServer::Feature::StoreName, name).isEmpty())
            names << name;
    }
    // Nine names are tried, so the server may turn down one at most before the test counts as too
    // weak.
    QVERIFY(names.size() >= 8);
    QTemporaryDir local;
    QVERIFY(m_server.makeFolder("names"));
    QStringList put;
    QStringList get;
    for (int i = 0; i < names.size(); ++i) {
        QFile file(local.filePath(names.at(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The number ties a name to its content: the fourth name kept holds "content 3" and comes
        // back as back-3, so two names mixed up on the way would show.
        file.write("content " + QByteArray::number(i));
        file.close();
        put << "put " + quoteArgument(local.filePath(names.at(i))) + " " +
                   quoteArgument("./names/" + names.at(i));
        get << "get " + quoteArgument("./names/" + names.at(i)) + " " +
                   quoteArgument(local.filePath("back-" + QString::number(i)));
    }
    runScript(m_server.url(), put.join('\n'));
    QStringList expected = names;
    // String lists compare element by element, and the names above stand in no sorted order.
    expected.sort();
    // Looking at the share itself before listing it through the client tells a bad upload from a
    // bad listing.
    QCOMPARE(m_server.list("names"), expected);

    RecordingView listing;
    QVERIFY(listThroughRun(listing, m_server.url(), "./names"));
    QVERIFY(listing.listed);
    QStringList listed = listing.entries;
    listed.sort();
    QCOMPARE(listed, expected);

    // A second client fetches the files under plain local names, so only the remote side of each
    // line is awkward here.
    runScript(m_server.url(), get.join('\n'));
    for (int i = 0; i < names.size(); ++i) {
        QFile back(local.filePath("back-" + QString::number(i)));
        QVERIFY2(back.open(QIODevice::ReadOnly), qPrintable(names.at(i)));
        QCOMPARE(back.readAll(), "content " + QByteArray::number(i));
    }
}

void TestClientRuns::listingRunHandsStepsInOrder()
{
    QVERIFY(m_server.makeFolder("My Files/inner"));
    QVERIFY(m_server.makeFile("My Files/b.txt", "b"));
    QVERIFY(m_server.makeFile("My Files/run.sh", "#!/bin/sh\n", true));
    RecordingView view;
    RunHub hub(&view);
    auto control = hub.newControl();
    hub.launch(new ListingRun(&hub, control, "./My Files", m_server.url(), 1), control);
    QVERIFY(waitForRuns(hub, 20000));
    // The inner parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    QCOMPARE(view.steps, (QStringList{"listing-start", "fill", "listing-end"}));
    QCOMPARE(view.folder, QStringLiteral("./My Files"));
    // The folder comes first and is marked by a leading "/"; the files keep their bare names.
    QCOMPARE(view.entries, (QStringList{"/inner", "b.txt", "run.sh"}));
}

// One command succeeds and one names a file that does not exist, so the log has to carry both
// outcomes and the run has to reach its end despite the failure. Only the first and last steps are
// pinned, because the number of appends depends on how the output arrives.
void TestClientRuns::commandRunPassesOutputToLog()
{
    RecordingView view;
    RunHub hub(&view);
    auto control = hub.newControl();
    const QString script = "mkcol './made by run'\ndelete './never there.txt'";
    hub.launch(new CommandRun(&hub, control, script, m_server.url()), control);
    QVERIFY(waitForRuns(hub, 20000));
    QCOMPARE(view.steps.first(), QStringLiteral("command-start"));
    QCOMPARE(view.steps.last(), QStringLiteral("command-end"));
    QVERIFY(view.steps.contains("append"));
    const QString log = view.log.join('\n');
    // The client flushes before each request, so its result may come in a later batch.
    QVERIFY2(log.contains("Creating `./made by run':"), qPrintable(log));
    QVERIFY2(log.contains("succeeded."), qPrintable(log));
    QVERIFY2(log.contains("Deleting `./never there.txt': failed:"), qPrintable(log));
    QVERIFY2(log.contains("404 Not Found"), qPrintable(log));
    QVERIFY(m_server.exists("made by run"));
}

// A file of an upload that has become a pipe since the copy was planned is refused when its
// line comes: the client would open it and wait for a writer until Escape. The run ends,
// that line failed and says why, and the files around it reach the share.
void TestClientRuns::specialFileIsNotUploaded()
{
    QTemporaryDir local;
    const QString pipe = local.filePath("pipe");
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile file(local.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
    }
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(m_server.makeFolder("special"));
    // The pipe stands between two ordinary files: a.txt shows that the lines before it were
    // carried out, b.txt that the run went on after it.
    const QString script =
        QStringList{scriptLine("put", local.filePath("a.txt"), "./special/a.txt"),
                    scriptLine("put", pipe, "./special/pipe"),
                    scriptLine("put", local.filePath("b.txt"), "./special/b.txt")}
            .join('\n');
    RecordingView view;
    RunHub hub(&view);
    auto control = hub.newControl();
    hub.launch(new CommandRun(&hub, control, script, m_server.url()), control);
    const bool ended = waitForRuns(hub, 20000);
    // A failed QVERIFY2 leaves the test at once, so a stuck client is ended before the check.
    // `ended` keeps the result of the first wait, and the rescue cannot turn a failure into a
    // pass.
    if (!ended) {
        hub.endAllClients(); // let the test go on
        waitForRuns(hub, 10000);
    }
    QVERIFY2(ended, "the run waited on the pipe");
    QCOMPARE(view.steps.last(), QStringLiteral("command-end"));
    // Two of the three lines count as done; the failed one is named by the last part of its path,
    // with the full path in the reason.
    QCOMPARE(view.log.last(), "Quillfold: 2 of 3 done; failed: pipe (" + pipe +
                                  " is not a regular file (a pipe, device or socket); it was "
                                  "not sent)");
    QCOMPARE(m_server.list("special"), (QStringList{"a.txt", "b.txt"}));
}

// With a refused login the client asks for a user name; no script line may answer it.
void TestClientRuns::refusedLoginStopsFeeding()
{
    // This server has a password of its own, so the login stored in initTestCase() does not open
    // it.
    DavServer other(QStringLiteral("another password"));
    QVERIFY(other.start());
    QString notice;
    const QByteArray output = runScript(other.url(), "echo first-line\nmkcol 'never'\n", &notice);
    QVERIFY2(output.contains("Authentication required"), output.constData());
    // Had the echo line been fed, its text would stand in the output; the mkcol line would have
    // left a folder on the share.
    QVERIFY(!output.contains("first-line"));
    QVERIFY(!other.exists("never"));
    QVERIFY2(notice.contains("user name"), qPrintable(notice));
}

void TestClientRuns::serverDownIsReported()
{
    // The test depends on nothing listening at this port, so that the connection itself is
    // refused.
    const QString url = QStringLiteral("http://127.0.0.1:%1/dav/").arg(DavServer::freePort());
    RecordingView view;
    QVERIFY(listThroughRun(view, url, "."));
    QVERIFY(!view.listed);
    QVERIFY(view.entries.isEmpty());
    const QString log = view.log.join('\n');
    // `listed` and `entries` look the same in a view that was never filled, so the log has to
    // prove that the failure was reported.
    QVERIFY2(log.contains("could not be listed") && log.contains("Could not connect"),
             qPrintable(log));
}

void TestClientRuns::missingClientIsReported()
{
    setClientProgram(QStringLiteral("/nonexistent/cadaver"));
    RecordingView view;
    {
        // The block ends the hub before the program name is put back, so its run meets only the
        // missing program.
        RunHub hub(&view);
        auto control = hub.newControl();
        hub.launch(new ListingRun(&hub, control, ".", m_server.url(), 1), control);
        QVERIFY(waitForRuns(hub, 20000));
    }
    setClientProgram(QStringLiteral("cadaver"));
    // A client that never started still yields the whole sequence: an empty fill, a note with the
    // reason, and the closing step that ends the listing for the window.
    QCOMPARE(view.steps, (QStringList{"listing-start", "fill", "note", "listing-end"}));
    QVERIFY(view.entries.isEmpty());
    QVERIFY(view.log.join('\n').contains("could not be started"));
}

// Runs on a QCoreApplication: the view only records, so no display is needed, while the event loop
// is still there for the runs.
QTEST_GUILESS_MAIN(TestClientRuns)
#include "tst_clientruns.moc"
