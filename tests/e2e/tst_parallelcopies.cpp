// Copies that several clients carry out at once, through the main window against the real
// client and a private WebDAV share behind a proxy that can play a busy server: a tree and
// a selection of files both ways, byte for byte, each file counted once, each client's
// lines of a file whole and together in the log and no part file left; a server that
// turns clients away while the others finish the copy; and a file the server refuses to
// every client, whose failure only the last client left reports.

#include "davserver.h"
#include "faultyproxy.h"
#include "geometry.h"
#include "homefolder.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "partfiles.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "transfersettings.h"
#include "windowdriver.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace qf;
using namespace qf::test;
using Fault = FaultyProxy::Fault;
using LimitAnswer = FaultyProxy::LimitAnswer;

namespace {

using Files = QList<QPair<QString, QByteArray>>;

constexpr int kCopyTimeout = 120000;
// The clients a copy of the tree may use: fewer than its folders at one level and files.
constexpr int kClients = 4;

// The tree the copies carry, below its top folder: folders three levels deep and one left
// empty, names with blanks, quotes, ampersands, brackets, semicolons and letters beyond
// ASCII, an empty file and one of a megabyte among files of a few kilobytes.
const QStringList kFolders{"plain",
                           "a b",
                           "a b/it's",
                           "a b/it's/a&b (x)",
                           "ünï, çödé",
                           "ünï, çödé/deep",
                           "ünï, çödé/deep/deeper; too",
                           "empty"};
constexpr int kFilledFolders = 7; // the last one stays empty
constexpr int kTreeFiles = 40;
// Every file, and every folder with the top one.
const QString kTreeCopied = QStringLiteral("Quillfold: 40 of 40 files and 9 of 9 folders copied");
// The file the proxy's rules refuse.
const QString kRefused = QStringLiteral("a b/turned away.txt");

Files treeFiles()
{
    static const QStringList stems{"file ", "it's ", "a&b ", "(x) ", "ünï-", "semi;colon, "};
    Files files{{"plain/empty file.txt", QByteArray()},
                {"a b/it's/big (1 MB).bin", pattern(1024 * 1024, 99)},
                {kRefused, pattern(5000, 98)}};
    for (int i = 0; files.size() < kTreeFiles; ++i) {
        const QString name = kFolders.at(i % kFilledFolders) + '/' + stems.at(i % stems.size()) +
                             QString::number(i) + ".txt";
        files.append({name, pattern(1 + (i * 977) % 24000, i)});
    }
    return files;
}

// The files a selection copies, all in one folder.
const Files kSelection{{"one file.txt", "one\n"},
                       {"it's two.txt", pattern(7000, 2)},
                       {"a&b three.bin", pattern(300000, 3)},
                       {"(x) four", QByteArray()},
                       {"ünï five.txt", pattern(20000, 5)},
                       {"six; last.txt", pattern(4096, 6)}};

// Every file and folder of the tree below its top folder, as treeOf() lists them, without
// `missing`.
QStringList treeEntries(const Files &files, const QString &missing = {})
{
    QStringList out;
    for (const auto &file : files) {
        if (file.first != missing)
            out << file.first;
    }
    for (const QString &folder : kFolders)
        out << folder + '/';
    out.sort();
    return out;
}

// The names of `files`, sorted.
QStringList namesOf(const Files &files)
{
    QStringList names;
    for (const auto &file : files)
        names << file.first;
    names.sort();
    return names;
}

// The part files of ours anywhere below `root`.
QStringList partFilesBelow(const QString &root)
{
    QStringList parts;
    for (const QString &path : treeOf(root)) {
        if (isPartFileName(path.section('/', -1)))
            parts << path;
    }
    return parts;
}

// Which files below `root` do not hold the bytes of `files` (`missing` aside); empty when
// every one does.
QString contentProblems(const QString &root, const Files &files, const QString &missing = {})
{
    QStringList problems;
    for (const auto &file : files) {
        const QByteArray got = readFile(root + '/' + file.first);
        if (file.first != missing && got != file.second)
            problems << QStringLiteral("%1: %2 bytes instead of %3")
                            .arg(file.first)
                            .arg(got.size())
                            .arg(file.second.size());
    }
    return problems.join('\n');
}

// A path as the client sends it and names an upload's target: every byte but the
// unreserved ones and the slashes escaped, in lower-case hexadecimal.
QString onTheWire(const QString &path)
{
    QString out = QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
    for (qsizetype at = out.indexOf('%'); at >= 0; at = out.indexOf('%', at + 1))
        out.replace(at + 1, 2, out.mid(at + 1, 2).toLower());
    return out;
}

// The start of the client's report on the copy of one file, as the log shows it, and the
// file's name as the script line the client echoes before it holds it.
struct Report
{
    QString start;
    QString echoed;
};

Report downloadReport(const QString &remote, const QString &target)
{
    return {QStringLiteral("Downloading `/dav/%1' to %2: ").arg(remote, target), remote};
}

Report uploadReport(const QString &source, const QString &remote)
{
    return {QStringLiteral("Uploading %1 to `/dav/%2': ").arg(source, onTheWire(remote)), remote};
}

// What is wrong with the client's reports in the log. Every line that holds a report must
// be one of `reports` whole, from its start through its progress dots to "succeeded." or
// "failed:", right after the client's echo of its script line. Each report succeeds once,
// the one of `refused` never.
QString reportProblems(const QString &log, const QList<Report> &reports,
                       const QString &refused = {})
{
    static const QRegularExpression anyReport(QStringLiteral("(Downloading `|Uploading )"));
    static const QRegularExpression ending(
        QStringLiteral("^(\\[\\.*\\]? )?(succeeded\\.|failed:)$"));
    const QStringList lines = log.split('\n');
    QStringList problems;
    QHash<QString, int> succeeded;
    for (qsizetype at = 0; at < lines.size(); ++at) {
        const QString &line = lines.at(at);
        if (!line.contains(anyReport))
            continue;
        const Report *report = nullptr;
        for (const Report &candidate : reports) {
            if (line.startsWith(candidate.start))
                report = &candidate;
        }
        const QString rest = report ? line.mid(report->start.size()) : line;
        if (!report || !ending.match(rest).hasMatch()) {
            problems << QStringLiteral("not a whole report: ") + line;
            continue;
        }
        const QString echo = at > 0 ? QString(lines.at(at - 1)).replace("\\'", "'") : QString();
        if (!echo.startsWith(QLatin1String("dav:/dav/> ")) || !echo.contains(report->echoed))
            problems << QStringLiteral("not after its script line: ") + line;
        if (rest.endsWith(QLatin1String("succeeded.")))
            ++succeeded[report->echoed];
    }
    for (const Report &report : reports) {
        const int expected = report.echoed.endsWith(refused) && !refused.isEmpty() ? 0 : 1;
        if (succeeded.value(report.echoed) != expected)
            problems << QStringLiteral("%1 reports of success instead of %2: %3")
                            .arg(succeeded.value(report.echoed))
                            .arg(expected)
                            .arg(report.start);
    }
    return problems.join('\n');
}

// The log's notes that the server turned a client away, each as the reason it names and
// the number of clients the copy goes on with ("one" as 1): "503 Service Unavailable|3".
QStringList turnedAwayNotes(const QString &log)
{
    static const QRegularExpression note(QStringLiteral(
        "^Quillfold: the server turned a client away \\((.+)\\); the copy goes on with "
        "(one client|(\\d+) clients)\\.$"));
    QStringList notes;
    for (const QString &line : log.split('\n')) {
        const QRegularExpressionMatch match = note.match(line);
        if (match.hasMatch())
            notes << match.captured(1) + '|' +
                         (match.captured(3).isEmpty() ? QStringLiteral("1") : match.captured(3));
    }
    return notes;
}

// How many clients ended in the run the log shows: each says so as it goes.
int clientsEnded(const QString &log)
{
    return int(log.split('\n').count(QStringLiteral("Connection to `127.0.0.1' closed.")));
}

} // namespace

