// The handlers of the local pane: the local refresh with its fallback, the update button
// and the creation of a local folder, on a temporary home folder.

#include "clientenvironment.h"
#include "droppedfiles.h"
#include "error.h"
#include "localpane.h"
#include "mainwindow.h"
#include "rawtext.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptbuilders.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "toolbarpanel.h"
#include "windowdriver.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QScrollBar>
#include <QTest>

#include <QMimeData>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

namespace {

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

// Removes a folder and all it holds by their bytes, which Qt's own removal would not
// find again for names that are not UTF-8.
void removeRawTree(const QByteArray &path)
{
    ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

} // namespace

class TestLocalPane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void refreshKeepsCurrentNodeOrFallsBack_data();
    void refreshKeepsCurrentNodeOrFallsBack();
    void failingFallbackReachesCaller();
    void updateButton_data();
    void updateButton();
    void createFolder_data();
    void createFolder();
    void namesThatAreNotUtf8KeepTheirBytes_data();
    void namesThatAreNotUtf8KeepTheirBytes();

private:
    QModelIndex node(const QString &relativePath) const; // "" = the root
    QString relative(const QModelIndex &index) const;    // "-" for no node
    QStringList selectedNodes() const;
    QStringList expandedNodes() const;
    void makeFile(const QString &relativePath);
    void open(const QStringList &paths);

    TestHome m_home;
    QString m_root;
    MainWindow *m_form = nullptr; // the one of the running test
};

void TestLocalPane::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate(); // before the home folder is first asked for
    m_root = m_home.path();
    setClientProgram(QStringLiteral("/nonexistent/cadaver")); // listings end at once, empty
}

void TestLocalPane::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

// home/
//   Docs/  Sub/ deep.txt  a.txt  b.txt
//   Music/ song.ogg
//   lnk -> Docs
//   z.txt
void TestLocalPane::init()
{
    QDir home(m_root);
    for (const QString &name : home.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString path = home.filePath(name);
        if (QFileInfo(path).isSymLink() || !QFileInfo(path).isDir())
            QVERIFY(QFile::remove(path));
        else
            QVERIFY(QDir(path).removeRecursively());
    }
    for (const char *folder : {"Docs", "Docs/Sub", "Music"})
        QVERIFY(home.mkdir(QString::fromLatin1(folder)));
    for (const char *file :
         {"Docs/Sub/deep.txt", "Docs/a.txt", "Docs/b.txt", "Music/song.ogg", "z.txt"})
        makeFile(QString::fromLatin1(file));
    QVERIFY(
        QFile::link(home.filePath(QStringLiteral("Docs")), home.filePath(QStringLiteral("lnk"))));
}

void TestLocalPane::makeFile(const QString &relativePath)
{
    QFile file(m_root + QLatin1Char('/') + relativePath);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
}

QModelIndex TestLocalPane::node(const QString &relativePath) const
{
    const QString wanted = m_root + relativePath;
    for (const QModelIndex &index : m_form->localPane()->nodes()) {
        if (m_form->localPane()->nodePath(index) == wanted)
            return index;
    }
    return {};
}

QString TestLocalPane::relative(const QModelIndex &index) const
{
    return index.isValid() ? m_form->localPane()->nodePath(index).mid(m_root.size())
                           : QStringLiteral("-");
}

QStringList TestLocalPane::selectedNodes() const
{
    QStringList result;
    for (const QModelIndex &index : m_form->localPane()->nodes()) {
        if (m_form->localPane()->isSelected(index))
            result << relative(index);
    }
    return result;
}

QStringList TestLocalPane::expandedNodes() const
{
    QStringList result;
    for (const QModelIndex &index : m_form->localPane()->nodes()) {
        if (m_form->localPane()->isExpanded(index))
            result << relative(index);
    }
    return result;
}

void TestLocalPane::open(const QStringList &paths)
{
    for (const QString &path : paths)
        m_form->localPane()->openPath(m_root + path);
}

