// Copies of whole folder trees through the main window, against the real client and a
// private WebDAV share: both directions byte for byte, the one question about existing
// files, Escape in the middle of a slow copy, and a local tree whose links would loop.

#include "davserver.h"
#include "geometry.h"
#include "homefolder.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "prompter.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "transfersettings.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace qf;
using namespace qf::test;

namespace {

using Answer = Prompter::OverwriteAnswer;

// The tree both directions copy: three levels, an empty folder, blanks, punctuation and
// letters beyond ASCII in the names of files and folders.
const QList<QPair<QString, QByteArray>> kTree{
    {"top.txt", "top\n"},
    {"a b/it's here.txt", "quote and blank\n"},
    {"a b/c (d)/ünï & co.bin", QByteArray(70000, '\x5a') + QByteArray("\0\r\n\xff", 4)},
    {"a b/c (d)/deep, er/last;1.txt", "third level\n"},
};
const QStringList kTreeFolders{"a b/", "a b/c (d)/", "a b/c (d)/deep, er/", "empty/"};

QStringList expectedTree(const QString &base)
{
    QStringList out{base + "/"};
    for (const auto &file : kTree)
        out << base + "/" + file.first;
    for (const QString &folder : kTreeFolders)
        out << base + "/" + folder;
    out.sort();
    return out;
}

} // namespace

class TestFolderCopies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downloadTree();
    void uploadTree();
    void existingFiles_data();
    void existingFiles();
    void overwriteIfNewer_data();
    void overwriteIfNewer();
    void uploadSkipsLinksThatWouldLoop();
    void plainFilesJoinTheFoldersPlan();
    void escapeMidwayOnSlowShare_data();
    void escapeMidwayOnSlowShare();
    void uploadAsksAboutNamesListingsLeaveOut_data();
    void uploadAsksAboutNamesListingsLeaveOut();
    void hiddenFileAloneIsAskedAbout();
    void folderMadeSinceThePlanIsLeftAlone_data();
    void folderMadeSinceThePlanIsLeftAlone();
    void downloadWritesNothingThroughLinkToFolder();
    void downloadKeepsPartFileFormOfOthers();

private:
    bool selectLocal(const QString &path) { return selectFreshLocalNode(*m_form, path); }
    QString summary() const { return summaryOf(*m_form); }

    TestHome m_home;
    DavServer m_server;
    ScriptedPrompter *m_prompter = nullptr;
    MainWindow *m_form = nullptr;
};

void TestFolderCopies::initTestCase()
{
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    for (const auto &file : kTree)
        QVERIFY(m_server.makeFile("tree/" + file.first, file.second));
    QVERIFY(m_server.makeFolder("tree/empty"));
}

void TestFolderCopies::init()
{
    m_prompter = new ScriptedPrompter;
    m_form = showForm(m_prompter);
    QVERIFY(waitIdle(*m_form));
}

void TestFolderCopies::cleanup()
{
    dropForm(m_form, m_prompter);
}

void TestFolderCopies::downloadTree()
{
    const QString target = m_home.path() + "/down";
    QVERIFY(QDir().mkpath(target));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectRemote(*m_form, {"/tree"}));
    QVERIFY(selectLocal(target));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));

    QCOMPARE(treeOf(target), expectedTree("tree"));
    for (const auto &file : kTree)
        QCOMPARE(readFile(target + "/tree/" + file.first), file.second);
    QCOMPARE(summary(), QStringLiteral("Quillfold: 4 of 4 files and 5 of 5 folders copied"));
    QVERIFY(m_prompter->shown.isEmpty()); // nothing was there: no question
}

void TestFolderCopies::uploadTree()
{
    const QString source = m_home.path() + "/up/mine";
    for (const auto &file : kTree)
        QVERIFY(writeFile(source + "/" + file.first, file.second));
    QVERIFY(QDir().mkpath(source + "/empty"));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectLocal(source));
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form));

    for (const auto &file : kTree)
        QCOMPARE(m_server.readFile("mine/" + file.first), file.second);
    QCOMPARE(m_server.list("mine/empty"), QStringList());
    QVERIFY(m_server.exists("mine/empty"));
    QCOMPARE(summary(), QStringLiteral("Quillfold: 4 of 4 files and 5 of 5 folders copied"));
    // The list shows the new folder once the run has listed the folder again.
    QVERIFY(m_form->remotePane()->entryNames().contains("/mine"));
}

