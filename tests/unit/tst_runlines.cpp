// A command run's lines as the client is fed them. Each line is made ready just before it
// is written: a download's part file is made then, not when the run starts; an upload whose
// local file has become a pipe, a device or a socket fails there, unsent. A line that fails
// there never reaches the client, and feeding goes on with the next. The client does not
// start without its line-editor settings; a cancelled copy stops making folders; a run that
// fails says so in its log and its summary, and still ends. The client is a stand-in that
// takes its script line by line at its prompt and answers by the names in each line.

#include "argquote.h"
#include "clientenvironment.h"
#include "clientsession.h"
#include "commandrun.h"
#include "copyplan.h"
#include "copytracker.h"
#include "error.h"
#include "hubwaiting.h"
#include "localfiles.h"
#include "partfiles.h"
#include "runhub.h"
#include "runview.h"
#include "sessionreading.h"

#include <QDir>
#include <QMutex>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

namespace {

const QString kLineClient = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/line-cadaver");
const QByteArray kInputrc = "set disable-completion on\n"
                            "set input-meta on\n"
                            "set convert-meta off\n"
                            "set output-meta on\n";

// What a command run hands the window.
class RecordingView : public RunView
{
public:
    QStringList steps;
    QStringList log; // the client's lines as the log shows them
    QStringList notes;
    QString summary;
    // Sees every line and every unfinished line as it reaches the window.
    std::function<void(const QString &)> onOutput;

    void listingStartUI() override {}
    void listingFillList(const QString &, quint64, const ListingReport &) override {}
    void listingEndUI() override {}
    void commandStartUI() override { steps << "start"; }
    void commandAppendLog(const QStringList &lines) override
    {
        log << lines;
        for (const QString &line : lines)
            seen(line);
    }
    void commandOpenLine(const QString &text) override { seen(text); }
    void commandSummary(const QString &line) override
    {
        steps << "summary";
        summary = line;
    }
    void commandEndUI() override { steps << "end"; }
    void noteLines(const QStringList &lines) override { notes << lines; }

    QString logText() const { return log.join(QLatin1Char('\n')); }

private:
    void seen(const QString &text)
    {
        if (onOutput)
            onOutput(text);
    }
};

using MakeRun = std::function<CommandRun *(RunHub *, std::shared_ptr<RunControl>)>;

MakeRun plainRun(const QString &script)
{
    return [script](RunHub *hub, std::shared_ptr<RunControl> control) {
        return new CommandRun(hub, std::move(control), script, QString());
    };
}

// Runs the command through a hub of its own; false when it did not end within 20 s (it is
// then cancelled, so that the test goes on).
bool runToEnd(RecordingView &view, const MakeRun &make, bool cancelledBefore = false)
{
    RunHub hub(&view);
    auto control = hub.newControl();
    if (cancelledBefore)
        control->cancel.store(true);
    hub.launch(make(&hub, control), control);
    if (waitForRuns(hub, 20000))
        return true;
    hub.endAllClients();
    waitForRuns(hub, 10000);
    return false;
}

QString lines(const QStringList &list)
{
    return list.join(QLatin1Char('\n'));
}

int foldersIn(const QString &path)
{
    return int(QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size());
}

// A command run whose preparation of line `faultLine` throws what `fault` throws.
class FailingRun : public CommandRun
{
public:
    FailingRun(RunHub *hub, std::shared_ptr<RunControl> control, const QString &script,
               int faultLine, std::function<void()> fault)
        : CommandRun(hub, std::move(control), script, QString()), m_faultLine(faultLine),
          m_fault(std::move(fault))
    {
    }

protected:
    std::optional<QString> prepareLine(DownloadParts &downloads, int line, const QString &text,
                                       const QStringList &words, QString *failure) override
    {
        if (line == m_faultLine)
            m_fault();
        return CommandRun::prepareLine(downloads, line, text, words, failure);
    }

private:
    const int m_faultLine;
    const std::function<void()> m_fault;
};

// Sets TMPDIR for the life of the object.
class TemporaryFolderSetting
{
public:
    explicit TemporaryFolderSetting(const QByteArray &value)
        : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", value);
    }
    ~TemporaryFolderSetting()
    {
        if (m_had)
            qputenv("TMPDIR", m_old);
        else
            qunsetenv("TMPDIR");
    }

private:
    const bool m_had;
    const QByteArray m_old;
};

} // namespace

