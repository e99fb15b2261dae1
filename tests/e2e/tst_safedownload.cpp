// A download through the main window never destroys the local file it replaces: when the
// server resets the connection half-way, refuses, fails, demands a login in the middle of
// a run, or the person presses Escape, the old file keeps its bytes and its permission
// bits and no temporary file of ours stays behind; the log ends with our summary of the
// run, naming what failed in the client's own words. The share sits behind a proxy that
// fails on purpose.

#include "davserver.h"
#include "faultyproxy.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>

#include <memory>

using namespace qf;
using namespace qf::test;
using Fault = FaultyProxy::Fault;

// A check inside a helper ends only the helper.
#define RETURN_IF_FAILED()                                                                         \
    do {                                                                                           \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace {

constexpr mode_t kOldMode = 0640; // not what a new file would get
const QString kOverwriteQuestion = QStringLiteral("Overwrite existing objects?");

bool writeFile(const QString &path, const QByteArray &content, mode_t mode)
{
    return qf::test::writeFile(path, content) &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What differs between the file at `path` and the expected bytes and mode; empty when
// nothing does. (A comparison of 300,000 bytes would print nothing useful.)
QString fileProblem(const QString &path, const QByteArray &expected, mode_t mode)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return path + QStringLiteral(" is gone");
    QStringList problems;
    const QByteArray content = readFile(path);
    if (content != expected) {
        qsizetype same = 0;
        while (same < qMin(content.size(), expected.size()) && content[same] == expected[same])
            ++same;
        problems << QStringLiteral("holds %1 bytes instead of the expected %2, the same up to "
                                   "byte %3")
                        .arg(content.size())
                        .arg(expected.size())
                        .arg(same);
    }
    if ((info.st_mode & 07777) != mode)
        problems << QStringLiteral("has mode %1 instead of %2")
                        .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))
                        .arg(mode, 4, 8, QLatin1Char('0'));
    return problems.isEmpty() ? QString() : path + QLatin1Char(' ') + problems.join(", ");
}

// Files of ours left in the folder: temporary downloads are hidden ".quillfold-" files.
QStringList leftovers(const QString &folder)
{
    const QStringList all = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                   QDir::NoDotAndDotDot);
    QStringList ours;
    for (const QString &name : all) {
        if (name.startsWith(QStringLiteral(".quillfold-")))
            ours << name;
    }
    return ours;
}

// The size of the one temporary file of ours in the folder; -1 while there is none.
qint64 partFileSize(const QString &folder)
{
    const QStringList ours = leftovers(folder);
    return ours.size() == 1 ? QFileInfo(folder + QLatin1Char('/') + ours.first()).size() : -1;
}

QString lastLogLine(const MainWindow &form)
{
    return form.runPanel()->logText().split(QLatin1Char('\n')).last();
}

QString statusText(MainWindow &form)
{
    const QLabel *label = statusLine(form);
    return label ? label->text() : QStringLiteral("<no StatusLabel>");
}

} // namespace

class TestSafeDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failedDownloadKeepsOldFile_data();
    void failedDownloadKeepsOldFile();
    void loginDemandInTheMiddleOfARun();
    void escapeDuringSlowTransfer();
    void successfulDownloadReplacesFile();

private:
    QString local(const QString &relative) const { return m_home.path() + '/' + relative; }
    // A folder of its own for the case: the remote `big.bin` (and `extra`), the local
    // big.bin with the old bytes; then the window, its server the proxy's `share`.
    void prepare(const QString &folder, const QString &share, const QByteArray &remote,
                 const QStringList &extra = {});
    // Downloads the selected entries into `folder` with Yes to the overwrite question.
    void download(const QString &folder, const QStringList &entries);
    // The old big.bin is intact, nothing of ours is left, and the log and the status line
    // end with `summary`.
    void verifyKept(const QString &folder, const QString &summary);

    TestHome m_home;
    DavServer m_server;
    std::unique_ptr<FaultyProxy> m_proxy;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_form;
    const QByteArray m_old = pattern(300000, 1);
    const QByteArray m_remote = pattern(300000, 2);
};

void TestSafeDownload::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    m_proxy = std::make_unique<FaultyProxy>(m_server.port());
    QVERIFY2(m_proxy->start(&error), qPrintable(error));
}