class TestParallelCopies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void treeBothWays_data();
    void treeBothWays();
    void selectedFiles_data();
    void selectedFiles();
    void turnedAwayAtStartUp_data();
    void turnedAwayAtStartUp();
    void busyServer_data();
    void busyServer();
    void refusedToEveryClient_data();
    void refusedToEveryClient();
    void folderRefusedToEveryLister_data();
    void folderRefusedToEveryLister();
    void planGivesUpWhenBusy();
    void loginDemandWhilePlanning();
    void loginDemandWhileCopying();

private:
    QString local(const QString &relative) const { return m_home.path() + '/' + relative; }
    QString log() const { return m_form->runPanel()->logText(); }
    // A name for a folder of the test row's own.
    static QString rowName(const QString &prefix);
    // Copies the share's "tree" into a new local folder, or a new local copy of the tree
    // onto the share, through the window with `clients` clients at most, and waits for the
    // copy's end. `top` receives the path of the copy's top folder, `reports` the
    // starts of the client's report of each file.
    void copyTree(bool download, QString *top, QList<Report> *reports, int clients = kClients);
    // Copies the selection of files from the share's "selection" folder into a new local
    // folder, or from a new local folder into a new folder of the share, through the window
    // with `clients` clients at most, the proxy following `rule` (when its method is set)
    // once the copy begins; waits for the copy's end. `target` receives the folder the files
    // went to, `reports` the starts of the client's report of each file.
    void copySelection(bool download, int clients, const FaultyProxy::Rule &rule, QString *target,
                       QList<Report> *reports);
    // Checks that the copy at `top` is the share's tree byte for byte, all but the file
    // `missing`, with no part file left and a whole report of each file in the log.
    void checkTreeArrived(const QString &top, const QList<Report> &reports,
                          const QString &missing = {});

    TestHome m_home;
    DavServer m_server;
    std::unique_ptr<FaultyProxy> m_proxy;
    ScriptedPrompter *m_prompter = nullptr;
    MainWindow *m_form = nullptr;
    const Files m_tree = treeFiles();
};