void TestFolderCopies::existingFiles_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<Answer>("answer");
    QTest::newRow("download, skip existing") << true << Answer::SkipExisting;
    QTest::newRow("download, overwrite") << true << Answer::Overwrite;
    QTest::newRow("download, cancel") << true << Answer::Cancel;
    QTest::newRow("upload, skip existing") << false << Answer::SkipExisting;
    QTest::newRow("upload, overwrite") << false << Answer::Overwrite;
    QTest::newRow("upload, cancel") << false << Answer::Cancel;
}

void TestFolderCopies::existingFiles()
{
    QFETCH(bool, download);
    QFETCH(Answer, answer);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(", ", "-");
    // Two of the four files are there already with other content, in a folder that is
    // there too; the other two are not.
    const QString localBase = m_home.path() + "/ex/" + tag;
    const QString remoteBase = "ex-" + tag;
    const QString changed = "a b/it's here.txt";
    const QString changedDeep = "a b/c (d)/deep, er/last;1.txt";
    QString stale;
    if (download) {
        QVERIFY(writeFile(localBase + "/tree/" + changed, "old"));
        QVERIFY(writeFile(localBase + "/tree/" + changedDeep, "old"));
        stale = localBase + "/tree/";
    } else {
        for (const auto &file : kTree)
            QVERIFY(writeFile(localBase + "/" + remoteBase + "/" + file.first, file.second));
        QVERIFY(m_server.makeFile(remoteBase + "/" + changed, "old"));
        QVERIFY(m_server.makeFile(remoteBase + "/" + changedDeep, "old"));
    }
    QVERIFY(openRemote(*m_form, "."));
    m_prompter->overwriteAnswers.enqueue(answer);
    // The question waits for the person: every other run's window steps go on meanwhile.
    bool askedInsideStep = true;
    m_prompter->onQuestion = [&] { askedInsideStep = m_form->runHub()->inStep(); };
    if (download) {
        QVERIFY(selectRemote(*m_form, {"/tree"}));
        QVERIFY(selectLocal(localBase));
        m_form->downloadSelection();
    } else {
        QVERIFY(selectLocal(localBase + "/" + remoteBase));
        m_form->uploadSelection();
    }
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(m_prompter->shown.size(), 1);
    QStringList lines = m_prompter->shown.first().split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("2 files exist already. Overwrite them?"));
    QCOMPARE(lines.value(1), download ? "On this computer in " + localBase + ':'
                                      : QStringLiteral("On the share in its top folder:"));
    const QString base = download ? QStringLiteral("tree/") : remoteBase + '/';
    QStringList named = lines.mid(2, 2);
    named.sort();
    QStringList expected{base + changed, base + changedDeep};
    expected.sort();
    QCOMPARE(named, expected);
    // The files there were written after those copied over them.
    QCOMPARE(lines.mid(4),
             QStringList{download ? "None of the 2 existing files is older here."
                                  : "None of the 2 existing files is older on the share."});
    QVERIFY(!askedInsideStep);

    auto targetOf = [&](const QString &relative) {
        return download ? readFile(stale + relative)
                        : m_server.readFile(remoteBase + "/" + relative);
    };
    const bool replaced = answer == Answer::Overwrite;
    const bool copied = answer != Answer::Cancel;
    QCOMPARE(targetOf(changed), replaced ? kTree.at(1).second : QByteArray("old"));
    QCOMPARE(targetOf(changedDeep), replaced ? kTree.at(3).second : QByteArray("old"));
    QCOMPARE(targetOf("top.txt"),
             copied ? kTree.at(0).second : QByteArray(download ? "<unreadable>" : ""));
    if (answer == Answer::Cancel)
        QCOMPARE(summary(),
                 QStringLiteral("Quillfold: the copy was not started; nothing was copied."));
    else if (answer == Answer::SkipExisting)
        QVERIFY2(summary().startsWith("Quillfold: 2 of 2 files and ") &&
                     summary().endsWith("; 2 existing files left as they were"),
                 qPrintable(summary()));
    else
        QVERIFY2(summary().startsWith("Quillfold: 4 of 4 files and "), qPrintable(summary()));
    if (download)
        QVERIFY(!treeOf(localBase).join('\n').contains(".part"));
}

namespace {

// The date of every target: a day ago, to the second.
const QDateTime kTargetDate =
    QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 86400, QTimeZone::utc());

