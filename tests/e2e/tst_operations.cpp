// The remote operations and the upload through the main window, against the real client
// and a private WebDAV share: what reaches the server, what comes back, and the questions.

#include "davserver.h"
#include "listingfixture.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "prompter.h"
#include "rawtext.h"
#include "remotelistmodel.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <utility>

using namespace qf;
using namespace qf::test;

using Answer = Prompter::OverwriteAnswer;

namespace {
// Answers like ScriptedPrompter; `meanwhile` runs while a question or an input is open,
// as a listing run that ends behind a modal dialog would.
class TestPrompter : public ScriptedPrompter
{
public:
    // Holds at most one action: the first dialog that comes up uses it and leaves the member
    // empty. A test that wants a change behind two dialogs must set it again before the second.
    std::function<void()> meanwhile;

    bool askDelete(QWidget *parent, const QString &text) override
    {
        // The action runs before the scripted reply is returned, so the caller has already built
        // its question and gets the answer only after the window's state has changed under it.
        runMeanwhile();
        return ScriptedPrompter::askDelete(parent, text);
    }
    std::optional<QString> askText(QWidget *parent, const QString &title, const QString &prompt,
                                   const QString &text) override
    {
        runMeanwhile();
        return ScriptedPrompter::askText(parent, title, prompt, text);
    }

private:
    void runMeanwhile()
    {
        // The exchange empties the member before the call is made. If the action itself led to
        // another dialog, it would not be entered a second time, and a new action set from inside
        // it would survive.
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
    }
};

// Selects exactly these local paths; the first becomes the current node.
bool selectLocal(MainWindow &form, const QStringList &paths)
{
    // All paths are looked up before the selection is touched, so an unknown path returns false
    // and leaves the old selection as it was. The list must hold at least one path, because
    // first() is not allowed on an empty list.
    QList<QModelIndex> nodes;
    for (const QString &path : paths) {
        const QModelIndex node = localNode(form, path);
        if (!node.isValid())
            return false;
        nodes << node;
    }
    form.localPane()->selectAlone(nodes.first());
    // Starts at 1 because selectAlone() has already taken node 0 and dropped whatever was selected
    // before.
    for (qsizetype i = 1; i < nodes.size(); ++i)
        form.localPane()->addToSelection(nodes.at(i));
    return true;
}

using Inputs = QList<std::optional<QString>>;

// Takes its argument by value, so the caller's list keeps its order. Tests apply it to both sides
// of a comparison when only the set of names matters.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Lets QTest carry this type in a data column and QFETCH read it back. The macro specializes a Qt
// template, so it stands outside the anonymous namespace and ahead of the first use in
// addColumn().
Q_DECLARE_METATYPE(Inputs)

class TestOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void uploadAwkwardNamesAndDownloadThemBack();
    void deleteTwoFilesAndAFolder_data();
    void deleteTwoFilesAndAFolder();
    void newFolderWithInnerBlanks_data();
    void newFolderWithInnerBlanks();
    void rename_data();
    void rename();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void downloadOfFolderBesideLocalFileOfItsName();
    void patternNamesAreNotSent();
    void choicesHoldWhileDialogIsOpen();
    void uploadWaitsForListingOfNewFolder();
    void rootNodeUploadsNothing();
    void remoteSelectionFollowsWhatWasDone_data();
    void remoteSelectionFollowsWhatWasDone();
    void downloadKeepsTheLocalFolderChosen();

private:
    // Expects a path without a leading slash, since it puts one in itself: "back" becomes the home
    // path followed by "/back".
    QString local(const QString &relative) const { return m_home.path() + '/' + relative; }

    TestHome m_home;
    DavServer m_server;
    TestPrompter m_prompter;
    // Declared after the prompter whose address it is given. Members are destroyed in reverse
    // order, so the window goes first even if cleanup() did not get as far as dropping it.
    std::unique_ptr<MainWindow> m_form;
    // Numbers the folders of data-driven tests. Home and share live through the whole run, so
    // without it the second row would find what the first left behind. The two delete rows use
    // del1 and del2, and the next test goes on with mk3.
    int m_serial = 0;
};

// Runs once before the tests; if a check fails here, QTest runs none of them. The home is
// activated before anything is written to it, and the login entry comes last because it takes its
// address and credentials from the started server.
void TestOperations::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
}

void TestOperations::init()
{
    // Drops answers, inputs and shown texts that an earlier test left unused, since a leftover
    // answer would be given to the wrong question. The object is assigned in place, so its address
    // does not change.
    m_prompter = TestPrompter();
    m_form.reset();
}