void TestParallelCopies::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // A "default" entry serves every host: the proxy's address needs no entry of its own.
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    for (const auto &file : m_tree)
        QVERIFY(m_server.makeFile("tree/" + file.first, file.second));
    QVERIFY(m_server.makeFolder("tree/empty"));
    for (const auto &file : kSelection)
        QVERIFY(m_server.makeFile("selection/" + file.first, file.second));
}

void TestParallelCopies::init()
{
    // Every test counts the proxy's connections afresh.
    m_proxy = std::make_unique<FaultyProxy>(m_server.port());
    QString error;
    QVERIFY2(m_proxy->start(&error), qPrintable(error));
    m_prompter = new ScriptedPrompter;
    m_form = showForm(m_prompter);
    QVERIFY(waitIdle(*m_form));
    m_form->serverAddress = m_proxy->url();
}

void TestParallelCopies::cleanup()
{
    if (m_form)
        QVERIFY(waitIdle(*m_form));
    dropForm(m_form, m_prompter);
    m_proxy.reset();
}

QString TestParallelCopies::rowName(const QString &prefix)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    return prefix + '-' + QString::fromLatin1(QTest::currentTestFunction()) + '-' +
           QString::fromLatin1(QTest::currentDataTag()).replace(unsafe, QStringLiteral("-"));
}

void TestParallelCopies::copyTree(bool download, QString *top, QList<Report> *reports, int clients)
{
    writeParallelTransfers(geometryFilePath(homeFolder()), clients);
    QVERIFY(openRemote(*m_form, "."));
    if (download) {
        const QString base = local(rowName("down"));
        *top = base + "/tree";
        for (const auto &file : m_tree)
            reports->append(downloadReport("tree/" + file.first, *top + '/' + file.first));
        QVERIFY(QDir().mkpath(base));
        QVERIFY(selectRemote(*m_form, {"/tree"}));
        QVERIFY(selectFreshLocalNode(*m_form, base));
        m_form->downloadSelection();
    } else {
        const QString name = rowName("up");
        const QString source = local(name);
        *top = m_server.shareDir() + '/' + name;
        for (const auto &file : m_tree) {
            QVERIFY(writeFile(source + '/' + file.first, file.second));
            reports->append(uploadReport(source + '/' + file.first, name + '/' + file.first));
        }
        QVERIFY(QDir().mkpath(source + "/empty"));
        QVERIFY(selectFreshLocalNode(*m_form, source));
        m_form->uploadSelection();
    }
    QVERIFY(waitIdle(*m_form, kCopyTimeout));
    QCOMPARE(m_prompter->shown, QStringList()); // nothing was there: no question
}

