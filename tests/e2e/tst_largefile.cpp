// One large file copied through the main window with the real client, each way, over a slow
// link (the share's rate-limited folder for the download, a proxy that passes the upload's
// body on slowly): the window is told how far the file has got as it goes, with its size
// known from the start, bytes that only grow, a speed and a time left once they can be told,
// and last the whole file; the file arrives byte for byte and the summary is the one every
// selection gets.

#include "copyprogress.h"
#include "davserver.h"
#include "faultyproxy.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QDir>
#include <QTest>

#include <memory>

using namespace qf;
using namespace qf::test;

namespace {

constexpr int kCopyTimeout = 120000;
// About ten seconds at the slow folder's 64 KiB a second.
constexpr qsizetype kDownloadSize = 640 * 1024;
// Six seconds at the proxy's pace. An upload counts what the client has read of its file,
// and on loopback the sockets take in some megabytes before the pace holds the client back:
// the file is several times larger.
constexpr qsizetype kUploadSize = 24 * 1000 * 1000;
constexpr qint64 kUploadPace = 4 * 1000 * 1000;

// Keeps the figures of every progress step with what the window showed right after it.
class WatchingForm : public MainWindow
{
public:
    explicit WatchingForm(Prompter *prompter) : MainWindow(nullptr, prompter) {}

    struct Seen
    {
        CopyProgress progress;
        QString status;
        QString transfer;
    };
    QList<Seen> seen;

    void commandProgress(const CopyProgress &progress) override
    {
        MainWindow::commandProgress(progress);
        seen.append({progress, runPanel()->statusText(), runPanel()->transferText()});
    }
};

} // namespace

class TestLargeFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void download();
    void upload();

private:
    // The reports came as the file went: what is wrong with them, empty when nothing is.
    QString progressProblems(const QString &name, quint64 size) const;

    TestHome m_home;
    DavServer m_server;
    ScriptedPrompter *m_prompter = nullptr;
    WatchingForm *m_form = nullptr;
    const QByteArray m_downloaded = pattern(kDownloadSize, 41);
    const QByteArray m_uploaded = pattern(kUploadSize, 42);
};

void TestLargeFile::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // A "default" entry serves every host: the proxy's address needs no entry of its own.
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    QVERIFY(m_server.makeSlowFile("big download.bin", m_downloaded));
}

void TestLargeFile::init()
{
    m_prompter = new ScriptedPrompter;
    m_form = new WatchingForm(m_prompter);
    m_form->show();
    QVERIFY(waitIdle(*m_form));
}

void TestLargeFile::cleanup()
{
    if (m_form)
        QVERIFY(waitIdle(*m_form, kCopyTimeout));
    delete m_form;
    m_form = nullptr;
    delete m_prompter;
    m_prompter = nullptr;
}

QString TestLargeFile::progressProblems(const QString &name, quint64 size) const
{
    QStringList problems;
    const QList<WatchingForm::Seen> &seen = m_form->seen;
    QList<quint64> partial; // the bytes of the figures taken while the file was on its way
    bool paceTold = false;
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const CopyProgress &progress = seen.at(i).progress;
        const QString at = QStringLiteral("report %1: ").arg(i);
        if (progress.filesTotal != 1 || progress.bytesTotal != size)
            problems << at + QStringLiteral("the total is %1 files, %2 bytes")
                                 .arg(progress.filesTotal)
                                 .arg(progress.bytesTotal);
        if (i > 0 && progress.bytesDone < seen.at(i - 1).progress.bytesDone)
            problems << at + QStringLiteral("bytes went back");
        if (seen.at(i).status != progressText(progress))
            problems << at + QStringLiteral("status line: ") + seen.at(i).status;
        if (progress.finished || progress.files.isEmpty())
            continue;
        const FileProgress &file = progress.files.first();
        if (file.name != name || file.bytesTotal != size)
            problems << at + QStringLiteral("the file is %1 of %2 bytes")
                                 .arg(file.name)
                                 .arg(file.bytesTotal);
        if (seen.at(i).transfer != fileProgressText(progress.files) ||
            !seen.at(i).transfer.startsWith(name + ':'))
            problems << at + QStringLiteral("beside the bar: ") + seen.at(i).transfer;
        if (progress.bytesDone > 0 && progress.bytesDone < size)
            partial << progress.bytesDone;
        paceTold = paceTold || (file.bytesPerSecond > 0 && file.secondsLeft >= 0 &&
                                progress.bytesPerSecond > 0 && progress.secondsLeft >= 0);
    }
    partial.erase(std::unique(partial.begin(), partial.end()), partial.end());
    if (partial.size() < 2) {
        QStringList figures;
        for (const WatchingForm::Seen &one : seen)
            figures << QString::number(one.progress.bytesDone);
        problems << QStringLiteral("%1 different figures on the way: %2")
                        .arg(partial.size())
                        .arg(figures.join(' '));
    }
    if (!paceTold)
        problems << QStringLiteral("no speed and time left on the way");
    if (seen.isEmpty() || !seen.last().progress.finished ||
        seen.last().progress.bytesDone != size || seen.last().progress.filesDone != 1)
        problems << QStringLiteral("the last report is not the whole file");
    return problems.join('\n');
}

void TestLargeFile::download()
{
    m_form->serverAddress = m_server.slowUrl();
    QVERIFY(openRemote(*m_form, "."));
    const QString target = m_home.path() + "/down";
    QVERIFY(QDir().mkpath(target));
    QVERIFY(selectRemote(*m_form, {"big download.bin"}));
    QVERIFY(selectFreshLocalNode(*m_form, target));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form, kCopyTimeout));

    QCOMPARE(summaryOf(*m_form), QStringLiteral("Quillfold: 1 of 1 done"));
    QVERIFY(readFile(target + "/big download.bin") == m_downloaded);
    const QString problems = progressProblems("big download.bin", kDownloadSize);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestLargeFile::upload()
{
    FaultyProxy proxy(m_server.port());
    QString error;
    QVERIFY2(proxy.start(&error), qPrintable(error));
    proxy.addRule({"PUT", "/dav/big%20upload.bin", FaultyProxy::Fault::SlowUpload, kUploadPace});
    m_form->serverAddress = proxy.url();
    QVERIFY(openRemote(*m_form, "."));
    const QString source = m_home.path() + "/up/big upload.bin";
    QVERIFY(writeFile(source, m_uploaded));
    QVERIFY(selectFreshLocalNode(*m_form, source));
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form, kCopyTimeout));

    QCOMPARE(summaryOf(*m_form), QStringLiteral("Quillfold: 1 of 1 done"));
    QCOMPARE(proxy.faultsServed("PUT", "/dav/big%20upload.bin"), 1); // it went the slow way
    QVERIFY(readFile(m_server.shareDir() + "/big upload.bin") == m_uploaded);
    const QString problems = progressProblems("big upload.bin", kUploadSize);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

QTEST_MAIN(TestLargeFile)
#include "tst_largefile.moc"