class TestRunLines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void preparerMakesEachLineAsItIsFed();
    void callbackThatThrowsEndsTheSession_data();
    void callbackThatThrowsEndsTheSession();
    void cancelledSessionPreparesNoMoreLines();

    void partFilesAreMadeAsTheirLinesAreFed();
    void lineFailedBeforeTheClientNeverReachesIt();
    void specialFileIsNotUploaded();
    void nothingIsWrittenIntoAFolderFoundThere_data();
    void nothingIsWrittenIntoAFolderFoundThere();

    void lineEditorSettingsAreCheckedWhenWritten_data();
    void lineEditorSettingsAreCheckedWhenWritten();
    void clientDoesNotStartWithoutLineEditorSettings_data();
    void clientDoesNotStartWithoutLineEditorSettings();
    void lineEditorSettingsAreWrittenAgainWhenSpoilt();

    void runFailureIsReported_data();
    void runFailureIsReported();
    void cancelStopsMakingFolders();
    void cancelledCopyMakesNoFoldersAndStartsNoClient();
};

void TestRunLines::initTestCase()
{
    setClientProgram(kLineClient);
}

void TestRunLines::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

// Each line is prepared on the session's thread once the line before it has run, and the
// client gets what the preparer returns; a line the preparer fails ends with its reason at
// once, in its place among the others, and never reaches the client.
void TestRunLines::preparerMakesEachLineAsItIsFed()
{
    QTemporaryDir dir;
    const QString fetched = dir.filePath("a.txt");
    const QString made = dir.filePath("made.txt");
    const QStringList script{
        scriptLine("get", "./a.txt", fetched), scriptLine("put", made, "./made.txt"),
        scriptLine("delete", "./refused.txt"), scriptLine("delete", "./rewritten.txt")};
    QMutex mutex;
    QList<int> prepared;
    QSet<QThread *> threads;
    bool fetchedBeforeSecond = false;
    ClientSession client(QString(), script, true, nullptr);
    client.setLinePreparer(
        [&](int line, const QString &text, QString *failure) -> std::optional<QString> {
            QMutexLocker lock(&mutex);
            prepared << line;
            threads << QThread::currentThread();
            switch (line) {
            case 1:
                // The stand-in uploads only a file that is there when it gets the line.
                fetchedBeforeSecond = QFileInfo::exists(fetched);
                if (!writeFile(made, "made just in time"))
                    return std::nullopt;
                return text;
            case 2:
                *failure = QStringLiteral("refused here");
                return std::nullopt;
            case 3:
                return scriptLine("delete", "./other.txt");
            default:
                return text;
            }
        });
    QVERIFY(client.start());
    QByteArray output;
    QList<ClientSession::LineEnd> ended;
    for (;;) {
        const ClientSession::Batch batch = client.nextBatch();
        output += batch.output;
        ended += batch.ended;
        if (batch.finished)
            break;
    }
    client.finish();
    QCOMPARE(prepared, (QList<int>{0, 1, 2, 3}));
    QCOMPARE(threads.size(), 1);
    QVERIFY(!threads.contains(QThread::currentThread()));
    QVERIFY(fetchedBeforeSecond); // not prepared before the line before it had run
    const QList<LineOutcome> expected{LineOutcome::done(), LineOutcome::done(),
                                      LineOutcome::failed("refused here"), LineOutcome::done()};
    QCOMPARE(client.outcomes(), expected);
    QCOMPARE(ended.size(), expected.size());
    for (int i = 0; i < ended.size(); ++i) {
        QCOMPARE(ended.at(i).line, i);
        QCOMPARE(ended.at(i).outcome, expected.at(i));
    }
    QVERIFY2(!output.contains("refused.txt"), output.constData());
    QVERIFY2(!output.contains("rewritten.txt"), output.constData());
    QVERIFY2(output.contains("Uploading " + made.toUtf8()), output.constData());
    QVERIFY2(output.contains("Deleting `./other.txt': succeeded."), output.constData());
}