void TestOperations::cleanup()
{
    // QTest calls this after a failed test too, when a run may still be under way, so the window
    // is kept until its work has ended. Should the wait fail, the macro returns at once and the
    // next init() drops the window.
    if (m_form)
        QVERIFY(waitIdle(*m_form));
    m_form.reset();
}

// Names the client's tokenizer treats specially travel up and back whole, into and out
// of a folder below the top level.
void TestOperations::uploadAwkwardNamesAndDownloadThemBack()
{
    const QStringList names{QStringLiteral("with blank.txt"), QStringLiteral("it's"),
                            QStringLiteral("back\\slash"),    QStringLiteral("$HOME"),
                            QStringLiteral("#hash"),          QStringLiteral("ünïcödé")};
    QStringList paths;
    for (int i = 0; i < names.size(); ++i) {
        paths << local("awkward/" + names.at(i));
        // The length is given because the text holds a NUL byte at which a plain C string would
        // end: 7 letters, NUL, 0xff and a blank make 10 bytes. The number added at the end makes
        // each file different, so contents that changed places would be noticed.
        QVERIFY(writeFile(paths.last(), QByteArray("content\0\xff ", 10) + QByteArray::number(i)));
    }
    QVERIFY(QDir().mkpath(local("back")));
    QVERIFY(m_server.makeFolder("into/sub folder"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./into/sub folder"));
    QVERIFY(selectLocal(form, paths));
    form.uploadSelection();
    // Checked before waiting, while the flag still describes the run just started. An upload
    // changes nothing on this computer, so the local tree need not be read again; the download
    // below expects the opposite.
    QVERIFY(!form.refreshLocalAfterCommand);
    QVERIFY(waitIdle(form));
    QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join('\n')));
    QCOMPARE(sorted(m_server.list("into/sub folder")), sorted(names));
    // The listing that follows the run shows them.
    QCOMPARE(sorted(form.remotePane()->entryNames()), sorted(names));

    // The selected local folder is the download's target. It is a different folder from the one
    // uploaded from, so the comparison at the end cannot be met by the original files.
    QVERIFY(selectLocal(form, {local("back")}));
    form.remotePane()->selectAll();
    form.downloadSelection();
    QVERIFY(form.refreshLocalAfterCommand);
    QVERIFY(waitIdle(form));
    QVERIFY(m_prompter.shown.isEmpty());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(readFile(local("back/" + names.at(i))), readFile(paths.at(i)));
}

void TestOperations::deleteTwoFilesAndAFolder_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("yes") << true << QStringList{"keep.txt"};
    QTest::newRow("no") << false << QStringList{"a.txt", "b.txt", "keep.txt", "photos"};
}

void TestOperations::deleteTwoFilesAndAFolder()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, left);
    const QString folder = QStringLiteral("del%1").arg(++m_serial);
    QVERIFY(m_server.makeFile(folder + "/a.txt", "a"));
    QVERIFY(m_server.makeFile(folder + "/b.txt", "b"));
    QVERIFY(m_server.makeFile(folder + "/keep.txt", "k"));
    QVERIFY(m_server.makeFile(folder + "/photos/p.jpg", "p"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + folder));
    // In the remote list a folder's name starts with "/", as in "/photos". The server helper's
    // list() gives the same folder as plain "photos", which is why expected values differ between
    // the two.
    QVERIFY(selectRemote(form, {"a.txt", "b.txt", "/photos"}));
    // The reply has to be queued before the action: the dialog is answered inside
    // deleteSelection(), with no chance to step in later.
    m_prompter.answers << answer;
    form.deleteSelection();
    // The question names what goes, folders with everything in them, in list order.
    QCOMPARE(m_prompter.shown, QStringList{"Delete selected objects?\n"
                                           "3 items, including 1 folder with everything in it:\n"
                                           "photos (folder, with everything in it)\na.txt\nb.txt"});
    // Must come before waitIdle(), after which no run would be live in either case. With "no" it
    // proves that nothing was started at all, not merely that nothing was deleted.
    QCOMPARE(form.runHub()->liveRuns() > 0, answer);
    QVERIFY(waitIdle(form));
    QCOMPARE(m_server.list(folder), left);
    if (answer) {
        QCOMPARE(form.remotePane()->entryNames(), QStringList{"keep.txt"});
        // One run, in reverse list order (the client lists folders first); the client
        // echoes each line it reads.
        const QString log = form.runPanel()->logText();
        // The list order is photos, a.txt, b.txt, so the commands are expected as b.txt, a.txt,
        // photos. indexOf() gives -1 for a missing line; checking b >= 0 is enough, because the
        // other two must be larger still.
        const qsizetype b = log.indexOf("delete './" + folder + "/b.txt'\n");
        const qsizetype a = log.indexOf("delete './" + folder + "/a.txt'\n");
        const qsizetype photos = log.indexOf("rmcol './" + folder + "/photos/'\n");
        QVERIFY2(b >= 0 && b < a && a < photos, qPrintable(log));
    }
}