bool setModified(const QString &path, const QDateTime &when)
{
    const qint64 ms = when.toMSecsSinceEpoch();
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1000000},
                               {ms / 1000, (ms % 1000) * 1000000}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// A file of the folder the copy reads, with how far the target's date is ahead of the
// source's; none when the target is not there.
struct Dated
{
    QString name;
    std::optional<int> targetAhead;
    bool replaced;
};
const QList<Dated> kDated{{"older.txt", -100, true},
                          {"newer.txt", 100, false},
                          {"same second.txt", 0, false},
                          {"sub/deep.txt", -3600, true},
                          {"fresh.txt", std::nullopt, true},
                          // Left out of nginx's listings: the server is asked about it alone.
                          {".dotted.txt", -100, true}};

} // namespace

void TestFolderCopies::overwriteIfNewer_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("folder"); // the folder is copied, or its top files are selected
    QTest::addColumn<QString>("count");
    QTest::newRow("download of the folder")
        << true << true << "2 of the 4 existing files are older here.";
    QTest::newRow("upload of the folder")
        << false << true << "3 of the 5 existing files are older on the share.";
    QTest::newRow("download of selected files")
        << true << false << "1 of the 3 existing files is older here.";
    QTest::newRow("upload of selected files")
        << false << false << "2 of the 4 existing files are older on the share.";
}

// Overwrite if newer replaces exactly the files whose source is later by a whole second,
// against the dates the real servers give; the rest keep their bytes.
void TestFolderCopies::overwriteIfNewer()
{
    QFETCH(bool, download);
    QFETCH(bool, folder);
    QFETCH(QString, count);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString localBase = m_home.path() + "/newer/" + name;
    const QString local = localBase + '/' + name;
    QList<Dated> files = kDated;
    // A download cannot find what a listing leaves out; only an upload copies the dotted file.
    files.removeIf([&](const Dated &file) {
        return (!folder && file.name.contains('/')) || (download && file.name.startsWith('.'));
    });
    for (const Dated &file : files) {
        const QString remotePath = name + '/' + file.name;
        const QString localPath = local + '/' + file.name;
        const QString sourcePath = download ? m_server.shareDir() + '/' + remotePath : localPath;
        const QString targetPath = download ? localPath : m_server.shareDir() + '/' + remotePath;
        // The server gives whole seconds; the local side keeps 0.9 s more that must not
        // count: "same second.txt" is no newer whichever side is local.
        const QDateTime sourceDate =
            kTargetDate.addSecs(-file.targetAhead.value_or(0)).addMSecs(download ? 0 : 900);
        const QDateTime targetDate = kTargetDate.addMSecs(download ? 900 : 0);
        const QByteArray sourceBytes = "source " + file.name.toUtf8();
        QVERIFY(download ? m_server.makeFile(remotePath, sourceBytes)
                         : writeFile(localPath, sourceBytes));
        QVERIFY(setModified(sourcePath, sourceDate));
        if (file.targetAhead) {
            const QByteArray targetBytes = "target " + file.name.toUtf8();
            QVERIFY(download ? writeFile(localPath, targetBytes)
                             : m_server.makeFile(remotePath, targetBytes));
            QVERIFY(setModified(targetPath, targetDate));
        }
    }
    QVERIFY(QDir().mkpath(local));
    m_prompter->overwriteAnswers.enqueue(Answer::OverwriteIfNewer);
    if (download) {
        QVERIFY(openRemote(*m_form, folder ? QStringLiteral(".") : "./" + name));
        QStringList selected;
        for (const Dated &file : files)
            selected << file.name;
        QVERIFY(selectRemote(*m_form, folder ? QStringList{'/' + name} : selected));
        QVERIFY(selectLocal(folder ? localBase : local));
        m_form->downloadSelection();
    } else {
        QVERIFY(openRemote(*m_form, folder ? QStringLiteral(".") : "./" + name));
        // The tree does not show the dotted file; it comes as a drop would bring it.
        QList<UploadNode> nodes;
        if (folder) {
            nodes << UploadNode{local, name};
        } else {
            for (const Dated &file : files)
                nodes << UploadNode{local + '/' + file.name, file.name};
        }
        m_form->uploadNodes(nodes);
    }
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(m_prompter->shown.size(), 1);
    QVERIFY2(m_prompter->shown.first().endsWith('\n' + count),
             qPrintable(m_prompter->shown.first()));
    for (const Dated &file : files) {
        const QByteArray there = download ? readFile(local + '/' + file.name)
                                          : m_server.readFile(name + '/' + file.name);
        const QByteArray expected = (file.replaced ? "source " : "target ") + file.name.toUtf8();
        QVERIFY2(there == expected, qPrintable(file.name + ": " + there));
    }
    if (folder) {
        const QString copied = download ? "3 of 3" : "4 of 4";
        QVERIFY2(summary().startsWith("Quillfold: " + copied + " files and ") &&
                     summary().endsWith("; 2 existing files left as they were"),
                 qPrintable(summary()));
    }
    if (download)
        QVERIFY(!treeOf(localBase).join('\n').contains(".part"));
}