void TestParallelCopies::checkTreeArrived(const QString &top, const QList<Report> &reports,
                                          const QString &missing)
{
    QCOMPARE(partFilesBelow(top), QStringList());
    QCOMPARE(treeOf(top), treeEntries(m_tree, missing));
    const QString problems = contentProblems(top, m_tree, missing);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    const QString wrong = reportProblems(log(), reports, missing);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + "\n--- the log:\n" + log()));
}

void TestParallelCopies::treeBothWays_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download") << true;
    QTest::newRow("upload") << false;
}

void TestParallelCopies::treeBothWays()
{
    QFETCH(bool, download);
    QString top;
    QList<Report> reports;
    copyTree(download, &top, &reports);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(summaryOf(*m_form), kTreeCopied);
    checkTreeArrived(top, reports);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(clientsEnded(log()), kClients);
    QCOMPARE(turnedAwayNotes(log()), QStringList());
}

void TestParallelCopies::selectedFiles_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("clients");
    QTest::newRow("download, 4 clients") << true << 4;
    QTest::newRow("download, 1 client") << true << 1;
    QTest::newRow("upload, 4 clients") << false << 4;
    QTest::newRow("upload, 1 client") << false << 1;
}

void TestParallelCopies::selectedFiles()
{
    QFETCH(bool, download);
    QFETCH(int, clients);
    QString target;
    QList<Report> reports;
    copySelection(download, clients, {}, &target, &reports);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(treeOf(target), namesOf(kSelection));
    const QString problems = contentProblems(target, kSelection);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(summaryOf(*m_form), QStringLiteral("Quillfold: 6 of 6 done"));
    const QString wrong = reportProblems(log(), reports);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + "\n--- the log:\n" + log()));
    // As many clients as the setting allows carried the files.
    QCOMPARE(clientsEnded(log()), clients);
}

void TestParallelCopies::copySelection(bool download, int clients, const FaultyProxy::Rule &rule,
                                       QString *target, QList<Report> *reports)
{
    writeParallelTransfers(geometryFilePath(homeFolder()), clients);
    const QString folder = local(rowName("selection"));
    const QString remote = download ? QStringLiteral("selection") : rowName("selection");
    *target = download ? folder : m_server.shareDir() + '/' + remote;
    for (const auto &file : kSelection) {
        if (download) {
            reports->append(downloadReport(remote + '/' + file.first, folder + '/' + file.first));
        } else {
            QVERIFY(writeFile(folder + '/' + file.first, file.second));
            reports->append(uploadReport(folder + '/' + file.first, remote + '/' + file.first));
        }
    }
    QVERIFY(QDir().mkpath(folder));
    if (!download)
        QVERIFY(m_server.makeFolder(remote));
    QVERIFY(openRemote(*m_form, "./" + remote));
    // From here on, only the copy's clients ask the server anything.
    if (!rule.method.isEmpty())
        m_proxy->addRule(rule);
    if (download) {
        QVERIFY(selectRemote(*m_form, namesOf(kSelection)));
        QVERIFY(selectFreshLocalNode(*m_form, folder));
        m_form->downloadSelection();
    } else {
        // Opening the tree down to a file selects the nodes on the way: the files are
        // selected once all of them are found.
        m_form->refreshLocalTree();
        QList<QModelIndex> nodes;
        for (const auto &file : kSelection) {
            nodes << localNode(*m_form, folder + '/' + file.first);
            QVERIFY(nodes.last().isValid());
        }
        m_form->localPane()->selectAlone(nodes.takeFirst());
        for (const QModelIndex &node : std::as_const(nodes))
            m_form->localPane()->addToSelection(node);
        m_form->uploadSelection();
    }
    QVERIFY(waitIdle(*m_form, kCopyTimeout));
    QCOMPARE(m_prompter->shown, QStringList());
}

void TestParallelCopies::turnedAwayAtStartUp_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");

    QTest::newRow("download, 503")
        << true << Fault::Unavailable << QStringLiteral("503 Service Unavailable");
    QTest::newRow("upload, 429") << false << Fault::TooManyRequests
                                 << QStringLiteral("429 Too Many Requests");
}