void TestOperations::newFolderWithInnerBlanks_data()
{
    QTest::addColumn<Inputs>("inputs");
    QTest::addColumn<int>("dialogs");
    QTest::addColumn<QString>("created");
    // Only the outer blanks and the tab go: "  my new folder \t" becomes "my new folder".
    QTest::newRow("trimmed, inner blanks kept")
        << Inputs{QString("  my new folder \t")} << 1 << "my new folder";
    // An empty string is an answer, unlike std::nullopt, which stands for a cancelled dialog. Two
    // empty answers each bring the question back and the third is taken, which makes 3 dialogs.
    QTest::newRow("empty answer asks again")
        << Inputs{QString(), QString(), QString("again")} << 3 << "again";
    // The empty name in the last column tells the test to expect that nothing was created.
    QTest::newRow("cancel") << Inputs{std::nullopt} << 1 << QString();
}

void TestOperations::newFolderWithInnerBlanks()
{
    QFETCH(Inputs, inputs);
    QFETCH(int, dialogs);
    QFETCH(QString, created);
    const QString folder = QStringLiteral("mk%1").arg(++m_serial);
    QVERIFY(m_server.makeFolder(folder));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + folder));
    for (const auto &input : inputs)
        m_prompter.inputs << input;
    form.newRemoteFolder();
    QCOMPARE(m_prompter.shown.size(), dialogs);
    // Each dialog must be the same name question with an empty field after the last bar. A message
    // shown between two of them would fail here as well.
    for (const QString &shown : m_prompter.shown)
        QCOMPARE(shown, QStringLiteral("Create a new directory|Directory name:|"));
    QVERIFY(waitIdle(form));
    if (created.isEmpty()) {
        QVERIFY(m_server.list(folder).isEmpty());
        // The run panel's log stays empty although the folder was opened before, so any text in it
        // would mean that a command had been sent.
        QVERIFY(form.runPanel()->logText().isEmpty());
    } else {
        QCOMPARE(m_server.list(folder), QStringList{created});
        // The server's list gives bare names and cannot tell a folder from a file, so the kind is
        // looked up in the share's directory on disk.
        QVERIFY(QFileInfo(m_server.shareDir() + '/' + folder + '/' + created).isDir());
        QCOMPARE(form.remotePane()->entryNames(), QStringList{"/" + created});
    }
}

void TestOperations::rename_data()
{
    // The entry is written as the remote list has it, with "/" before a folder. The dialog must
    // offer the name without that slash, hence a column of its own.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("renamed");
    QTest::addColumn<QStringList>("after");
    // The folder holds old.txt, taken.txt, /photos (with p.jpg) and /taken.
    QTest::newRow("file") << "old.txt"
                          << "old.txt"
                          << "new name.txt" << true
                          << QStringList{"new name.txt", "photos", "taken", "taken.txt"};
    QTest::newRow("folder") << "/photos"
                            << "photos"
                            << "my pictures" << true
                            << QStringList{"my pictures", "old.txt", "taken", "taken.txt"};
    // In the refused rows the last column repeats the folder's starting content, because nothing
    // may have moved.
    QTest::newRow("file onto an existing file")
        << "old.txt"
        << "old.txt"
        << "taken.txt" << false << QStringList{"old.txt", "photos", "taken", "taken.txt"};
    QTest::newRow("folder onto an existing folder")
        << "/photos"
        << "photos"
        << "taken" << false << QStringList{"old.txt", "photos", "taken", "taken.txt"};
    // The client would move the file into the folder.
    QTest::newRow("file onto an existing folder")
        << "old.txt"
        << "old.txt"
        << "taken" << false << QStringList{"old.txt", "photos", "taken", "taken.txt"};
}