void TestSafeDownload::init()
{
    m_prompter = ScriptedPrompter();
    m_proxy->clearRules();
}

void TestSafeDownload::cleanup()
{
    if (m_form)
        QVERIFY(waitIdle(*m_form));
    m_form.reset();
}

void TestSafeDownload::prepare(const QString &folder, const QString &share,
                               const QByteArray &remote, const QStringList &extra)
{
    const bool slow = share == QStringLiteral("/slow/");
    const QString remoteFile = folder + QStringLiteral("/big.bin");
    QVERIFY(slow ? m_server.makeSlowFile(remoteFile, remote)
                 : m_server.makeFile(remoteFile, remote));
    for (const QString &name : extra)
        QVERIFY(m_server.makeFile(folder + '/' + name, name.toUtf8()));
    QVERIFY(writeFile(local(folder + QStringLiteral("/big.bin")), m_old, kOldMode));
    QVERIFY(m_home.writeNetrc(m_proxy->url(share), m_server.user(), m_server.password()));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    QCOMPARE(m_form->serverAddress, m_proxy->url(share));
    QVERIFY(openRemote(*m_form, "./" + folder));
}

void TestSafeDownload::download(const QString &folder, const QStringList &entries)
{
    MainWindow &form = *m_form;
    QVERIFY(selectLocalNode(form, local(folder)));
    QVERIFY(selectRemote(form, entries));
    m_prompter.overwriteAnswers << Prompter::OverwriteAnswer::Overwrite;
    form.downloadSelection();
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY2(m_prompter.shown.first().startsWith(kOverwriteQuestion +
                                                 "\n1 file on this computer in " + local(folder) +
                                                 " would be replaced:\nbig.bin ("),
             qPrintable(m_prompter.shown.first()));
    QVERIFY(!idle(form));
}

void TestSafeDownload::verifyKept(const QString &folder, const QString &summary)
{
    const QString problem =
        fileProblem(local(folder + QStringLiteral("/big.bin")), m_old, kOldMode);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(leftovers(local(folder)), QStringList());
    QVERIFY2(lastLogLine(*m_form) == summary, qPrintable(m_form->runPanel()->logText()));
    QCOMPARE(statusText(*m_form), summary);
}

void TestSafeDownload::failedDownloadKeepsOldFile_data()
{
    QTest::addColumn<FaultyProxy::Rule>("rule");
    QTest::addColumn<QString>("reason"); // the client's own words

    // The path of each rule is /dav/<row's folder>/big.bin; the folder is set below.
    QTest::newRow("reset after 200,000 body bytes")
        << FaultyProxy::Rule{"GET", {}, Fault::ResetMidBody, 200000}
        << "Could not read response body: Connection reset by peer";
    QTest::newRow("403") << FaultyProxy::Rule{"GET", {}, Fault::Forbidden} << "403 Forbidden";
    QTest::newRow("500") << FaultyProxy::Rule{"GET", {}, Fault::ServerError}
                         << "500 Internal Server Error";
}

void TestSafeDownload::failedDownloadKeepsOldFile()
{
    QFETCH(FaultyProxy::Rule, rule);
    QFETCH(QString, reason);
    const QString folder =
        QStringLiteral("failed-") +
        QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0);
    rule.path = "/dav/" + folder.toUtf8() + "/big.bin";
    m_proxy->addRule(rule);
    prepare(folder, QStringLiteral("/dav/"), m_remote);
    RETURN_IF_FAILED();
    download(folder, {QStringLiteral("big.bin")});
    RETURN_IF_FAILED();
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(m_proxy->faultsServed(rule.method, rule.path), 1);
    verifyKept(folder, QStringLiteral("Quillfold: 0 of 1 done; failed: big.bin (%1)").arg(reason));
}