void TestFolderCopies::uploadSkipsLinksThatWouldLoop()
{
    const QString source = m_home.path() + "/loops/ring";
    QVERIFY(writeFile(source + "/in/file.txt", "ring"));
    QVERIFY(QFile::link(source, source + "/in/to top"));
    QVERIFY(QFile::link("..", source + "/in/up"));
    QVERIFY(QFile::link("file.txt", source + "/in/to file"));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectLocal(source));
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(m_server.list("ring"), QStringList{"in"});
    // A link to a file is copied as the file; links to folders are not followed.
    QCOMPARE(m_server.list("ring/in"), QStringList({"file.txt", "to file"}));
    QCOMPARE(m_server.readFile("ring/in/to file"), QByteArray("ring"));
    QCOMPARE(summary(),
             QStringLiteral("Quillfold: 2 of 2 files and 2 of 2 folders copied; skipped: "
                            "ring/in/to top (symbolic link to a folder, not followed), ring/in/up "
                            "(symbolic link to a folder, not followed)"));
}

void TestFolderCopies::plainFilesJoinTheFoldersPlan()
{
    // A plain file selected with a folder travels in the same copy and counts in its one
    // question and its summary.
    const QString base = m_home.path() + "/mixedup";
    QVERIFY(writeFile(base + "/loose.txt", "loose"));
    QVERIFY(writeFile(base + "/pack/inner.txt", "inner"));
    QVERIFY(m_server.makeFile("loose.txt", "old loose"));
    QVERIFY(openRemote(*m_form, "."));
    m_form->refreshLocalTree();
    const QModelIndex loose = localNode(*m_form, base + "/loose.txt");
    const QModelIndex pack = localNode(*m_form, base + "/pack");
    QVERIFY(loose.isValid() && pack.isValid());
    m_form->localPane()->selectAlone(loose);
    m_form->localPane()->addToSelection(pack);
    m_prompter->overwriteAnswers.enqueue(Answer::Overwrite);
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(m_prompter->shown, QStringList{"1 file exists already. Overwrite it?\n"
                                            "On the share in its top folder:\nloose.txt\n"
                                            "The existing file is not older on the share."});
    QCOMPARE(m_server.readFile("loose.txt"), QByteArray("loose"));
    QCOMPARE(m_server.readFile("pack/inner.txt"), QByteArray("inner"));
    QCOMPARE(summary(), QStringLiteral("Quillfold: 2 of 2 files and 1 of 1 folders copied"));
}

void TestFolderCopies::escapeMidwayOnSlowShare_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("summary");
    // One client takes the files in turn: Escape stops it in the large one, and the last
    // one never starts. Several take them side by side: the small ones are done first.
    QTest::newRow("one client")
        << 1 << QStringList{"cut/", "cut/a-small.txt"}
        << "Quillfold: cancelled after 1 of 3 files and 1 of 1 folders; failed: cut/b-large.bin "
           "(cancelled while copying; nothing of it was kept)";
    QTest::newRow("four clients")
        << 4 << QStringList{"cut/", "cut/a-small.txt", "cut/c-never.txt"}
        << "Quillfold: cancelled after 2 of 3 files and 1 of 1 folders; failed: cut/b-large.bin "
           "(cancelled while copying; nothing of it was kept)";
}