void TestOperations::rename()
{
    QFETCH(QString, entry);
    QFETCH(QString, offered);
    QFETCH(QString, name);
    QFETCH(bool, renamed);
    QFETCH(QStringList, after);
    const QString folder = QStringLiteral("ren%1").arg(++m_serial);
    QVERIFY(m_server.makeFile(folder + "/old.txt", "old"));
    QVERIFY(m_server.makeFile(folder + "/taken.txt", "taken"));
    QVERIFY(m_server.makeFile(folder + "/photos/p.jpg", "p"));
    QVERIFY(m_server.makeFile(folder + "/taken/keep.txt", "keep"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + folder));
    QVERIFY(selectRemote(form, {entry}));
    m_prompter.inputs << name;
    form.renameRemoteEntry();
    // The first text is the name question with the old name filled in. A refused name adds a
    // message as the second text, so the count tells the two outcomes apart.
    QCOMPARE(m_prompter.shown.first(), "Rename an object|Enter the name:|" + offered);
    // A name the list already holds is refused before anything is sent.
    QCOMPARE(m_prompter.shown.size(), renamed ? 1 : 2);
    if (!renamed)
        QVERIFY2(m_prompter.shown.last().contains("already in this folder"),
                 qPrintable(m_prompter.shown.last()));
    QCOMPARE(form.runHub()->liveRuns() > 0, renamed);
    QVERIFY(waitIdle(form));
    QCOMPARE(m_server.list(folder), after);
    const QString log = form.runPanel()->logText();
    // WebDAV servers answer 412 when a move that must not overwrite meets an existing target. Its
    // absence shows that the collision was caught in the window and not left to the server.
    QVERIFY2(!log.contains("412 Precondition Failed"), qPrintable(log));
    // The name under which the old content must now be found. In the "folder" row that is "my
    // pictures", checked through its p.jpg; in a refused row it is still the old name.
    const QString moved = renamed ? name : offered;
    if (entry.startsWith('/'))
        QCOMPARE(m_server.readFile(folder + '/' + moved + "/p.jpg"), QByteArray("p"));
    else
        QCOMPARE(m_server.readFile(folder + '/' + moved), QByteArray("old"));
    QCOMPARE(m_server.readFile(folder + "/taken.txt"), QByteArray("taken"));
    // Had old.txt been moved into the folder, it would be listed here beside keep.txt.
    QCOMPARE(m_server.list(folder + "/taken"), QStringList{"keep.txt"});
}

void TestOperations::overwriteQuestion_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<Answer>("answer");
    // Builds six rows, each of the three answers once for upload and once for download.
    for (const bool upload : {true, false}) {
        const char *way = upload ? "upload" : "download";
        QTest::addRow("%s, Cancel", way) << upload << Answer::Cancel;
        QTest::addRow("%s, Overwrite", way) << upload << Answer::Overwrite;
        QTest::addRow("%s, Skip existing", way) << upload << Answer::SkipExisting;
    }
}

// Of two selected files one is there already: Overwrite copies both, Skip existing only
// the other (the existing file keeps its bytes), Cancel neither.
void TestOperations::overwriteQuestion()
{
    QFETCH(bool, upload);
    QFETCH(Answer, answer);
    const QString tag = QString::number(++m_serial);
    const QString folder = "ow" + tag;
    const QString localFolder = local("ow" + tag);
    // The lengths of these contents count: "remote" is 6 bytes and "local" is 5, and the question
    // checked below quotes both sizes. Changing a text means changing the expected lines too.
    QVERIFY(m_server.makeFile(folder + "/same.txt", "remote"));
    QVERIFY(m_server.makeFile(folder + "/other.txt", "other"));
    QVERIFY(writeFile(localFolder + "/same.txt", "local"));
    QVERIFY(writeFile(localFolder + "/fresh.txt", "fresh"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + folder));
    m_prompter.overwriteAnswers << answer;
    if (upload) {
        // An upload goes to the open remote folder, so only local files are selected. For a
        // download the local folder is selected as the target and the files are chosen in the
        // remote list.
        QVERIFY(selectLocal(form, {localFolder + "/fresh.txt", localFolder + "/same.txt"}));
        form.uploadSelection();
    } else {
        QVERIFY(selectLocal(form, {localFolder}));
        QVERIFY(selectRemote(form, {"other.txt", "same.txt"}));
        form.downloadSelection();
    }
    QCOMPARE(m_prompter.shown.size(), 1);
    const QStringList lines = m_prompter.shown.first().split('\n');
    // value() gives an empty string for a missing line where at() would stop the program, so a
    // question that is too short is reported as an ordinary failed comparison.
    QCOMPARE(lines.value(0), QStringLiteral("Overwrite existing objects?"));
    QCOMPARE(lines.value(1),
             upload ? "1 file on the share in ./" + folder + " would be replaced:"
                    : "1 file on this computer in " + localFolder + " would be replaced:");
    QVERIFY2(lines.value(2).startsWith("same.txt (on the share: 6 B, "),
             qPrintable(lines.value(2)));
    QVERIFY2(lines.value(2).contains("; on this computer: 5 B, "), qPrintable(lines.value(2)));
    // Last, how the one file's dates compare (both were written within moments).
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.value(3).startsWith("The existing file is "), qPrintable(lines.value(3)));
    // Cancel: not even the names without a collision go.
    const bool runs = answer != Answer::Cancel;
    QCOMPARE(form.runHub()->liveRuns() > 0, runs);
    // The command script is filled exactly when a run starts, so after Cancel it has to be empty.
    // Both checks come before waitIdle(), while the run is still live.
    QCOMPARE(form.commandScript.isEmpty(), !runs);
    QVERIFY(waitIdle(form));
    const bool replaced = answer == Answer::Overwrite;
    if (upload) {
        // After an upload the share holds "local" only if Overwrite was chosen; with Skip existing
        // and Cancel it still holds "remote". The download branch checks the mirror image.
        QCOMPARE(m_server.readFile(folder + "/same.txt"),
                 QByteArray(replaced ? "local" : "remote"));
        // The file without a collision tells Skip existing from Cancel: it is copied in the first
        // case and missing in the second.
        QCOMPARE(m_server.exists(folder + "/fresh.txt"), runs);
    } else {
        QCOMPARE(readFile(localFolder + "/same.txt"), QByteArray(replaced ? "remote" : "local"));
        QCOMPARE(QFileInfo::exists(localFolder + "/other.txt"), runs);
    }
}

