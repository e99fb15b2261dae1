// A client killed in the middle of a file, through the main window against the real client
// and a private WebDAV share: one client or four, downloads and uploads. The file it was
// carrying fails and is named, a download's target keeps its old bytes and no part file is
// left; the files it had not begun go to the other clients, or, with no client left, are
// named as not started; nothing that did not arrive whole is counted as copied.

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

#include "childprocesses.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <memory>

using namespace qf;
using namespace qf::test;
using Fault = FaultyProxy::Fault;

namespace {

constexpr int kCopyTimeout = 120000;
constexpr int kKillTimeout = 60000;
// The file the client is killed in: large enough that a rate-limited download of it lasts
// many seconds, named so that it is the third of the copy.
const QString kBig = QStringLiteral("3 big.bin");
constexpr qsizetype kBigSize = 1024 * 1024;
constexpr qsizetype kSmallSize = 16 * 1024;
// A download is killed once its part file holds more than any small file could.
constexpr qint64 kKillAfterBytes = 4 * kSmallSize;
const QStringList kNames{"1 first.txt",   "2 second.txt", kBig,
                         "4 fourth.txt",  "5 fifth.txt",  "6 sixth.txt",
                         "7 seventh.txt", "8 eighth.txt"};

const QString kEndedDuring = QStringLiteral("the client ended during the transfer");
const QString kNotStarted = QStringLiteral("not started: no client was left to carry it out");

QByteArray contentOf(const QString &name, int seed)
{
    return pattern(name == kBig ? kBigSize : kSmallSize, seed);
}

// The client of this test that has a file open for which `carries` holds; 0 when none.
qint64 clientCarrying(const std::function<bool(const QString &path)> &carries)
{
    for (const ChildProcess &child : childProcesses()) {
        if (child.name != QLatin1String("cadaver"))
            continue;
        for (const QString &path : openFilesOf(child.pid)) {
            if (carries(path))
                return child.pid;
        }
    }
    return 0;
}

} // namespace

class TestKilledClients : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void killedMidFile_data();
    void killedMidFile();

private:
    // Starts the copy of the row's folder through the window; `existing`: the download's
    // files are on this computer already, with other bytes, and the question is answered
    // with Overwrite.
    // The copy's folder on this computer: where a download puts `name`, or the upload's
    // source.
    QString localFolder(bool download, const QString &name) const;
    void startCopy(bool download, int clients, bool existing, const QString &name);
    // Kills the client carrying the big file once it is part-way through; false when none
    // was found carrying it in time.
    bool killCarrierOfBig(bool download);

    TestHome m_home;
    DavServer m_server;
    std::unique_ptr<FaultyProxy> m_proxy;
    ScriptedPrompter *m_prompter = nullptr;
    MainWindow *m_form = nullptr;
};

void TestKilledClients::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // A "default" entry serves every host: the proxy's address needs no entry of its own.
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
}

void TestKilledClients::init()
{
    m_proxy = std::make_unique<FaultyProxy>(m_server.port());
    QString error;
    QVERIFY2(m_proxy->start(&error), qPrintable(error));
}

void TestKilledClients::cleanup()
{
    if (m_form)
        QVERIFY(waitIdle(*m_form, kCopyTimeout));
    dropForm(m_form, m_prompter);
    m_proxy.reset();
}

QString TestKilledClients::localFolder(bool download, const QString &name) const
{
    return m_home.path() + '/' + name + (download ? QStringLiteral("-to/") + name : QString());
}

void TestKilledClients::startCopy(bool download, int clients, bool existing, const QString &name)
{
    writeParallelTransfers(geometryFilePath(homeFolder()), clients);
    const QString source = localFolder(download, name);
    if (download) {
        // Downloads come from the rate-limited share, so that the big one lasts.
        for (const QString &file : kNames)
            QVERIFY(m_server.makeSlowFile(name + '/' + file, contentOf(file, 2)));
        QVERIFY(QDir().mkpath(QFileInfo(source).path()));
        if (existing) {
            for (const QString &file : kNames)
                QVERIFY(writeFile(source + '/' + file, contentOf(file, 1)));
        }
    } else {
        for (const QString &file : kNames)
            QVERIFY(writeFile(source + '/' + file, contentOf(file, 2)));
        // The share reads the big upload's request and never answers it: the client stays
        // in the middle of that file until it is killed.
        m_proxy->addRule(
            {"PUT", "/dav/" + QUrl::toPercentEncoding(name) + "/3%20big.bin", Fault::Stall, 0, -1});
    }
    m_prompter = new ScriptedPrompter;
    m_form = showForm(m_prompter);
    QVERIFY(waitIdle(*m_form));
    m_form->serverAddress =
        m_proxy->url(download ? QStringLiteral("/slow/") : QStringLiteral("/dav/"));
    QVERIFY(openRemote(*m_form, "."));
    if (download) {
        if (existing)
            m_prompter->overwriteAnswers << Prompter::OverwriteAnswer::Overwrite;
        QVERIFY(selectRemote(*m_form, {'/' + name}));
        QVERIFY(selectFreshLocalNode(*m_form, QFileInfo(source).path()));
        m_form->downloadSelection();
    } else {
        QVERIFY(selectFreshLocalNode(*m_form, source));
        m_form->uploadSelection();
    }
}