void TestLocalPane::refreshKeepsCurrentNodeOrFallsBack_data()
{
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("current"); // "-" for none
    QTest::addColumn<QString>("change");  // made on disk before the refresh
    QTest::addColumn<QString>("currentAfter");
    QTest::addColumn<QStringList>("expandedAfter");

    // By path: a new entry ahead of the current file does not take its place.
    QTest::newRow("entry added above") << QStringList{"/Docs/"} << "/Docs/a.txt"
                                       << "Docs/0.txt"
                                       << "/Docs/a.txt" << QStringList{"", "/Docs"};
    // The folder a download went into stays current although the folder opened above it
    // is closed by the rebuild: Music stood at position 6, which the rebuilt tree gives
    // to z.txt.
    QTest::newRow("folder opened above, entry added in it")
        << QStringList{"/Docs/"} << "/Music"
        << "Music/0.txt"
        << "/Music" << QStringList{"", "/Music"};
    // A current file gone meanwhile leaves its folder current, not the file after it.
    QTest::newRow("current file gone") << QStringList{"/Docs/"} << "/Docs/a.txt"
                                       << "rm Docs/a.txt"
                                       << "/Docs" << QStringList{"", "/Docs"};
    // Only the folder holding the current node is read; other expansions stay.
    QTest::newRow("deep node") << QStringList{"/Music/", "/Docs/Sub/"} << "/Docs/Sub/deep.txt"
                               << ""
                               << "/Docs/Sub/deep.txt"
                               << QStringList{"", "/Docs", "/Docs/Sub", "/Music"};
    // The fallback: the update button's rebuild, the root current.
    QTest::newRow("no current node") << QStringList{"/Docs/"} << "-"
                                     << ""
                                     << "" << QStringList{""};
    // An entry of home rebuilds the tree: Music stood at position 6, past the end of the
    // rebuilt tree with Music open, which has 6 nodes.
    QTest::newRow("folders opened above") << QStringList{"/Docs/Sub/", "/Music/"} << "/Music"
                                          << ""
                                          << "/Music" << QStringList{"", "/Music"};
    QTest::newRow("folder gone") << QStringList{"/Docs/Sub/"} << "/Docs/Sub/deep.txt"
                                 << "rm Docs/Sub"
                                 << "" << QStringList{""};
}

void TestLocalPane::refreshKeepsCurrentNodeOrFallsBack()
{
    QFETCH(QStringList, opened);
    QFETCH(QString, current);
    QFETCH(QString, change);
    QFETCH(QString, currentAfter);
    QFETCH(QStringList, expandedAfter);

    MainWindow form;
    m_form = &form;
    open(opened);
    if (current == QLatin1String("-"))
        form.localPane()->clearSelection();
    else
        form.localPane()->selectAlone(node(current));
    const QString removed = m_root + QLatin1Char('/') + change.mid(3);
    if (change.startsWith(QLatin1String("rm ")) && QFileInfo(removed).isDir())
        QVERIFY(QDir(removed).removeRecursively());
    else if (change.startsWith(QLatin1String("rm ")))
        QVERIFY(QFile::remove(removed));
    else if (!change.isEmpty())
        makeFile(change);
    form.setToolbarsEnabled(false);
    form.runPanel()->startMarquee();

    form.refreshLocalTree();

    QCOMPARE(relative(form.localPane()->currentNode()), currentAfter);
    QCOMPARE(selectedNodes(), QStringList{currentAfter});
    QCOMPARE(expandedNodes(), expandedAfter);
    // both ways end by giving the toolbars back and stopping the busy bar
    QVERIFY(form.localPane()->toolbarEnabled());
    QVERIFY(form.remotePane()->toolbarEnabled());
    QVERIFY(form.runPanel()->barMaximum() > 0);
}