void TestRunLines::callbackThatThrowsEndsTheSession_data()
{
    QTest::addColumn<bool>("sink");          // the error sink throws, else the preparer
    QTest::addColumn<bool>("readInBatches"); // nextBatch(), else readAll()
    QTest::newRow("preparer, batches") << false << true;
    QTest::newRow("preparer, read all") << false << false;
    QTest::newRow("error sink, batches") << true << true;
}

// What a callback throws on the session's thread ends the client, feeds no further line,
// and reaches the reader at the end of the output instead of ending the program.
void TestRunLines::callbackThatThrowsEndsTheSession()
{
    QFETCH(bool, sink);
    QFETCH(bool, readInBatches);
    const QStringList script{"delete './a.txt'", sink ? "relay 'x' 3" : "delete './b.txt'",
                             "delete './c.txt'"};
    ClientSession client(QString(), script, sink ? false : true, nullptr);
    if (sink)
        client.setErrorSink([](int, QByteArrayView) { throw std::runtime_error("boom"); });
    else
        client.setLinePreparer(
            [](int line, const QString &text, QString *) -> std::optional<QString> {
                if (line == 1)
                    throw std::runtime_error("boom");
                return text;
            });
    QVERIFY(client.start());
    QByteArray output;
    QString caught;
    try {
        if (readInBatches) {
            for (;;) {
                const ClientSession::Batch batch = client.nextBatch();
                output += batch.output;
                if (batch.finished)
                    break;
            }
        } else {
            output = client.readAll();
        }
    } catch (const std::runtime_error &error) {
        caught = QString::fromUtf8(error.what());
    }
    client.finish();
    QCOMPARE(caught, QStringLiteral("boom"));
    QVERIFY2(!output.contains("c.txt"), output.constData());
    QCOMPARE(client.outcomes().first(), LineOutcome::done());
    QCOMPARE(client.outcomes().last(), LineOutcome::notRun());
    QCOMPARE(client.processId(), 0);
}

// Nothing is made ready for a line that will never run: a cancelled run makes no part file
// for the lines after the one it stopped.
void TestRunLines::cancelledSessionPreparesNoMoreLines()
{
    QTemporaryDir dir;
    auto control = std::make_shared<RunControl>();
    QMutex mutex;
    QList<int> prepared;
    ClientSession client(QString(),
                         QStringList{scriptLine("get", "./slow.bin", dir.filePath("slow.bin")),
                                     "delete './b.txt'", "delete './c.txt'"},
                         true, control);
    client.setLinePreparer([&](int line, const QString &text, QString *) {
        QMutexLocker lock(&mutex);
        prepared << line;
        return std::optional<QString>(text);
    });
    QVERIFY(client.start());
    const QByteArray output = test::readCancellingDuringSlowDownload(client, *control);
    client.finish();
    QCOMPARE(prepared, QList<int>{0});
    QCOMPARE(client.outcomes(), (QList<LineOutcome>{LineOutcome::notRun(), LineOutcome::notRun(),
                                                    LineOutcome::notRun()}));
}