bool TestKilledClients::killCarrierOfBig(bool download)
{
    const auto carries = [&](const QString &path) {
        const QFileInfo file(path);
        if (download)
            return isPartFileName(file.fileName()) && file.size() > kKillAfterBytes;
        return file.fileName() == kBig;
    };
    qint64 pid = 0;
    if (!QTest::qWaitFor([&] { return (pid = clientCarrying(carries)) != 0; }, kKillTimeout))
        return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

void TestKilledClients::killedMidFile_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("clients");
    QTest::addColumn<bool>("existing"); // a download over files of other bytes

    QTest::newRow("download, 1 client, over old files") << true << 1 << true;
    QTest::newRow("download, 4 clients, over old files") << true << 4 << true;
    QTest::newRow("download, 4 clients, new files") << true << 4 << false;
    QTest::newRow("upload, 1 client") << false << 1 << false;
    QTest::newRow("upload, 4 clients") << false << 4 << false;
}

void TestKilledClients::killedMidFile()
{
    QFETCH(bool, download);
    QFETCH(int, clients);
    QFETCH(bool, existing);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9]+"));
    const QString name = QStringLiteral("killed-") +
                         QString::fromLatin1(QTest::currentDataTag()).replace(unsafe, "-");
    const QString folder = localFolder(download, name);
    startCopy(download, clients, existing, name);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(killCarrierOfBig(download), qPrintable(m_form->runPanel()->logText()));
    QVERIFY(waitIdle(*m_form, kCopyTimeout));
    const QString log = m_form->runPanel()->logText();
    // Only a download over files that are there asks anything.
    QCOMPARE(m_prompter->shown.size(), existing ? 1 : 0);

    // With one client the files after the big one were never begun; with four, the other
    // clients carried every one of them.
    const int bigAt = int(kNames.indexOf(kBig));
    QStringList failures{QStringLiteral("%1/%2 (%3)").arg(name, kBig, kEndedDuring)};
    if (clients == 1) {
        for (const QString &file : kNames.mid(bigAt + 1))
            failures << QStringLiteral("%1/%2 (%3)").arg(name, file, kNotStarted);
    }
    const int copied = clients == 1 ? bigAt : int(kNames.size()) - 1;
    // A folder that is there already is not made again.
    const int folders = download && existing ? 0 : 1;
    QCOMPARE(summaryOf(*m_form),
             QStringLiteral("Quillfold: %1 of %2 files and %3 of %3 folders copied; failed: %4")
                 .arg(copied)
                 .arg(kNames.size())
                 .arg(folders)
                 .arg(failures.join(QStringLiteral(", "))));
    QVERIFY2(
        log.contains(QStringLiteral("Quillfold: a client ended before its work was done")) ||
            log.contains(QStringLiteral("Quillfold: the client ended before its work was done")),
        qPrintable(log));

    for (int at = 0; at < kNames.size(); ++at) {
        const QString &file = kNames.at(at);
        const bool arrived = at != bigAt && (clients > 1 || at < bigAt);
        if (download) {
            // What did not arrive is what was there before, or nothing.
            QCOMPARE(QFileInfo::exists(folder + '/' + file), arrived || existing);
            if (!arrived && !existing)
                continue;
            const QByteArray expected = contentOf(file, arrived ? 2 : 1);
            const QByteArray got = readFile(folder + '/' + file);
            QVERIFY2(got == expected, qPrintable(QStringLiteral("%1: %2 bytes, %3 expected")
                                                     .arg(file)
                                                     .arg(got.size())
                                                     .arg(expected.size())));
        } else {
            QCOMPARE(m_server.exists(name + '/' + file), arrived);
            if (arrived)
                QCOMPARE(m_server.readFile(name + '/' + file), contentOf(file, 2));
        }
    }
    if (download)
        QCOMPARE(partFilesIn(folder), QStringList());
}

QTEST_MAIN(TestKilledClients)
#include "tst_killedclients.moc"