void TestFolderCopies::escapeMidwayOnSlowShare()
{
    QFETCH(int, clients);
    QFETCH(QStringList, kept);
    QFETCH(QString, summary);
    writeParallelTransfers(geometryFilePath(homeFolder()), clients);
    // The small files are done long before the large one, which takes seconds at the slow
    // share's pace; Escape comes while the large one is under way.
    QVERIFY(m_server.makeSlowFile("cut/a-small.txt", "small and whole\n"));
    QVERIFY(m_server.makeSlowFile("cut/b-large.bin", QByteArray(1024 * 1024, 'L')));
    QVERIFY(m_server.makeSlowFile("cut/c-never.txt", "never\n"));
    m_form->serverAddress = m_server.slowUrl();
    const QString target = m_home.path() + "/slowdown" + QString::number(clients);
    QVERIFY(QDir().mkpath(target));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectRemote(*m_form, {"/cut"}));
    QVERIFY(selectLocal(target));
    m_form->downloadSelection();
    // The bar turns determinate and the status line shows the figures while it runs.
    const QString done = QStringLiteral("%1 of 3 files").arg(kept.size() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_form->runPanel()->statusText().startsWith(done) &&
                                 !m_form->runPanel()->statusText().startsWith(done + ", 16 B") &&
                                 !m_form->runPanel()->statusText().startsWith(done + ", 22 B"),
                             20000);
    QCOMPARE(m_form->runPanel()->barMaximum(), 1000);
    QVERIFY(m_form->runPanel()->barValue() > 0);
    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == m_form ? focus : m_form, Qt::Key_Escape);
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(readFile(target + "/cut/a-small.txt"), QByteArray("small and whole\n"));
    // No part file is left: what was cancelled is gone.
    QCOMPARE(treeOf(target), kept);
    QCOMPARE(summaryOf(*m_form), summary);
    QCOMPARE(m_form->runPanel()->barMaximum(), 100); // back to the idle bar
}

// nginx's dav-ext, as it comes, leaves every name beginning with "." out of its listings,
// yet stores and serves such names. Every server must see the same question: the files of
// the copy that are there already, those its listing left out included, and the answer
// holds for exactly those.
void TestFolderCopies::uploadAsksAboutNamesListingsLeaveOut_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::newRow("skip existing") << Answer::SkipExisting;
    QTest::newRow("overwrite") << Answer::Overwrite;
}

void TestFolderCopies::uploadAsksAboutNamesListingsLeaveOut()
{
    QFETCH(Answer, answer);
    const QString name = QStringLiteral("dotcheck-") +
                         QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QStringList there{"visible.txt", ".dotfile", ".hidden/f"};
    const QString source = m_home.path() + "/dots/" + name;
    for (const QString &file : there) {
        QVERIFY(writeFile(source + "/" + file, "new"));
        QVERIFY(m_server.makeFile(name + "/" + file, "old"));
    }
    QVERIFY(writeFile(source + "/.fresh", "fresh"));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectLocal(source));
    m_prompter->overwriteAnswers.enqueue(answer);
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form));

    QCOMPARE(m_prompter->shown.size(), 1);
    QStringList lines = m_prompter->shown.first().split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("3 files exist already. Overwrite them?"));
    QStringList named = lines.mid(2, 3);
    named.sort();
    QCOMPARE(named, QStringList({name + "/.dotfile", name + "/.hidden/f", name + "/visible.txt"}));
    const QByteArray expected = answer == Answer::Overwrite ? "new" : "old";
    for (const QString &file : there)
        QCOMPARE(m_server.readFile(name + "/" + file), expected);
    QCOMPARE(m_server.readFile(name + "/.fresh"), QByteArray("fresh"));
    QVERIFY2(summary().startsWith(answer == Answer::Overwrite ? "Quillfold: 4 of 4 files"
                                                              : "Quillfold: 1 of 1 files"),
             qPrintable(summary()));
}

// A file dropped alone whose name the list may lack is asked about as a folder's would be.
void TestFolderCopies::hiddenFileAloneIsAskedAbout()
{
    const QString path = m_home.path() + "/alone/.alone-dot";
    QVERIFY(writeFile(path, "new"));
    QVERIFY(m_server.makeFile(".alone-dot", "old"));
    QVERIFY(openRemote(*m_form, "."));
    m_prompter->overwriteAnswers.enqueue(Answer::SkipExisting);
    m_form->uploadNodes({{path, ".alone-dot"}});
    QVERIFY(waitIdle(*m_form));
    // The share's file was put after the local one was written: its date, from the listing
    // or from the server's answer about the one name, is no older.
    QCOMPARE(m_prompter->shown, QStringList{"1 file exists already. Overwrite it?\n"
                                            "On the share in its top folder:\n.alone-dot\n"
                                            "The existing file is not older on the share."});
    QCOMPARE(m_server.readFile(".alone-dot"), QByteArray("old"));
}