// A download's part file is made when its line is about to reach the client: while the
// first of three downloads runs, only its own part file is there. It is looked at in the
// middle of that download (20 dots, one each 50 ms): towards its end the window may see it
// after the client has already taken the next line.
void TestRunLines::partFilesAreMadeAsTheirLinesAreFed()
{
    QTemporaryDir local;
    const QString script = lines({scriptLine("get", "./slow.bin", local.filePath("slow.bin")),
                                  scriptLine("get", "./a.txt", local.filePath("a.txt")),
                                  scriptLine("get", "./b.txt", local.filePath("b.txt"))});
    RecordingView view;
    int looks = 0;
    qsizetype mostParts = 0;
    view.onOutput = [&](const QString &text) {
        const qsizetype progress = text.indexOf("slow.bin: [");
        if (progress < 0 || text.contains("succeeded"))
            return;
        const qsizetype dots = text.size() - progress - qsizetype(strlen("slow.bin: ["));
        if (dots < 2 || dots > 14)
            return;
        ++looks;
        mostParts = qMax(mostParts, partFilesIn(local.path()).size());
    };
    QVERIFY(runToEnd(view, plainRun(script)));
    QVERIFY(looks > 0);
    QCOMPARE(mostParts, 1);
    QCOMPARE(view.summary, QStringLiteral("Quillfold: 3 of 3 done"));
    QCOMPARE(readFile(local.filePath("slow.bin")), QByteArray(20, 'x'));
    QCOMPARE(readFile(local.filePath("a.txt")), QByteArray("downloaded a.txt\n"));
    QCOMPARE(readFile(local.filePath("b.txt")), QByteArray("downloaded b.txt\n"));
    QCOMPARE(partFilesIn(local.path()), QStringList());
    // The log names the targets, never the part files behind them.
    const QString log = view.logText();
    QVERIFY2(!log.contains(".quillfold-"), qPrintable(log));
    QVERIFY2(log.contains("dav:/dav/> " + scriptLine("get", "./a.txt", local.filePath("a.txt"))),
             qPrintable(log));
    QVERIFY2(log.contains("Downloading `/dav/b.txt' to " + local.filePath("b.txt") + ": [.."),
             qPrintable(log));
}

// A download whose part file cannot be made fails in its place, unsent; the lines around
// it run and keep their own outcomes.
void TestRunLines::lineFailedBeforeTheClientNeverReachesIt()
{
    QTemporaryDir local;
    const QString script =
        lines({scriptLine("get", "./a.txt", local.filePath("a.txt")),
               scriptLine("get", "./x.txt", "/nonexistent-quillfold-folder/x.txt"),
               scriptLine("get", "./b.txt", local.filePath("b.txt"))});
    RecordingView view;
    QVERIFY(runToEnd(view, plainRun(script)));
    QCOMPARE(view.summary,
             QStringLiteral("Quillfold: 2 of 3 done; failed: x.txt (No such file or directory)"));
    QVERIFY2(!view.logText().contains("x.txt"), qPrintable(view.logText()));
    QCOMPARE(readFile(local.filePath("a.txt")), QByteArray("downloaded a.txt\n"));
    QCOMPARE(readFile(local.filePath("b.txt")), QByteArray("downloaded b.txt\n"));
}