void TestLocalPane::failingFallbackReachesCaller()
{
    MainWindow form;
    m_form = &form;
    form.localPane()->clearSelection(); // no current node: the fallback runs
    form.setToolbarsEnabled(false);
    form.runPanel()->startMarquee();
    const QString away = m_root + QStringLiteral("-away");
    QVERIFY(QDir().rename(m_root, away)); // the home folder is gone
    bool raised = false;
    try {
        form.refreshLocalTree();
    } catch (const Error &) {
        raised = true;
    }
    QVERIFY(QDir().rename(away, m_root));
    QVERIFY(raised);
    QVERIFY(!form.localPane()->toolbarEnabled()); // steps 7 to 9 did not run
    QVERIFY(!form.remotePane()->toolbarEnabled());
    QCOMPARE(form.runPanel()->barMaximum(), 0);
}

void TestLocalPane::updateButton_data()
{
    QTest::addColumn<int>("topRow");
    QTest::addColumn<QString>("topAfter");
    QTest::addColumn<QStringList>("selectedAfter");
    QTest::addColumn<QStringList>("expandedAfter");
    QTest::newRow("root on top") << 0 << "" << QStringList{""} << QStringList{""};
    QTest::newRow("home entry on top") << 1 << "" << QStringList{""} << QStringList{""};
    // rows: root, Docs, Sub, deep.txt, f00, f01...: only Sub is read anew
    QTest::newRow("deeper on top")
        << 5 << "/Docs/Sub/f01" << QStringList{"/Docs/Sub/f01", "/Music/song.ogg"}
        << QStringList{"", "/Docs", "/Docs/Sub", "/Music"};
}

void TestLocalPane::updateButton()
{
    QFETCH(int, topRow);
    QFETCH(QString, topAfter);
    QFETCH(QStringList, selectedAfter);
    QFETCH(QStringList, expandedAfter);
    for (int i = 0; i < 60; ++i)
        makeFile(QStringLiteral("Docs/Sub/f%1").arg(i, 2, 10, QLatin1Char('0')));

    MainWindow form;
    m_form = &form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(form.runHub()->liveRuns(), 0);
    open({QStringLiteral("/Docs/Sub/"), QStringLiteral("/Music/")});
    form.localPane()->selectAlone(node(QStringLiteral("/Music/song.ogg")));
    scrollLocalTo(form, topRow);
    const QPersistentModelIndex oldTop = form.localPane()->topRowNode();
    QCOMPARE(form.localPane()->absolutePosition(oldTop), topRow);
    form.setToolbarsEnabled(false);

    form.refreshLocalPane();

    QVERIFY(!oldTop.isValid()); // read anew
    QCOMPARE(relative(form.localPane()->currentNode()), topAfter);
    QCOMPARE(form.localPane()->currentNode(), form.localPane()->topRowNode());
    QCOMPARE(selectedNodes(), selectedAfter);
    QCOMPARE(expandedNodes(), expandedAfter);
    QVERIFY(!form.localPane()->toolbarEnabled()); // toolbars are not its business
}