void TestParallelCopies::turnedAwayAtStartUp()
{
    QFETCH(bool, download);
    QFETCH(Fault, fault);
    QFETCH(QString, reason);
    // The first client to open the share is answered busy and stays unconnected: its first
    // line fails for want of a connection, and the others carry the files.
    const FaultyProxy::Rule rule{"PROPFIND", "/dav/", fault, 0, 1};
    QString target;
    QList<Report> reports;
    copySelection(download, kClients, rule, &target, &reports);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(m_proxy->faultsServed(rule.method, rule.path), 1);
    QCOMPARE(treeOf(target), namesOf(kSelection));
    const QString problems = contentProblems(target, kSelection);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    QCOMPARE(summaryOf(*m_form), QStringLiteral("Quillfold: 6 of 6 done"));
    const QString wrong = reportProblems(log(), reports);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong + "\n--- the log:\n" + log()));
    // The note names what the server answered, not the client's complaint that it has no
    // connection.
    QCOMPARE(turnedAwayNotes(log()), QStringList{reason + "|3"});
}

void TestParallelCopies::busyServer_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("limit"); // connections the server serves at once; 0: no limit
    QTest::addColumn<LimitAnswer>("limitAnswer");
    QTest::addColumn<FaultyProxy::Rule>("rule"); // none when its method is empty
    // The notes that clients were turned away, each as "reason|clients left"; not checked
    // when empty (under a limit there is at least one, whichever).
    QTest::addColumn<QStringList>("notes");

    const FaultyProxy::Rule none;
    QTest::newRow("download, 2 served, more refused")
        << true << 2 << LimitAnswer::Refuse << none << QStringList();
    QTest::newRow("download, 2 served, more answered 503")
        << true << 2 << LimitAnswer::Unavailable << none << QStringList();
    QTest::newRow("upload, 2 served, more refused")
        << false << 2 << LimitAnswer::Refuse << none << QStringList();
    QTest::newRow("upload, 2 served, more answered 503")
        << false << 2 << LimitAnswer::Unavailable << none << QStringList();
    // The path of each rule is set below: the refused file in the row's tree, or the
    // folder that holds it.
    QTest::newRow("download, one file answered 503 once")
        << true << 0 << LimitAnswer::Refuse
        << FaultyProxy::Rule{"GET", {}, Fault::Unavailable, 0, 1}
        << QStringList{"503 Service Unavailable|3"};
    QTest::newRow("download, one file answered 429 twice")
        << true << 0 << LimitAnswer::Refuse
        << FaultyProxy::Rule{"GET", {}, Fault::TooManyRequests, 0, 2}
        << QStringList{"429 Too Many Requests|3", "429 Too Many Requests|2"};
    QTest::newRow("upload, one file answered 503 once")
        << false << 0 << LimitAnswer::Refuse
        << FaultyProxy::Rule{"PUT", {}, Fault::Unavailable, 0, 1}
        << QStringList{"503 Service Unavailable|3"};
    // The plan lists the folders of a level through several clients too: a busy answer to
    // one of them is what a limit gives it at random.
    QTest::newRow("download, a folder's listing answered 503 once")
        << true << 0 << LimitAnswer::Refuse
        << FaultyProxy::Rule{"PROPFIND", {}, Fault::Unavailable, 0, 1} << QStringList();
}

void TestParallelCopies::busyServer()
{
    QFETCH(bool, download);
    QFETCH(int, limit);
    QFETCH(LimitAnswer, limitAnswer);
    QFETCH(FaultyProxy::Rule, rule);
    QFETCH(QStringList, notes);

    m_proxy->setConnectionLimit(limit, limitAnswer);
    if (!rule.method.isEmpty()) {
        const QString top = download ? QStringLiteral("tree") : rowName("up");
        const QString refused =
            rule.method == "PROPFIND" ? kRefused.section('/', 0, 0) + '/' : kRefused;
        rule.path = onTheWire("/dav/" + top + '/' + refused).toLatin1();
        m_proxy->addRule(rule);
    }
    QString top;
    QList<Report> reports;
    copyTree(download, &top, &reports);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(summaryOf(*m_form), kTreeCopied);
    checkTreeArrived(top, reports);
    if (QTest::currentTestFailed())
        return;
    const QStringList turnedAway = turnedAwayNotes(log());
    if (!notes.isEmpty())
        QCOMPARE(turnedAway, notes);
    if (!rule.method.isEmpty())
        QCOMPARE(m_proxy->faultsServed(rule.method, rule.path), rule.times);
    if (limit > 0) {
        QVERIFY2(!turnedAway.isEmpty(), qPrintable(log()));
        for (const QString &note : turnedAway)
            QVERIFY2(note.section('|', -1).toInt() >= 1, qPrintable(log()));
        QVERIFY(m_proxy->limitedConnections() >= 1);
        QVERIFY2(m_proxy->peakConnections() <= limit,
                 qPrintable(QString::number(m_proxy->peakConnections())));
    }
}