// A file of an upload that became a pipe (or a device, or a link to one) is refused when
// its line comes, with a reason that names it; the real client would open it and wait.
// A link to a regular file is a file and goes.
void TestRunLines::specialFileIsNotUploaded()
{
    QTemporaryDir local;
    const QString a = local.filePath("a.txt");
    const QString b = local.filePath("b.txt");
    const QString pipe = local.filePath("pipe");
    const QString linkToA = local.filePath("link-to-a");
    const QString linkToPipe = local.filePath("link-to-pipe");
    QVERIFY(writeFile(a, "a"));
    QVERIFY(writeFile(b, "b"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QVERIFY(QFile::link(a, linkToA));
    QVERIFY(QFile::link(pipe, linkToPipe));
    const QString script = lines(
        {scriptLine("put", a, "./docs/a.txt"), scriptLine("put", pipe, "./docs/pipe"),
         scriptLine("put", linkToA, "./docs/link-to-a"),
         scriptLine("put", linkToPipe, "./docs/link-to-pipe"),
         scriptLine("put", "/dev/null", "./docs/null"), scriptLine("put", b, "./docs/b.txt")});
    RecordingView view;
    QVERIFY(runToEnd(view, plainRun(script)));
    const auto refusal = [](const QString &path) {
        return path + " is not a regular file (a pipe, device or socket); it was not sent";
    };
    QCOMPARE(view.summary, "Quillfold: 3 of 6 done; failed: pipe (" + refusal(pipe) +
                               "), link-to-pipe (" + refusal(linkToPipe) + "), null (" +
                               refusal("/dev/null") + ")");
    const QString log = view.logText();
    for (const QString &sent : {a, linkToA, b})
        QVERIFY2(log.contains("Uploading " + sent + " to"), qPrintable(log));
    for (const QString &refused : {pipe, linkToPipe, QStringLiteral("/dev/null")})
        QVERIFY2(!log.contains(quoteArgument(refused)), qPrintable(log));
}

void TestRunLines::nothingIsWrittenIntoAFolderFoundThere_data()
{
    QTest::addColumn<int>("clients");
    QTest::newRow("one client") << 1;
    QTest::newRow("three clients") << 3;
}

// The plan took "d/there" for new, but its mkcol is answered 405: the server holds it (its
// listing left it out, or it was made since). Nothing the plan put below it is written,
// nested folders included; the rest of the copy goes on, and the summary names each.
void TestRunLines::nothingIsWrittenIntoAFolderFoundThere()
{
    QFETCH(int, clients);
    QTemporaryDir local;
    const QString base = local.path() + "/d";
    CopyPlan plan;
    plan.items.append({true, "d", base, 0, false});
    plan.items.append({true, "d/there", base + "/there", 0, false});
    plan.items.append({false, "d/there/a.txt", base + "/there/a.txt", 1, false});
    plan.items.append({true, "d/there/deeper", base + "/there/deeper", 0, false});
    plan.items.append({false, "d/there/deeper/b.txt", base + "/there/deeper/b.txt", 1, false});
    plan.items.append({false, "d/c.txt", base + "/c.txt", 1, false});
    for (const CopyItem &item : plan.items) {
        if (!item.folder)
            QVERIFY(writeFile(item.source, "x"));
    }
    const CopyJob job = uploadJob(plan, ".", ReplaceExisting::All);
    RecordingView view;
    QVERIFY(runToEnd(view, [&job, clients](RunHub *hub, std::shared_ptr<RunControl> control) {
        auto *run = new CommandRun(hub, std::move(control), job.script(), QString());
        run->setCopyJob(job);
        run->setParallelClients(clients);
        return run;
    }));

    const QString log = view.logText();
    QVERIFY2(log.contains("Uploading " + base + "/c.txt to"), qPrintable(log));
    for (const QString &held : {QStringLiteral("/there/a.txt"), QStringLiteral("/there/deeper")})
        QVERIFY2(!log.contains(base + held), qPrintable(log));
    const QString inFound = QStringLiteral(
        "not sent: its folder d/there was on the server already, though the listing did not "
        "show it");
    QCOMPARE(view.summary,
             "Quillfold: 1 of 3 files and 1 of 3 folders copied; failed: d/there (it was on the "
             "server already, though the listing did not show it; nothing was written into "
             "it), d/there/a.txt (" +
                 inFound + "), d/there/deeper (" + inFound + "), d/there/deeper/b.txt (" + inFound +
                 ")");
}

void TestRunLines::lineEditorSettingsAreCheckedWhenWritten_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason"); // empty: written
    QTest::newRow("a full disk") << "/dev/full"
                                 << "No space left on device";
    QTest::newRow("a missing folder") << "/nonexistent-quillfold-folder/inputrc"
                                      << "No such file or directory";
    QTest::newRow("a folder in the way") << "/"
                                         << "Is a directory";
    QTest::newRow("written") << QString() << QString();
}

// Every byte of the settings must reach the file: a write that fails at its open, its
// write or its flush is a failure that names the file.
void TestRunLines::lineEditorSettingsAreCheckedWhenWritten()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (file.isEmpty()) {
        file = dir.filePath("inputrc");
        QVERIFY(writeFile(file, "old and longer than the settings themselves, to be replaced\n"
                                "old and longer than the settings themselves, to be replaced\n"));
    }
    QString error;
    QCOMPARE(writeClientInputrc(file, &error), reason.isEmpty());
    if (reason.isEmpty()) {
        QCOMPARE(readFile(file), kInputrc);
        return;
    }
    const QString expected =
        "the client's line-editor settings could not be written to " + file + ": ";
    QVERIFY2(error.startsWith(expected), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestRunLines::clientDoesNotStartWithoutLineEditorSettings_data()
{
    QTest::addColumn<QByteArray>("temporaryFolder");
    QTest::newRow("not a folder") << QByteArray("/dev/null");
    QTest::newRow("a folder that is not there") << QByteArray("/nonexistent-quillfold-folder");
}

// Without its settings the client would complete names on a TAB inside them: it is not
// started, the run says why, and the next run tries again.
void TestRunLines::clientDoesNotStartWithoutLineEditorSettings()
{
    QFETCH(QByteArray, temporaryFolder);
    const QString because = "the client's line-editor settings could not be written to " +
                            QString::fromUtf8(temporaryFolder);
    {
        const TemporaryFolderSetting unusable(temporaryFolder);
        ClientSession client(QString(), QStringList{"delete './a.txt'"}, true, nullptr);
        QVERIFY(!client.start());
        QVERIFY2(client.errorText().startsWith(because), qPrintable(client.errorText()));
        QCOMPARE(client.readAll(), QByteArray());
        client.finish();
        QCOMPARE(client.outcomes(), QList<LineOutcome>{LineOutcome::notRun()});

        RecordingView view;
        QVERIFY(runToEnd(view, plainRun("delete './a.txt'")));
        QCOMPARE(view.notes.size(), 1);
        QVERIFY2(view.notes.first().startsWith(
                     "Quillfold: the client \"cadaver\" could not be started: " + because),
                 qPrintable(view.notes.first()));
        QCOMPARE(view.summary, QStringLiteral("Quillfold: 0 of 1 done"));
        QCOMPARE(view.steps, (QStringList{"start", "summary", "end"}));
        QVERIFY(view.log.isEmpty());
    }
    ClientSession later(QString(), QStringList{"delete './a.txt'"}, true, nullptr);
    QVERIFY2(later.start(), qPrintable(later.errorText()));
    later.readAll();
    later.finish();
    QCOMPARE(later.outcomes(), QList<LineOutcome>{LineOutcome::done()});
}

// The file is written once and used while it is there, whole; a file removed or spoilt
// (a cleaner of temporary folders) is written anew.
void TestRunLines::lineEditorSettingsAreWrittenAgainWhenSpoilt()
{
    QTemporaryDir temporary;
    const TemporaryFolderSetting own(QFile::encodeName(temporary.path()));
    QString error;
    const QString first = clientInputrc(&error);
    QVERIFY2(!first.isEmpty(), qPrintable(error));
    QVERIFY(first.startsWith(temporary.path() + "/quillfold-"));
    QCOMPARE(readFile(first), kInputrc);
    QCOMPARE(clientInputrc(&error), first);

    QVERIFY(writeFile(first, "set disable-completion on\n")); // cut short
    const QString second = clientInputrc(&error);
    QVERIFY2(!second.isEmpty(), qPrintable(error));
    QCOMPARE(readFile(second), kInputrc);

    QVERIFY(QFile::remove(second));
    const QString third = clientInputrc(&error);
    QVERIFY2(!third.isEmpty(), qPrintable(error));
    QCOMPARE(readFile(third), kInputrc);
    const std::optional<QProcessEnvironment> environment = clientEnvironment(&error);
    QVERIFY(environment);
    QCOMPARE(environment->value("INPUTRC"), third);
}

void TestRunLines::runFailureIsReported_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("a standard exception") << 0 << "disk on fire";
    QTest::newRow("the program's error") << 1 << "kein Platz";
    QTest::newRow("anything else") << 2 << "an unexpected error";
}

// A failure inside the run is not swallowed: the log says the run failed and why, the
// summary counts what was done and says the same, the end step runs, and every part file
// goes.
void TestRunLines::runFailureIsReported()
{
    QFETCH(int, kind);
    QFETCH(QString, what);
    QTemporaryDir local;
    const QString script = lines({scriptLine("get", "./a.txt", local.filePath("a.txt")),
                                  scriptLine("get", "./b.txt", local.filePath("b.txt")),
                                  scriptLine("get", "./c.txt", local.filePath("c.txt"))});
    const auto fault = [kind] {
        switch (kind) {
        case 0:
            throw std::runtime_error("disk on fire");
        case 1:
            throw Error(QStringLiteral("kein Platz"));
        default:
            throw 42;
        }
    };
    RecordingView view;
    QVERIFY(runToEnd(view, [&](RunHub *hub, std::shared_ptr<RunControl> control) {
        return new FailingRun(hub, std::move(control), script, 1, fault);
    }));
    QCOMPARE(view.notes, QStringList{"Quillfold: the command run failed: " + what});
    QCOMPARE(view.summary, "Quillfold: 1 of 3 done; the command run failed: " + what);
    QCOMPARE(view.steps, (QStringList{"start", "summary", "end"}));
    QCOMPARE(readFile(local.filePath("a.txt")), QByteArray("downloaded a.txt\n"));
    QVERIFY(!QFileInfo::exists(local.filePath("b.txt")));
    QVERIFY(!QFileInfo::exists(local.filePath("c.txt")));
    QCOMPARE(partFilesIn(local.path()), QStringList());
    QVERIFY2(!view.logText().contains("c.txt"), qPrintable(view.logText()));
}

// Folders are made one by one, and a cancel stops them before the next: none once it came
// before, few when it comes while they are made. Those not made count as not made.
void TestRunLines::cancelStopsMakingFolders()
{
    constexpr int kFolders = 20000;
    QTemporaryDir before;
    QTemporaryDir during;
    CopyJob job;
    job.download = true;
    for (int i = 0; i < kFolders; ++i)
        job.localFolders << QStringLiteral("/f%1").arg(i);
    const auto jobIn = [&job](const QString &base) {
        CopyJob in = job;
        in.localBase = base;
        for (QString &folder : in.localFolders)
            folder.prepend(base);
        return in;
    };

    CopyTracker cancelledFirst(jobIn(before.path()));
    const std::atomic<bool> cancelled{true};
    cancelledFirst.makeLocalFolders(&cancelled);
    QCOMPARE(foldersIn(before.path()), 0);
    QCOMPARE(cancelledFirst.summary({}, true, {}),
             QStringLiteral("Quillfold: cancelled after 0 of 0 files and 0 of 20000 folders"));

    CopyTracker cancelledLater(jobIn(during.path()));
    std::atomic<bool> cancel{false};
    const QByteArray first = QFile::encodeName(during.path() + "/f0");
    std::thread watcher([&] {
        while (::access(first.constData(), F_OK) != 0)
            std::this_thread::yield();
        cancel.store(true);
    });
    cancelledLater.makeLocalFolders(&cancel);
    watcher.join();
    const int made = foldersIn(during.path());
    QVERIFY(made >= 1);
    QVERIFY2(made < kFolders, qPrintable(QString::number(made)));
    QCOMPARE(cancelledLater.summary({}, true, {}),
             QStringLiteral("Quillfold: cancelled after 0 of 0 files and %1 of 20000 folders")
                 .arg(made));
}

// A copy cancelled before its run begins makes no folder and starts no client.
void TestRunLines::cancelledCopyMakesNoFoldersAndStartsNoClient()
{
    QTemporaryDir local;
    const QString base = local.path() + "/";
    CopyJob job;
    job.download = true;
    job.localBase = base;
    job.localFolders = QStringList{base + "photos", base + "photos/2023"};
    job.lines << scriptLine("get", "./photos/2023/a.jpg", base + "photos/2023/a.jpg");
    job.lineInfo.append({false, "photos/2023/a.jpg", 10, base + "photos/2023/a.jpg"});
    job.totalFiles = 1;
    job.totalBytes = 10;
    RecordingView view;
    QVERIFY(runToEnd(
        view,
        [&job](RunHub *hub, std::shared_ptr<RunControl> control) {
            auto *run = new CommandRun(hub, std::move(control), job.script(), QString());
            run->setCopyJob(job);
            return run;
        },
        true));
    QCOMPARE(foldersIn(local.path()), 0);
    QVERIFY(view.log.isEmpty()); // no client ran
    QCOMPARE(view.summary,
             QStringLiteral("Quillfold: cancelled after 0 of 1 files and 0 of 2 folders"));
    QCOMPARE(view.steps, (QStringList{"start", "summary", "end"}));
}

QTEST_GUILESS_MAIN(TestRunLines)
#include "tst_runlines.moc"
