// Downloads through the main window against the real client and a private WebDAV share:
// a download that fails leaves the local file as it was, one that succeeds replaces it and
// keeps its permission bits, part files this process left are removed and no others, the
// run's summary names what failed, and without a selected local node the download goes home.

#include "davserver.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "partfiles.h"
#include "remotelistmodel.h"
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
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

namespace {

// Keeps the log as the command run left it, before the refresh that follows it.
class EndWatchingForm : public MainWindow
{
public:
    using MainWindow::MainWindow;
    QString logAtEnd;
    void commandEndUI() override
    {
        logAtEnd = runPanel()->logText();
        MainWindow::commandEndUI();
    }
};

} // namespace

class TestDownloadOutcomes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failedDownloadKeepsOldFile();
    void downloadReplacesFileKeepingMode();
    void onlyOwnLeftoverPartFilesAreRemoved();
    void withoutLocalNodeDownloadGoesHome();

private:
    QString local(const QString &relative) const { return m_home.path() + "/" + relative; }
    TestHome m_home;
    DavServer m_server;
    ScriptedPrompter m_prompter;
};

void TestDownloadOutcomes::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
}

// The remote file is listed, then vanishes from the server: the client answers 404 after it
// has emptied the file it was given, which is a part file of ours and not the person's.
void TestDownloadOutcomes::failedDownloadKeepsOldFile()
{
    QVERIFY(m_server.makeFile("gone/gone.txt", "remote"));
    QVERIFY(m_server.makeFile("gone/fine.txt", "fine remote"));
    const QString folder = local("gone");
    QVERIFY(writeFile(folder + "/gone.txt", "old bytes the person keeps"));

    EndWatchingForm form(nullptr, &m_prompter);
    QVERIFY(openRemote(form, "./gone"));
    QVERIFY(QFile::remove(m_server.shareDir() + "/gone/gone.txt"));
    QVERIFY(selectLocalNode(form, folder));
    QVERIFY(selectRemote(form, {"fine.txt", "gone.txt"}));
    m_prompter.overwriteAnswers << Prompter::OverwriteAnswer::Overwrite; // gone.txt
    form.downloadSelection();
    QVERIFY(waitIdle(form));

    QCOMPARE(readFile(folder + "/gone.txt"), QByteArray("old bytes the person keeps"));
    QCOMPARE(readFile(folder + "/fine.txt"), QByteArray("fine remote"));
    QCOMPARE(partFilesIn(folder), QStringList());
    const QString summary = "Quillfold: 1 of 2 done; failed: gone.txt (404 Not Found)";
    QCOMPARE(form.runPanel()->statusText(), summary);
    QCOMPARE(form.logAtEnd.section('\n', -1), summary);
    QVERIFY2(form.logAtEnd.contains("Downloading `/dav/gone/gone.txt' to " + folder +
                                    "/gone.txt: [.. failed:\n404 Not Found"),
             qPrintable(form.logAtEnd));
}

void TestDownloadOutcomes::downloadReplacesFileKeepingMode()
{
    QVERIFY(m_server.makeFile("modes/kept.txt", "new bytes from the server"));
    const QString folder = local("modes");
    const QString target = folder + "/kept.txt";
    QVERIFY(writeFile(target, "old"));
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);

    EndWatchingForm form(nullptr, &m_prompter);
    QVERIFY(openRemote(form, "./modes"));
    QVERIFY(selectLocalNode(form, folder));
    QVERIFY(selectRemote(form, {"kept.txt"}));
    m_prompter.overwriteAnswers << Prompter::OverwriteAnswer::Overwrite;
    form.downloadSelection();
    QVERIFY(waitIdle(form));

    QCOMPARE(readFile(target), QByteArray("new bytes from the server"));
    QCOMPARE(modeOf(target), mode_t(0640));
    QCOMPARE(partFilesIn(folder), QStringList());
    QCOMPARE(form.runPanel()->statusText(), QStringLiteral("Quillfold: 1 of 1 done"));
}

// Only what this process made goes: a file of the part file form that a killed program
// left cannot be told from one a share holds or a person made, and stays; a part file
// another download of this process uses stays too.
void TestDownloadOutcomes::onlyOwnLeftoverPartFilesAreRemoved()
{
    QVERIFY(m_server.makeFile("stale/s.txt", "s"));
    const QString folder = local("stale");
    const QString killed = folder + QStringLiteral("/.quillfold-%1-0badf00d.part").arg(deadPid());
    const QString leftOver =
        folder + QStringLiteral("/.quillfold-%1-5eed5eed.part").arg(::getpid());
    QVERIFY(writeFile(killed, "left by a program that was killed"));
    QVERIFY(writeFile(leftOver, "left by this process"));
    QString error;
    const QString inUse = createPartFile(folder, &error);
    QVERIFY2(!inUse.isEmpty(), qPrintable(error));

    EndWatchingForm form(nullptr, &m_prompter);
    QVERIFY(openRemote(form, "./stale"));
    QVERIFY(selectLocalNode(form, folder));
    QVERIFY(selectRemote(form, {"s.txt"}));
    form.downloadSelection();
    QVERIFY(waitIdle(form));

    QVERIFY(QFileInfo::exists(killed));
    QVERIFY(!QFileInfo::exists(leftOver));
    QVERIFY(QFileInfo::exists(inUse));
    QCOMPARE(readFile(folder + "/s.txt"), QByteArray("s"));
    forgetPartFile(inUse);
    QVERIFY(QFile::remove(inUse));
    QVERIFY(QFile::remove(killed));
}

void TestDownloadOutcomes::withoutLocalNodeDownloadGoesHome()
{
    QVERIFY(m_server.makeFile("nonode/home.txt", "to the home folder"));
    EndWatchingForm form(nullptr, &m_prompter);
    QVERIFY(openRemote(form, "./nonode"));
    form.localPane()->clearSelection();
    QVERIFY(!form.localPane()->currentNode().isValid());
    QVERIFY(selectRemote(form, {"home.txt"}));
    form.downloadSelection();
    QVERIFY(waitIdle(form));
    QCOMPARE(readFile(local("home.txt")), QByteArray("to the home folder"));
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/home.txt"));
    QCOMPARE(form.runPanel()->statusText(), QStringLiteral("Quillfold: 1 of 1 done"));
}

QTEST_MAIN(TestDownloadOutcomes)
#include "tst_downloadoutcomes.moc"