void TestParallelCopies::refusedToEveryClient_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("reason");

    QTest::newRow("download, 503 to every GET")
        << true << Fault::Unavailable << QStringLiteral("503 Service Unavailable");
    QTest::newRow("download, 429 to every GET")
        << true << Fault::TooManyRequests << QStringLiteral("429 Too Many Requests");
    QTest::newRow("upload, 503 to every PUT")
        << false << Fault::Unavailable << QStringLiteral("503 Service Unavailable");
}

void TestParallelCopies::refusedToEveryClient()
{
    QFETCH(bool, download);
    QFETCH(Fault, fault);
    QFETCH(QString, reason);

    const QString topName = download ? QStringLiteral("tree") : rowName("up");
    const QByteArray path = onTheWire("/dav/" + topName + '/' + kRefused).toLatin1();
    m_proxy->addRule({download ? "GET" : "PUT", path, fault, 0, -1});
    QString top;
    QList<Report> reports;
    copyTree(download, &top, &reports);
    if (QTest::currentTestFailed())
        return;

    // Each client tried the file once; the last one's failure stands.
    QCOMPARE(m_proxy->faultsServed(download ? "GET" : "PUT", path), kClients);
    QCOMPARE(turnedAwayNotes(log()), QStringList({reason + "|3", reason + "|2", reason + "|1"}));
    QCOMPARE(summaryOf(*m_form),
             QStringLiteral("Quillfold: 39 of 40 files and 9 of 9 folders copied; failed: "
                            "%1/%2 (%3)")
                 .arg(topName, kRefused, reason));
    checkTreeArrived(top, reports, kRefused);
}

void TestParallelCopies::folderRefusedToEveryLister_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("times"); // busy answers to the folder's listing
    QTest::addColumn<int>("tries"); // the plan's tries with a new client after a while

    // Once every lister has been turned away, a new client tries again a while later.
    QTest::newRow("1 client, answered 503 once") << 1 << 1 << 1;
    QTest::newRow("4 clients, answered 503 four times") << 4 << 4 << 1;
    QTest::newRow("1 client, answered 503 three times") << 1 << 3 << 3;
    QTest::newRow("4 clients, answered 503 every time") << 4 << -1 << 3;
}