void TestLocalPane::createFolder_data()
{
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("current");      // "-" for none
    QTest::addColumn<QStringList>("inputs");   // "<cancel>" cancels
    QTest::addColumn<QString>("target");       // below home ("/" with no current node)
    QTest::addColumn<QString>("outcome");      // created, none, exists, or an errno name
    QTest::addColumn<QString>("currentAfter"); // when created

    // The new folder becomes the current node, wherever it sorts.
    QTest::newRow("root current") << QStringList{} << "" << QStringList{"New"} << "/New"
                                  << "created"
                                  << "/New";
    QTest::newRow("folder current") << QStringList{} << "/Docs" << QStringList{"New"} << "/Docs/New"
                                    << "created"
                                    << "/Docs/New";
    QTest::newRow("file current") << QStringList{"/Docs/"} << "/Docs/b.txt" << QStringList{"New"}
                                  << "/Docs/New"
                                  << "created"
                                  << "/Docs/New";
    QTest::newRow("folder current below an open one")
        << QStringList{"/Docs/Sub/"} << "/Music" << QStringList{"New"} << "/Music/New"
        << "created"
        << "/Music/New";
    QTest::newRow("into a folder below the current one")
        << QStringList{} << "/Docs" << QStringList{"Sub/New"} << "/Docs/Sub/New"
        << "created"
        << "/Docs/Sub/New";
    QTest::newRow("empty asks again, blanks are a name")
        << QStringList{} << "" << QStringList{"", "", "  "} << "/  "
        << "created"
        << "/  ";
    QTest::newRow("cancel") << QStringList{} << "" << QStringList{"<cancel>"} << ""
                            << "none"
                            << "";
    QTest::newRow("empty then cancel") << QStringList{} << "" << QStringList{"", "<cancel>"} << ""
                                       << "none"
                                       << "";
    QTest::newRow("folder exists") << QStringList{} << "" << QStringList{"Docs"} << "/Docs"
                                   << "exists"
                                   << "";
    QTest::newRow("link to folder exists") << QStringList{} << "" << QStringList{"lnk"} << "/lnk"
                                           << "exists"
                                           << "";
    QTest::newRow("file exists") << QStringList{} << "" << QStringList{"z.txt"} << "/z.txt"
                                 << "EEXIST"
                                 << "";
    QTest::newRow("missing parent") << QStringList{} << "" << QStringList{"no/such"} << "/no/such"
                                    << "ENOENT"
                                    << "";
    // With no current node the target lies in "/"; a missing parent makes it fail even
    // for root.
    QTest::newRow("no current node")
        << QStringList{} << "-" << QStringList{"quillfold-no-such-folder/x"}
        << "/quillfold-no-such-folder/x"
        << "ENOENT"
        << "";
}

void TestLocalPane::createFolder()
{
    QFETCH(QStringList, opened);
    QFETCH(QString, current);
    QFETCH(QStringList, inputs);
    QFETCH(QString, target);
    QFETCH(QString, outcome);
    QFETCH(QString, currentAfter);

    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    m_form = &form;
    open(opened);
    if (current == QLatin1String("-"))
        form.localPane()->clearSelection();
    else
        form.localPane()->selectAlone(node(current));
    for (const QString &input : inputs) {
        if (input == QLatin1String("<cancel>"))
            prompter.inputs.enqueue(std::nullopt);
        else
            prompter.inputs.enqueue(input);
    }
    // Any refresh discards the current node (the root when there is none).
    const QPersistentModelIndex before = current == QLatin1String("-")
                                             ? form.localPane()->rootNode()
                                             : form.localPane()->currentNode();
    const QStringList entriesBefore =
        QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    QString error;
    try {
        form.newLocalFolder();
    } catch (const Error &raised) {
        error = raised.message();
    }

    const QString asked = QStringLiteral("Create directory|Enter the name:|");
    QCOMPARE(prompter.shown.mid(0, inputs.size()), QStringList(inputs.size(), asked));
    const bool created = outcome == QLatin1String("created");
    QCOMPARE(before.isValid(), !created); // refreshed only after a creation
    if (created) {
        QVERIFY(QFileInfo(m_root + target).isDir());
        QCOMPARE(relative(form.localPane()->currentNode()), currentAfter);
        QCOMPARE(selectedNodes(), QStringList{currentAfter});
        QCOMPARE(prompter.shown.size(), inputs.size());
        QVERIFY(error.isEmpty());
    } else if (outcome == QLatin1String("exists")) {
        QCOMPARE(prompter.shown.mid(inputs.size()), QStringList{"The folder already exists!"});
        QVERIFY(error.isEmpty());
    } else if (outcome == QLatin1String("none")) {
        QCOMPARE(prompter.shown.size(), inputs.size());
        QVERIFY(error.isEmpty());
    } else {
        const int cause = outcome == QLatin1String("EEXIST") ? EEXIST : ENOENT;
        QCOMPARE(error, QStringLiteral("Unable to create directory \"%1\": %2")
                            .arg(current == QLatin1String("-") ? target : m_root + target,
                                 QString::fromLocal8Bit(std::strerror(cause))));
        QCOMPARE(prompter.shown.size(), inputs.size());
    }
    if (!created)
        QCOMPARE(QDir(m_root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), entriesBefore);
}