// A folder the plan did not find and that is on the server by the time the copy makes it
// (someone made it meanwhile; a listing that leaves its name out does the same): the server
// answers its mkcol "405", and nothing the plan put below it is written, since nobody was
// asked about what it holds. The answer to the question holds for what it named.
void TestFolderCopies::folderMadeSinceThePlanIsLeftAlone_data()
{
    QTest::addColumn<int>("clients");
    QTest::newRow("one client") << 1;
    QTest::newRow("four clients") << 4;
}

void TestFolderCopies::folderMadeSinceThePlanIsLeftAlone()
{
    QFETCH(int, clients);
    writeParallelTransfers(geometryFilePath(homeFolder()), clients);
    const QString name = QStringLiteral("meanwhile%1").arg(clients);
    const QString source = m_home.path() + "/meanwhile/" + name;
    QVERIFY(writeFile(source + "/asked.txt", "new"));
    QVERIFY(writeFile(source + "/fresh.txt", "fresh"));
    QVERIFY(writeFile(source + "/sub/f", "mine"));
    QVERIFY(writeFile(source + "/sub/deeper/g", "mine"));
    QVERIFY(m_server.makeFile(name + "/asked.txt", "old"));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectLocal(source));
    m_prompter->overwriteAnswers.enqueue(Answer::Overwrite);
    // The plan is made by the time it asks: the folder comes after it.
    bool made = false;
    m_prompter->onQuestion = [&] { made = m_server.makeFile(name + "/sub/f", "theirs"); };
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form));

    QVERIFY(made);
    QCOMPARE(m_prompter->shown.size(), 1);
    QCOMPARE(m_prompter->shown.first().split('\n').mid(2, 1), QStringList{name + "/asked.txt"});
    QCOMPARE(m_server.readFile(name + "/asked.txt"), QByteArray("new"));
    QCOMPARE(m_server.readFile(name + "/fresh.txt"), QByteArray("fresh"));
    QCOMPARE(m_server.readFile(name + "/sub/f"), QByteArray("theirs"));
    QVERIFY(!m_server.exists(name + "/sub/deeper"));
    const QString text = summary();
    QVERIFY2(text.startsWith("Quillfold: 2 of 4 files and 0 of 2 folders copied; failed: "),
             qPrintable(text));
    const QString inFound =
        QStringLiteral("(not sent: its folder %1/sub was on the server already, though "
                       "the listing did not show it)")
            .arg(name);
    for (const QString &named :
         {name + "/sub (it was on the server already, though the listing did not show it; "
                 "nothing was written into it)",
          name + "/sub/f " + inFound, name + "/sub/deeper " + inFound,
          name + "/sub/deeper/g " + inFound})
        QVERIFY2(text.contains(named), qPrintable(text));
}

// A folder of the download's target that is a link to a folder elsewhere is not written
// through: it is skipped and named, and the folder it leads to stays as it was.
void TestFolderCopies::downloadWritesNothingThroughLinkToFolder()
{
    QVERIFY(m_server.makeFile("linkp/one.txt", "one"));
    QVERIFY(m_server.makeFile("linkp/sub/two.txt", "two"));
    QTemporaryDir outside; // outside the home
    const QString target = m_home.path() + "/gotlink";
    QVERIFY(QDir().mkpath(target));
    QVERIFY(QFile::link(outside.path(), target + "/linkp"));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectRemote(*m_form, {"/linkp"}));
    QVERIFY(selectLocal(target));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(treeOf(outside.path()), QStringList());
    QVERIFY(m_prompter->shown.isEmpty());
    QVERIFY2(summary().endsWith("skipped: linkp (symbolic link to a folder, not followed)"),
             qPrintable(summary()));
}

// A file of the part file form that this program did not make, brought from a share or
// the person's own, stays when a download goes into its folder: pid 1 runs, but it is not
// this program.
void TestFolderCopies::downloadKeepsPartFileFormOfOthers()
{
    QVERIFY(m_server.makeFile("partform/new.txt", "new"));
    const QString target = m_home.path() + "/partform";
    const QString foreign = target + "/partform/.quillfold-1-deadbeef.part";
    QVERIFY(writeFile(foreign, "a file of the share's"));
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectRemote(*m_form, {"/partform"}));
    QVERIFY(selectLocal(target));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(readFile(target + "/partform/new.txt"), QByteArray("new"));
    QCOMPARE(readFile(foreign), QByteArray("a file of the share's"));
}

QTEST_MAIN(TestFolderCopies)
#include "tst_foldercopies.moc"