void TestParallelCopies::folderRefusedToEveryLister()
{
    QFETCH(int, clients);
    QFETCH(int, times);
    QFETCH(int, tries);
    const QString refused = kRefused.section('/', 0, 0);
    const QByteArray path = onTheWire("/dav/tree/" + refused + '/').toLatin1();
    m_proxy->addRule({"PROPFIND", path, Fault::Unavailable, 0, times});
    QString top;
    QList<Report> reports;
    copyTree(true, &top, &reports, clients);
    if (QTest::currentTestFailed())
        return;

    static const QRegularExpression waitNote(
        QStringLiteral("^Quillfold: the server turned every client away \\(503 Service "
                       "Unavailable\\); the plan tries again in \\d+ s with a new client "
                       "\\(try \\d of 3\\)\\.$"));
    QCOMPARE(log().split('\n').filter(waitNote).size(), tries);
    if (times > 0) {
        QCOMPARE(m_proxy->faultsServed("PROPFIND", path), times);
        QCOMPARE(summaryOf(*m_form), kTreeCopied);
        checkTreeArrived(top, reports);
        return;
    }
    // No lister is left to list the folder after the last try: it is skipped and named, as
    // any folder that cannot be listed, and the rest of the tree is planned and copied.

    Files rest = m_tree;
    rest.removeIf([&](const auto &file) { return file.first.startsWith(refused + '/'); });
    QStringList restTree;
    for (const QString &entry : treeEntries(m_tree)) {
        if (!entry.startsWith(refused + '/'))
            restTree << entry;
    }
    // The top folder and every folder outside the refused one.
    const int folders =
        1 + int(std::count_if(kFolders.cbegin(), kFolders.cend(), [&](const QString &folder) {
            return folder != refused && !folder.startsWith(refused + '/');
        }));
    QCOMPARE(summaryOf(*m_form),
             QStringLiteral("Quillfold: %1 of %1 files and %2 of %2 folders copied; skipped: "
                            "tree/%3 (503 Service Unavailable)")
                 .arg(rest.size())
                 .arg(folders)
                 .arg(refused));
    QCOMPARE(treeOf(top), restTree);
    const QString problems = contentProblems(top, rest);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// The server answers every listing of the copied folder busy: the plan tries again a few
// times with a new client, then gives up, and says so rather than copy 0 of 0 files.
void TestParallelCopies::planGivesUpWhenBusy()
{
    m_proxy->addRule({"PROPFIND", "/dav/tree/", Fault::Unavailable, 0, -1});
    QString top;
    QList<Report> reports;
    copyTree(true, &top, &reports);
    if (QTest::currentTestFailed())
        return;

    // Every lister once, then three tries with a new client.
    QCOMPARE(m_proxy->faultsServed("PROPFIND", "/dav/tree/"), kClients + 3);
    QVERIFY2(!QFileInfo::exists(top), qPrintable(log()));
    QVERIFY2(log().contains(QStringLiteral("Quillfold: the server still turned every client away "
                                           "(503 Service Unavailable) after 3 more tries over 7 "
                                           "s; nothing could be planned. Try again later.")),
             qPrintable(log()));
    QCOMPARE(summaryOf(*m_form),
             QStringLiteral("Quillfold: the copy was not started; nothing was copied."));
}

// The server demands a login for one folder's listing while four listers plan a download:
// the lister's client asks for a user name, which no line may answer. The plan ends there,
// nothing is copied or made, and the log says why, once.
void TestParallelCopies::loginDemandWhilePlanning()
{
    const QString folder = kRefused.section('/', 0, 0);
    const QByteArray path = onTheWire("/dav/tree/" + folder + '/').toLatin1();
    m_proxy->addRule({"PROPFIND", path, Fault::LoginDemand, 0, -1});
    QString top;
    QList<Report> reports;
    copyTree(true, &top, &reports);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(m_proxy->faultsServed("PROPFIND", path) >= 1);
    QVERIFY2(!QFileInfo::exists(top), qPrintable(log()));
    const QString notice = QStringLiteral("the server refused the login and the client asked for a "
                                          "user name; check the login and password in the "
                                          "connection settings");
    QCOMPARE(log().count(notice), 1);
    QCOMPARE(log().section('\n', -1),
             QStringLiteral("Quillfold: the copy was not started; nothing was copied."));
}

// The server demands a login for one file of a download through four clients: that client
// asks for a user name, and the copy stops as one client's would. Whatever arrived is
// whole, nothing else was started, and the summary names the file and the client's reason.
void TestParallelCopies::loginDemandWhileCopying()
{
    const QString refused = kSelection.at(1).first;
    const QByteArray path = onTheWire("/dav/selection/" + refused).toLatin1();
    QString target;
    QList<Report> reports;
    copySelection(true, kClients, {"GET", path, Fault::LoginDemand, 0, -1}, &target, &reports);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(m_proxy->faultsServed("GET", path) >= 1);
    static const QRegularExpression summary(
        QStringLiteral("^Quillfold: (\\d) of 6 done; failed: (.+) \\((.+)\\)$"));
    const QRegularExpressionMatch match = summary.match(summaryOf(*m_form));
    QVERIFY2(match.hasMatch(), qPrintable(summaryOf(*m_form) + "\n" + log()));
    QCOMPARE(match.captured(2), refused);
    QVERIFY2(match.captured(3).contains(QStringLiteral("authentication"), Qt::CaseInsensitive),
             qPrintable(match.captured(3)));
    const QStringList arrived = treeOf(target);
    QCOMPARE(arrived.size(), match.captured(1).toInt());
    QVERIFY(!arrived.contains(refused));
    for (const auto &file : kSelection) {
        if (arrived.contains(file.first))
            QCOMPARE(readFile(target + '/' + file.first), file.second);
    }
    QCOMPARE(partFilesBelow(target), QStringList());
    QCOMPARE(log().count(QStringLiteral("the client asked for a user name")), 1);
}

QTEST_MAIN(TestParallelCopies)
#include "tst_parallelcopies.moc"