// The first of two downloads is done when the server demands a login for the second,
// which the client answers by asking for a user name: the run stops there.
void TestSafeDownload::loginDemandInTheMiddleOfARun()
{
    const QString folder = QStringLiteral("login");
    const QByteArray path = "/dav/login/big.bin";
    m_proxy->addRule({"GET", path, Fault::LoginDemand});
    prepare(folder, QStringLiteral("/dav/"), m_remote, {QStringLiteral("z.txt")});
    RETURN_IF_FAILED();
    // The script takes the entries from the bottom of the list up: z.txt comes first.
    const QStringList entries = m_form->remotePane()->entryNames();
    QVERIFY2(entries.indexOf("big.bin") < entries.indexOf("z.txt"), qPrintable(entries.join(", ")));
    download(folder, {QStringLiteral("big.bin"), QStringLiteral("z.txt")});
    RETURN_IF_FAILED();
    QVERIFY(waitIdle(*m_form));
    QVERIFY(m_proxy->faultsServed("GET", path) >= 1);
    QCOMPARE(readFile(local(QStringLiteral("login/z.txt"))), QByteArray("z.txt"));

    // The reason is what the client said about the demand, in its own words (not a line
    // of ours); which of its lines about it is the program's choice.
    const QString log = m_form->runPanel()->logText();
    static const QRegularExpression summary(
        QStringLiteral("^Quillfold: 1 of 2 done; failed: big\\.bin \\((.+)\\)$"));
    const QRegularExpressionMatch match = summary.match(lastLogLine(*m_form));
    // The old bytes stay and no part file is left, whatever the summary says.
    verifyKept(folder, lastLogLine(*m_form));
    RETURN_IF_FAILED();
    QVERIFY2(match.hasMatch(), qPrintable(log));
    QStringList clientLines = log.split(QLatin1Char('\n'));
    clientLines.removeIf([](const QString &line) { return line.startsWith("Quillfold:"); });
    const QString reason = match.captured(1);
    QVERIFY2(reason.contains(QStringLiteral("authentication"), Qt::CaseInsensitive) &&
                 clientLines.join(QLatin1Char('\n')).contains(reason),
             qPrintable(log));
}

// Escape while the rate-limited share is still sending: about 32 s for the whole file.
void TestSafeDownload::escapeDuringSlowTransfer()
{
    const QString folder = QStringLiteral("escape");
    const QByteArray path = "/slow/escape/big.bin";
    const QByteArray remote = pattern(2 * 1024 * 1024, 3);
    prepare(folder, QStringLiteral("/slow/"), remote);
    RETURN_IF_FAILED();
    download(folder, {QStringLiteral("big.bin")});
    RETURN_IF_FAILED();
    // Well into the body: the bytes go to a temporary file of ours beside the target, and
    // it has grown by a good part of what the proxy has passed on so far.
    constexpr qint64 kInto = 64 * 1024;
    QVERIFY2(QTest::qWaitFor([&] { return partFileSize(local(folder)) >= kInto; }, kRunTimeout),
             qPrintable(QStringLiteral("part file: %1 bytes, body passed on: %2 bytes")
                            .arg(partFileSize(local(folder)))
                            .arg(m_proxy->bodyBytesSent("GET", path))));
    QVERIFY(m_proxy->bodyBytesSent("GET", path) >= kInto);
    QVERIFY(m_proxy->bodyBytesSent("GET", path) < remote.size()); // still under way
    QVERIFY(!idle(*m_form));
    m_form->handleWindowKey(Qt::Key_Escape);
    QVERIFY(waitIdle(*m_form, 10000));
    verifyKept(folder, QStringLiteral("Quillfold: cancelled after 0 of 1"));
}

void TestSafeDownload::successfulDownloadReplacesFile()
{
    const QString folder = QStringLiteral("replaced");
    const QByteArray fresh = pattern(250000, 4);
    prepare(folder, QStringLiteral("/dav/"), fresh);
    RETURN_IF_FAILED();
    download(folder, {QStringLiteral("big.bin")});
    RETURN_IF_FAILED();
    QVERIFY(waitIdle(*m_form));
    QVERIFY(m_proxy->requests().contains("GET /dav/replaced/big.bin"));
    const QString problem =
        fileProblem(local(folder + QStringLiteral("/big.bin")), fresh, kOldMode);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(leftovers(local(folder)), QStringList());
    const QString summary = QStringLiteral("Quillfold: 1 of 1 done");
    QVERIFY2(lastLogLine(*m_form) == summary, qPrintable(m_form->runPanel()->logText()));
    QCOMPARE(statusText(*m_form), summary);
}

QTEST_MAIN(TestSafeDownload)
#include "tst_safedownload.moc"