// Names on disk that are not UTF-8 (a Latin-1 é, a byte that no sequence starts, a
// sequence cut short, an encoded surrogate): each one is a folder holding a file of the
// same name, below a folder of its own that the test removes byte for byte.
void TestLocalPane::namesThatAreNotUtf8KeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("latin-1") << QByteArray("caf\xe9");
    QTest::newRow("lone continuation byte") << QByteArray("a\x80"
                                                          "b");
    QTest::newRow("cut sequence") << QByteArray("end\xc3");
    QTest::newRow("encoded surrogate") << QByteArray("s\xed\xa0\x80");
}

// The tree shows such a name, and every path it hands on names the file: expanding the
// folder reads it, New Folder makes its folder there, an upload's line carries the bytes
// (the client is fed the line's raw bytes), and a drag names the file.
void TestLocalPane::namesThatAreNotUtf8KeepTheirBytes()
{
    QFETCH(QByteArray, name);
    const QByteArray base = QFile::encodeName(m_root) + "/raw";
    const QByteArray folderBytes = base + '/' + name;
    const QByteArray fileBytes = folderBytes + '/' + name + ".txt";
    QVERIFY(::mkdir(base.constData(), 0700) == 0);
    const auto removeTree = qScopeGuard([&base] { removeRawTree(base); });
    QVERIFY(::mkdir(folderBytes.constData(), 0700) == 0);
    const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    ScriptedPrompter prompter;
    prompter.inputs.enqueue(QStringLiteral("New"));
    MainWindow form(nullptr, &prompter);
    m_form = &form;
    const QString folderPath = decodeRaw(folderBytes);
    const QString filePath = decodeRaw(fileBytes);
    try {
        form.localPane()->openPath(folderPath + QLatin1Char('/'));
    } catch (const Error &error) {
        QFAIL(qPrintable(error.message()));
    }
    const QModelIndex folder = node(folderPath.mid(m_root.size()));
    const QModelIndex file = node(filePath.mid(m_root.size()));
    QVERIFY(folder.isValid());
    QVERIFY2(file.isValid(), "the folder was not read");
    QVERIFY(form.localPane()->isExpanded(folder));
    // Shown with the bytes marked, handed on as they are.
    QCOMPARE(folder.data().toString(), displayText(decodeRaw(name)));
    QVERIFY(folder.data().toString().contains(QChar::ReplacementCharacter));
    QCOMPARE(encodeRaw(form.localPane()->nodePath(file)), fileBytes);

    form.localPane()->selectAlone(file);
    const QList<UploadNode> objects = form.localPane()->selectedObjects();
    QCOMPARE(objects.size(), 1);
    QCOMPARE(encodeRaw(uploadScript(QStringLiteral("."), objects)),
             "put '" + fileBytes + "' './" + name + ".txt'");
    std::unique_ptr<QMimeData> drag(localDragData(form));
    QVERIFY(drag);
    const DroppedFiles dropped = readDroppedFiles(drag->urls());
    QCOMPARE(dropped.refused, QStringList());
    QCOMPARE(dropped.nodes.size(), 1);
    QCOMPARE(encodeRaw(dropped.nodes.first().textPath), fileBytes);

    form.localPane()->selectAlone(folder);
    form.newLocalFolder();
    struct stat made = {};
    QVERIFY(::stat((folderBytes + "/New").constData(), &made) == 0 && S_ISDIR(made.st_mode));
    QCOMPARE(encodeRaw(form.localPane()->nodePath(form.localPane()->currentNode())),
             folderBytes + "/New");
}

QTEST_MAIN(TestLocalPane)
#include "tst_localpane.moc"