void TestOperations::downloadOfFolderBesideLocalFileOfItsName()
{
    QVERIFY(m_server.makeFile("mixed/f.txt", "file"));
    QVERIFY(m_server.makeFile("mixed/sub/inner.txt", "inner"));
    QVERIFY(QDir().mkpath(local("dlmix/target")));
    QVERIFY(writeFile(local("dlmix/target/sub"), "a local file named like the remote folder"));
    QVERIFY(writeFile(local("dlmix/target/anchor.txt"), "x"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./mixed"));
    // A file node selected: the download goes into the folder that holds it. The local
    // file "sub" stands where the remote folder /sub would go: the folder is skipped and
    // the file stays, while the plain file selected with it is copied without a question.
    QVERIFY(selectLocal(form, {local("dlmix/target/anchor.txt")}));
    QVERIFY(selectRemote(form, {"/sub", "f.txt"}));
    form.downloadSelection();
    QVERIFY(waitIdle(form));
    // The skipped folder raises no dialog; it is reported in the status line instead.
    QCOMPARE(m_prompter.shown, QStringList());
    QCOMPARE(readFile(local("dlmix/target/f.txt")), QByteArray("file"));
    QCOMPARE(readFile(local("dlmix/target/sub")),
             QByteArray("a local file named like the remote folder"));
    // The totals leave out what was skipped: f.txt is the 1 of 1 files, and since "sub" was the
    // only folder chosen, the folders read 0 of 0.
    QCOMPARE(form.runPanel()->statusText(),
             QStringLiteral("Quillfold: 1 of 1 files and 0 of 0 folders copied; skipped: sub (a "
                            "file of that name is there already)"));
    // The local pane was refreshed: the new file has a node.
    QVERIFY(findNode(form, local("dlmix/target/f.txt")).isValid());
}

// The client would expand these names as patterns against the listing and could delete
// or move other entries; get is not expanded, so the download goes ahead.
void TestOperations::patternNamesAreNotSent()
{
    QVERIFY(m_server.makeFile("pat/x*y", "star"));
    // Read as a pattern, "x*y" matches "xAAy" too, so a delete or rename sent with that name could
    // hit this file.
    QVERIFY(m_server.makeFile("pat/xAAy", "victim"));
    QVERIFY(QDir().mkpath(local("patback")));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./pat"));
    QVERIFY(selectRemote(form, {"x*y", "xAAy"}));
    // No answer is queued, because a refusal is expected in place of the question. One such name
    // stops the whole delete, including xAAy, whose own name is harmless.
    form.deleteSelection();
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY2(m_prompter.shown.first().contains("\"x*y\""), qPrintable(m_prompter.shown.first()));
    // Asks for the state at this moment instead of waiting for it: a run that had been started
    // would still be live and would fail the check.
    QVERIFY(idle(form));

    m_prompter.shown.clear();
    QVERIFY(selectRemote(form, {"x*y"}));
    form.renameRemoteEntry(); // refused before the name is asked
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY(m_prompter.shown.first().contains("\"x*y\""));

    m_prompter.shown.clear();
    QVERIFY(selectRemote(form, {"xAAy"}));
    // This time the entry is plain and the typed name is the pattern, so the refusal can only
    // follow the input. That makes two texts, the question and the message.
    m_prompter.inputs << QString("x?y");
    form.renameRemoteEntry();
    QCOMPARE(m_prompter.shown.size(), 2);
    QVERIFY(m_prompter.shown.last().contains("\"x?y\""));

    m_prompter.shown.clear();
    m_prompter.inputs << QString("new*dir");
    form.newRemoteFolder();
    QCOMPARE(m_prompter.shown.size(), 2);
    QVERIFY(m_prompter.shown.last().contains("\"new*dir\""));
    QVERIFY(idle(form));
    // Both files are still there under their old names, and neither "x?y" nor "new*dir" was
    // created.
    QCOMPARE(m_server.list("pat"), (QStringList{"x*y", "xAAy"}));

    QVERIFY(selectLocal(form, {local("patback")}));
    QVERIFY(selectRemote(form, {"x*y"}));
    form.downloadSelection();
    QVERIFY(waitIdle(form));
    QCOMPARE(readFile(local("patback/x*y")), QByteArray("star"));
}

// Delete and rename act on what was chosen when the button was pressed, even when a
// listing replaces the list while the question or the input is open.
void TestOperations::choicesHoldWhileDialogIsOpen()
{
    QVERIFY(m_server.makeFile("hold/a.txt", "a"));
    QVERIFY(m_server.makeFile("hold/b.txt", "b"));
    QVERIFY(m_server.makeFile("hold/c.txt", "c"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./hold"));
    // Stands in for a listing that ends while a dialog is open. It passes the pane's own folder
    // and last listing serial, hands over the names in reverse order and then selects the first
    // row. Only the list in the window changes; the share is not touched.
    const auto replaceList = [&form] {
        form.listingFillList(form.remotePane()->currentFolder(),
                             form.remotePane()->lastListingSerial(),
                             listingOf({"c.txt", "b.txt", "a.txt"}));
        selectRemoteRows(form, {0});
    };
    QVERIFY(selectRemote(form, {"a.txt"}));
    m_prompter.meanwhile = replaceList;
    m_prompter.answers << true;
    form.deleteSelection();
    QVERIFY(waitIdle(form));
    QCOMPARE(m_server.list("hold"), (QStringList{"b.txt", "c.txt"}));

    // The real listing after the delete has replaced the made-up one, so b.txt is chosen from the
    // true content of the folder.
    QVERIFY(selectRemote(form, {"b.txt"}));
    // Set a second time because the delete question used up the first one.
    m_prompter.meanwhile = replaceList;
    m_prompter.inputs << QString("renamed.txt");
    form.renameRemoteEntry();
    QVERIFY(waitIdle(form));
    QCOMPARE(m_server.list("hold"), (QStringList{"c.txt", "renamed.txt"}));
    // The content shows which file was renamed: "b" can only have come from b.txt, the entry
    // chosen before the list was replaced.
    QCOMPARE(m_server.readFile("hold/renamed.txt"), QByteArray("b"));
}

// While the listing of a folder just entered is under way, the list cannot tell what an
// upload would overwrite there: the upload is refused with a message, not compared with
// an empty or stale list.
void TestOperations::uploadWaitsForListingOfNewFolder()
{
    QVERIFY(m_server.makeFile("first/x.txt", "x"));
    QVERIFY(m_server.makeFile("second/up.txt", "remote"));
    QVERIFY(writeFile(local("pending/up.txt"), "local"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./first"));
    QVERIFY(selectLocal(form, {local("pending/up.txt")}));
    // The upload follows at once, with no wait after the listing is started. Waiting here, as
    // openRemote() is followed elsewhere by a filled list, would take away the state this test is
    // about.
    form.setCurrentRemoteFolder("./second");
    form.listRemoteFolder();
    form.uploadSelection();
    QCOMPARE(m_prompter.shown.size(), 1);
    // The single text has to name the folder whose listing is awaited, and no command script may
    // have been built.
    QVERIFY2(m_prompter.shown.first().contains("./second"), qPrintable(m_prompter.shown.first()));
    QVERIFY(form.commandScript.isEmpty());
    QVERIFY(waitIdle(form));
    QCOMPARE(m_server.readFile("second/up.txt"), QByteArray("remote"));

    // Once the list shows the folder, the upload compares with it and asks.
    m_prompter.shown.clear();
    // The local selection is still the one made above. No overwrite answer is queued, and the
    // checks below expect that no run starts and that the share keeps its file.
    form.uploadSelection();
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY2(m_prompter.shown.first().startsWith(
                 "Overwrite existing objects?\n1 file on the share in ./second would be "
                 "replaced:\nup.txt (on the share: 6 B, "),
             qPrintable(m_prompter.shown.first()));
    QVERIFY(idle(form));
    QCOMPARE(m_server.readFile("second/up.txt"), QByteArray("remote"));
}

void TestOperations::rootNodeUploadsNothing()
{
    QVERIFY(writeFile(local("rootcase/a.txt"), "a"));
    QVERIFY(m_server.makeFolder("rootcase"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./rootcase"));
    QVERIFY(selectLocal(form, {local("rootcase/a.txt")}));
    // Adds the root to a selection that already holds a proper file. The root makes the whole
    // upload stop, so a.txt must not reach the share either.
    form.localPane()->addToSelection(form.localPane()->rootNode());
    form.uploadSelection();
    QCOMPARE(m_prompter.shown.size(), 1); // why nothing was copied
    QVERIFY(m_prompter.shown.first().contains("is your home folder or holds it"));
    QVERIFY(idle(form));
    QVERIFY(m_server.list("rootcase").isEmpty());
}

void TestOperations::remoteSelectionFollowsWhatWasDone_data()
{
    // The action picks the branch in the test below, where anything not named there is taken as a
    // delete. The last column holds the entries that must be selected in the remote list
    // afterwards.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subject"); // the entry or the local name acted on
    QTest::addColumn<QString>("typed");   // the name typed, where one is asked
    QTest::addColumn<QStringList>("selected");
    // The byte 0xe9 followed by a dot is not valid UTF-8. decodeRaw() puts such a name into a
    // QString from which encodeRaw() gets the same bytes back.
    const QString latin1 = decodeRaw("caf\xe9.txt");
    // The folder holds /aaa, /mmm, a.txt and old.txt; the first row is never chosen for
    // being the first.
    QTest::newRow("new folder") << "new folder" << QString() << "  new  " << QStringList{"/new"};
    // "mmm/inner" creates a folder one level down, which the open list cannot show. The entry to
    // select is therefore /mmm, the one that holds it.
    QTest::newRow("new folder below another")
        << "new folder" << QString() << "mmm/inner" << QStringList{"/mmm"};
    QTest::newRow("rename file") << "rename"
                                 << "a.txt"
                                 << "zz.txt" << QStringList{"zz.txt"};
    QTest::newRow("rename folder") << "rename"
                                   << "/aaa"
                                   << "zzz" << QStringList{"/zzz"};
    // The test opens the folder /mmm and goes up from there, so the folder just left is the one to
    // be selected.
    QTest::newRow("upper level") << "up"
                                 << "/mmm" << QString() << QStringList{"/mmm"};
    QTest::newRow("upload file") << "upload"
                                 << "up.txt" << QString() << QStringList{"up.txt"};
    QTest::newRow("upload folder") << "upload"
                                   << "/upf" << QString() << QStringList{"/upf"};
    // A local name that is not UTF-8 reaches the share byte for byte.
    QTest::newRow("upload name not UTF-8")
        << "upload" << latin1 << QString() << QStringList{latin1};
    // After a delete nothing may be selected, and there may be no current row either.
    QTest::newRow("delete") << "delete"
                            << "old.txt" << QString() << QStringList{};
}

void TestOperations::remoteSelectionFollowsWhatWasDone()
{
    QFETCH(QString, action);
    QFETCH(QString, subject);
    QFETCH(QString, typed);
    QFETCH(QStringList, selected);
    if (action == QLatin1String("upload")) {
        // A server that cannot store such a name says why, and the row is skipped with that
        // reason; an empty text means that it can.
        const QString why = m_server.limitation(DavServer::Feature::StoreName, subject);
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
    }
    const QString folder = QStringLiteral("sel%1").arg(++m_serial);
    QVERIFY(m_server.makeFile(folder + "/aaa/in.txt", "i"));
    QVERIFY(m_server.makeFile(folder + "/mmm/in.txt", "i"));
    QVERIFY(m_server.makeFile(folder + "/a.txt", "a"));
    QVERIFY(m_server.makeFile(folder + "/old.txt", "o"));
    const QString localFolder = local(folder);
    QVERIFY(QDir().mkpath(localFolder));
    // A leading slash marks a folder to upload. It belongs to the list's notation only and is cut
    // off before the name is used on disk.
    const bool localFolderUpload = subject.startsWith('/');
    const QString localName = localFolderUpload ? subject.mid(1) : subject;
    if (action == QLatin1String("upload") && localFolderUpload) {
        QVERIFY(writeFile(localFolder + '/' + localName + "/f.txt", "f"));
    } else if (action == QLatin1String("upload")) {
        // Opened with the system call so that exactly the bytes from encodeRaw() become the file
        // name, without passing through Qt's own file name encoding.
        const int fd = ::open(encodeRaw(localFolder + '/' + localName).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0 && ::write(fd, "u", 1) == 1);
        ::close(fd);
    }

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    // For "up" the subject already starts with a slash, so "./sel1" and "/mmm" would join to
    // "./sel1/mmm". The other actions start in the folder itself.
    QVERIFY(openRemote(form, "./" + folder + (action == QLatin1String("up") ? subject : "")));
    if (!typed.isEmpty())
        m_prompter.inputs << typed;
    if (action == QLatin1String("new folder")) {
        form.newRemoteFolder();
    } else if (action == QLatin1String("rename")) {
        QVERIFY(selectRemote(form, {subject}));
        form.renameRemoteEntry();
    } else if (action == QLatin1String("up")) {
        form.goUpperLevel();
    } else if (action == QLatin1String("upload")) {
        QVERIFY(selectLocal(form, {localFolder + '/' + localName}));
        form.uploadSelection();
    } else {
        QVERIFY(selectRemote(form, {subject}));
        m_prompter.answers << true;
        form.deleteSelection();
    }
    QVERIFY(waitIdle(form));
    QVERIFY2(!form.runPanel()->logText().contains("failed"),
             qPrintable(form.runPanel()->logText()));
    QCOMPARE(form.remotePane()->currentFolder(), "./" + folder);
    // The folder name alone could be right while the list still shows the folder left before; this
    // asks that the two belong together.
    QVERIFY(form.remotePane()->showsCurrentFolder());
    const QStringList names = form.remotePane()->entryNames();
    QStringList shown;
    for (int row : form.remotePane()->selectedRows())
        shown << names.value(row);
    QCOMPARE(shown, selected);
    const int current = form.remotePane()->currentRow();
    // The current row must be the first selected entry. With nothing selected both sides are
    // empty, which holds only if there is no current row.
    QCOMPARE(current >= 0 ? names.value(current) : QString(), selected.value(0));
    // What is selected is there on the share, by the name's bytes.
    for (const QString &entry : selected) {
        // A copy is made because the slash is cut off for the path, while the failure text still
        // shows the entry as listed.
        QString relative = entry;
        if (relative.startsWith('/'))
            relative.remove(0, 1);
        struct stat info = {};
        QVERIFY2(::stat(encodeRaw(m_server.shareDir() + '/' + folder + '/' + relative).constData(),
                        &info) == 0,
                 qPrintable(displayText(entry)));
    }
}

// A download into a local folder below one that is open: the tree is read anew, and the
// folder stays the current node, so that the next download goes there too.
void TestOperations::downloadKeepsTheLocalFolderChosen()
{
    QVERIFY(writeFile(local("Documents/d1.txt"), "1"));
    QVERIFY(writeFile(local("Documents/d2.txt"), "2"));
    QVERIFY(QDir().mkpath(local("Pictures")));
    QVERIFY(m_server.makeFile(QStringLiteral("dl/Ünïcödé folder/x.txt"), "x"));
    QVERIFY(m_server.makeFile("dl/y.txt", "y"));

    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./dl"));
    // Leaves one folder expanded, so that reading the tree anew has an open state to deal with
    // besides the current node.
    form.localPane()->openPath(local("Documents/"));
    QVERIFY(form.localPane()->isExpanded(findNode(form, local("Documents"))));
    QVERIFY(selectLocalNode(form, local("Pictures")));
    QVERIFY(selectRemote(form, {QStringLiteral("/Ünïcödé folder")}));
    form.downloadSelection();
    QVERIFY(waitIdle(form));
    QCOMPARE(readFile(local(QStringLiteral("Pictures/Ünïcödé folder/x.txt"))), QByteArray("x"));
    // The refresh after the first download must not have moved the current node, because the
    // second download takes its target from it without a new local selection.
    QCOMPARE(form.localPane()->nodePath(form.localPane()->currentNode()), local("Pictures"));

    QVERIFY(selectRemote(form, {"y.txt"}));
    form.downloadSelection();
    QVERIFY(waitIdle(form));
    QCOMPARE(readFile(local("Pictures/y.txt")), QByteArray("y"));
    // If the choice had fallen back to the home folder, y.txt would have landed here.
    QVERIFY(!QFileInfo::exists(local("y.txt")));
    QCOMPARE(form.localPane()->nodePath(form.localPane()->currentNode()), local("Pictures"));
}

// Supplies main() with the application object that the widgets need. The include after it is
// required because a class with Q_OBJECT is defined in a .cpp file, so its generated code has to
// be compiled along with it.
QTEST_MAIN(TestOperations)
#include "tst_operations.moc"
