// The local tree: reading folders on expansion, icons, node paths and positions, refresh,
// opening a path, the selection rules and the keys that move, select and open.

#include "error.h"
#include "localtreemodel.h"
#include "shelltreeview.h"

#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace qf;

// Builds a real folder tree in a temporary directory, points a ShellTreeView at it and compares
// what the view holds, selects and opens with plain lists of paths. init() gives every row a new
// directory and a new view, so a test may delete, rename or add entries on disk. Nodes are named
// by their path below the root, "" being the root itself, and come back from selectedTexts() and
// expandedTexts() in tree order. node() finds only nodes already read, so a folder has to be
// expanded or opened by path before something inside it is named. A check that fails inside a
// helper leaves only the helper, which is why tests ask currentTestFailed() after showTree() and
// press().
class TestShellTreeView : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rootShowsHomeEntries();
    void foldersWithoutShownEntriesDoNotExpand_data();
    void foldersWithoutShownEntriesDoNotExpand();
    void expansionReadsAnewCollapseKeepsNodes();
    void linkToFolderReadsLikeFolder();
    void iconFollowsFileSystem_data();
    void iconFollowsFileSystem();
    void nodePaths_data();
    void nodePaths();
    void absolutePositionsCountKeptNodes();
    void refreshBelow_data();
    void refreshBelow();
    void refreshFailsWhenRootFolderGone();
    void openPath_data();
    void openPath();
    void openPathRefuses_data();
    void openPathRefuses();
    void selectAloneAndAdd();
    void mouseSelectsRangesAndToggles();
    void keysMoveSelectAndOpen_data();
    void keysMoveSelectAndOpen();
    void rangeStartsAtTheNodeSelectedLast();
    void topRowNodeFollowsScrolling();

private:
    // Gives an invalid index when no child has exactly this text.
    QModelIndex child(const QModelIndex &parent, const QString &text) const;
    QModelIndex node(const QString &relativePath) const; // "" = the root
    QStringList childTexts(const QModelIndex &parent) const;
    QStringList selectedTexts() const;
    QStringList expandedTexts() const;
    void showTree();
    // Presses each key of `keys` ("Down", "Shift+Up", "+", "Num+Enter") in the tree.
    void press(const QStringList &keys);
    void makeFile(const QString &relativePath);

    // Owns the folders on disk; destroying it deletes them.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ShellTreeView> m_tree;
    QString m_root; // no trailing "/"
};

// root/
//   Docs/  a.txt  b.txt  Sub/ deep.txt
//   Empty/
//   HiddenOnly/ .secret
//   .config/ settings
//   linkdir -> Docs
//   ..notes  broken -> nowhere  z.txt
void TestShellTreeView::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = m_dir->path();
    QDir dir(m_root);
    // mkdir() makes one level only, so "Docs" has to come before "Docs/Sub".
    for (const char *folder : {"Docs", "Docs/Sub", "Empty", "HiddenOnly", ".config"})
        QVERIFY(dir.mkdir(QString::fromLatin1(folder)));
    for (const char *file : {"Docs/a.txt", "Docs/b.txt", "Docs/Sub/deep.txt", "HiddenOnly/.secret",
                             ".config/settings", "..notes", "z.txt"})
        makeFile(QString::fromLatin1(file));
    QVERIFY(QFile::link(m_root + QStringLiteral("/Docs"), m_root + QStringLiteral("/linkdir")));
    // A link can be made to a target that does not exist; "broken" stays dangling until a test
    // makes "nowhere".
    QVERIFY(QFile::link(m_root + QStringLiteral("/nowhere"), m_root + QStringLiteral("/broken")));

    m_tree = std::make_unique<ShellTreeView>();
    m_tree->resize(300, 400);
    // Reads the root folder now. What a test adds to that folder later has no node until a
    // refresh, while its subfolders are still unread.
    m_tree->setRoot(m_root);
}

void TestShellTreeView::cleanup()
{
    // The view goes before the folders it shows.
    m_tree.reset();
    m_dir.reset();
}

void TestShellTreeView::makeFile(const QString &relativePath)
{
    // Opening for writing creates an empty file, and the file closes when the function returns.
    // The folder must exist already.
    QFile file(m_root + QLatin1Char('/') + relativePath);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.fileName()));
}

QModelIndex TestShellTreeView::child(const QModelIndex &parent, const QString &text) const
{
    const LocalTreeModel *model = m_tree->treeModel();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        // An exact comparison, so a name in another case does not match.
        if (model->nodeText(index) == text)
            return index;
    }
    return {};
}

QModelIndex TestShellTreeView::node(const QString &relativePath) const
{
    QModelIndex index = m_tree->rootNode();
    // "" splits into no pieces and gives the root. After a piece that is not found the search goes
    // on from an invalid index, whose only child is the root; its text is a full path with
    // slashes, which no single piece can equal, so the result stays invalid.
    for (const QString &piece : relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        index = child(index, piece);
    return index;
}

QStringList TestShellTreeView::childTexts(const QModelIndex &parent) const
{
    QStringList texts;
    const LocalTreeModel *model = m_tree->treeModel();
    for (int row = 0; row < model->rowCount(parent); ++row)
        texts << model->nodeText(model->index(row, 0, parent));
    return texts;
}

QStringList TestShellTreeView::selectedTexts() const
{
    QStringList texts;
    // allNodes() also covers nodes below closed folders, so a selection that cannot be seen is
    // still reported. The order is that of the tree, not the order of selecting.
    for (const QModelIndex &index : m_tree->allNodes()) {
        if (m_tree->isNodeSelected(index))
            texts << m_tree->textPath(index).mid(m_root.size());
    }
    return texts;
}

QStringList TestShellTreeView::expandedTexts() const
{
    QStringList texts;
    // Asks every node kept, so a folder opened without being expected shows up as an extra entry.
    for (const QModelIndex &index : m_tree->allNodes()) {
        if (m_tree->isExpanded(index))
            texts << m_tree->textPath(index).mid(m_root.size());
    }
    return texts;
}

void TestShellTreeView::showTree()
{
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
}

void TestShellTreeView::press(const QStringList &keys)
{
    for (const QString &key : keys) {
        const QKeySequence sequence = QKeySequence::fromString(key);
        // The count is tested first because sequence[0] needs at least one key. A misspelt key
        // name in the test data fails here instead of sending some other key.
        QVERIFY2(sequence.count() == 1 && sequence[0].key() != Qt::Key_unknown, qPrintable(key));
        const QKeyCombination combination = sequence[0];
        // The modifiers come from the text as well: "Num+Enter" becomes Enter with the keypad
        // modifier, which is distinct from Return.
        QTest::keyClick(m_tree.get(), combination.key(), combination.keyboardModifiers());
    }
}

void TestShellTreeView::rootShowsHomeEntries()
{
    const QModelIndex root = m_tree->rootNode();
    // The model has a single top row, the root; the home entries are its children.
    QCOMPARE(m_tree->treeModel()->rowCount(), 1);
    QCOMPARE(m_tree->nodeText(root), m_root);
    QVERIFY(m_tree->isExpanded(root));
    // Folders come first, then files. The link to a folder stands among the folders and the
    // dangling one among the files. ".config" is left out, but a name with two leading dots is
    // shown.
    QCOMPARE(childTexts(root),
             (QStringList{"Docs", "Empty", "HiddenOnly", "linkdir", "..notes", "broken", "z.txt"}));
    for (const char *folder : {"Docs", "Empty", "HiddenOnly", "linkdir"}) {
        const QModelIndex index = node(QString::fromLatin1(folder));
        QVERIFY(m_tree->isFolderNode(index));
        QVERIFY(!m_tree->isExpanded(index));
        // An unread folder claims children so that it can be expanded; only reading it settles the
        // question.
        QVERIFY(m_tree->treeModel()->hasChildren(index)); // unread: may hold entries
    }
    for (const char *file : {"..notes", "broken", "z.txt"}) {
        QVERIFY(!m_tree->isFolderNode(node(QString::fromLatin1(file))));
        // Files never claim children, and neither does a dangling link.
        QVERIFY(!m_tree->treeModel()->hasChildren(node(QString::fromLatin1(file))));
    }
}

void TestShellTreeView::foldersWithoutShownEntriesDoNotExpand_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("removeFirst"); // gone from disk, or unreadable, since listed
    QTest::newRow("empty") << "Empty" << false;
    QTest::newRow("hidden only") << "HiddenOnly" << false;
    // "Empty" is used again because rmdir() removes only a folder without entries.
    QTest::newRow("unreadable") << "Empty" << true;
}

void TestShellTreeView::foldersWithoutShownEntriesDoNotExpand()
{
    QFETCH(QString, folder);
    QFETCH(bool, removeFirst);
    if (removeFirst)
        QVERIFY(QDir(m_root).rmdir(folder));
    const QModelIndex index = node(folder);
    const int nodesBefore = m_tree->nodeCount();
    // Expanding reads the folder and finds nothing to show, so it has to close again and drop its
    // claim to have children.
    m_tree->expand(index);
    QVERIFY(!m_tree->isExpanded(index));
    QVERIFY(!m_tree->treeModel()->hasChildren(index));
    // The folder's own node stays, even when the folder is gone from disk.
    QCOMPARE(m_tree->nodeCount(), nodesBefore);
}

void TestShellTreeView::expansionReadsAnewCollapseKeepsNodes()
{
    // This index is used throughout the test: reading Docs replaces what is below it, not the node
    // of Docs.
    const QModelIndex docs = node(QStringLiteral("Docs"));
    m_tree->expand(docs);
    QCOMPARE(childTexts(docs), (QStringList{"Sub", "a.txt", "b.txt"}));
    const int expandedCount = m_tree->nodeCount();

    m_tree->collapse(docs);
    // Closing only hides the children. They stay in the model and in the count.
    QCOMPARE(childTexts(docs), (QStringList{"Sub", "a.txt", "b.txt"}));
    QCOMPARE(m_tree->nodeCount(), expandedCount);

    makeFile(QStringLiteral("Docs/B0.txt"));
    QVERIFY(QFile::remove(m_root + QStringLiteral("/Docs/a.txt")));
    QCOMPARE(childTexts(docs), (QStringList{"Sub", "a.txt", "b.txt"})); // not read yet
    m_tree->expand(docs);
    // Reading anew drops a.txt and adds B0.txt. With case ignored "b.txt" comes before "B0.txt",
    // since "." sorts before "0"; by character code the capital B would have come first.
    QCOMPARE(childTexts(docs), (QStringList{"Sub", "b.txt", "B0.txt"}));
}

void TestShellTreeView::linkToFolderReadsLikeFolder()
{
    const QModelIndex link = node(QStringLiteral("linkdir"));
    m_tree->expand(link);
    QVERIFY(m_tree->isExpanded(link));
    QCOMPARE(childTexts(link), (QStringList{"Sub", "a.txt", "b.txt"}));
    // The path keeps the name of the link and is not resolved to Docs.
    QCOMPARE(m_tree->nodePath(child(link, QStringLiteral("a.txt"))),
             m_root + QStringLiteral("/linkdir/a.txt"));
}

void TestShellTreeView::iconFollowsFileSystem_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("change"); // what happens on disk after the folder was read
    // 0 is the first icon given to setIcons(), for folders, and 1 the second, for files.
    QTest::addColumn<int>("image");
    QTest::newRow("root") << ""
                          << "" << 0;
    QTest::newRow("folder") << "Docs"
                            << "" << 0;
    QTest::newRow("file") << "z.txt"
                          << "" << 1;
    QTest::newRow("two-dot file") << "..notes"
                                  << "" << 1;
    QTest::newRow("link to folder") << "linkdir"
                                    << "" << 0;
    QTest::newRow("broken link") << "broken"
                                 << "" << 1;
    // A path with nothing left on it gets the folder image. A dangling link gets the file image
    // although its target is missing as well, so the two cases must be told apart.
    QTest::newRow("file removed since") << "z.txt"
                                        << "remove" << 0;
    QTest::newRow("file became folder") << "z.txt"
                                        << "folder" << 0;
    // The node was listed as a file. Once "nowhere" exists as a folder the same link leads to one,
    // and the image follows the disk, not the listing.
    QTest::newRow("link target made") << "broken"
                                      << "target" << 0;
    // Renaming Docs leaves linkdir pointing at a name that is gone.
    QTest::newRow("link to folder now broken") << "linkdir"
                                               << "untarget" << 1;
}

void TestShellTreeView::iconFollowsFileSystem()
{
    QFETCH(QString, entry);
    QFETCH(QString, change);
    QFETCH(int, image);
    QDir dir(m_root);
    if (change == QLatin1String("remove")) {
        QVERIFY(dir.remove(entry));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(dir.remove(entry));
        QVERIFY(dir.mkdir(entry));
    } else if (change == QLatin1String("target")) {
        QVERIFY(dir.mkdir(QStringLiteral("nowhere")));
    } else if (change == QLatin1String("untarget")) {
        QVERIFY(dir.rename(QStringLiteral("Docs"), QStringLiteral("Docs2")));
    }
    const QIcon folderIcon(QStringLiteral(":/icons/folder.svg"));
    const QIcon fileIcon(QStringLiteral(":/icons/file.svg"));
    // Two plain colours stand in for the icons, so a single pixel tells which one was drawn.
    QPixmap one(4, 4), two(4, 4);
    one.fill(Qt::yellow);
    two.fill(Qt::blue);
    m_tree->setIcons(QIcon(one), QIcon(two));

    // The lookup goes by the nodes read in init(), so an entry since removed from disk is still
    // found.
    const QModelIndex index = node(entry);
    QVERIFY(index.isValid());
    QCOMPARE(m_tree->treeModel()->imageIndex(index), image);
    // and it is that icon the tree draws
    const QIcon drawn = index.data(Qt::DecorationRole).value<QIcon>();
    QCOMPARE(drawn.pixmap(4, 4).toImage().pixelColor(1, 1),
             image == 0 ? QColor(Qt::yellow) : QColor(Qt::blue));
}

void TestShellTreeView::nodePaths_data()
{
    QTest::addColumn<QString>("entry");
    // nodePath() ends a folder with "/" and a file without one; textPath() has no slash at the end
    // for either. For the root these are the root path with "/" and the bare root path.
    QTest::addColumn<QString>("nodePath"); // relative to the root folder
    QTest::addColumn<QString>("textPath");
    QTest::newRow("root") << ""
                          << "/"
                          << "";
    QTest::newRow("folder") << "Docs"
                            << "/Docs/"
                            << "/Docs";
    QTest::newRow("file") << "z.txt"
                          << "/z.txt"
                          << "/z.txt";
    QTest::newRow("nested folder") << "Docs/Sub"
                                   << "/Docs/Sub/"
                                   << "/Docs/Sub";
    QTest::newRow("nested file") << "Docs/Sub/deep.txt"
                                 << "/Docs/Sub/deep.txt"
                                 << "/Docs/Sub/deep.txt";
    QTest::newRow("link to folder") << "linkdir"
                                    << "/linkdir/"
                                    << "/linkdir";
}

void TestShellTreeView::nodePaths()
{
    QFETCH(QString, entry);
    QFETCH(QString, nodePath);
    QFETCH(QString, textPath);
    // Gives the nested rows their nodes; without it only the root's own entries could be found.
    m_tree->openPath(m_root + QStringLiteral("/Docs/Sub"));
    const QModelIndex index = node(entry);
    QVERIFY(index.isValid());
    QCOMPARE(m_tree->nodePath(index), m_root + nodePath);
    QCOMPARE(m_tree->textPath(index), m_root + textPath);
    QCOMPARE(m_tree->nodePath(QModelIndex()), QString());
    // textPath() has to be the chain of node texts joined by "/": the parent "/Docs", a slash and
    // "Sub" give "/Docs/Sub". The root ends the chain with an invalid parent.
    const QModelIndex parent = m_tree->parentNode(index);
    if (entry.isEmpty())
        QVERIFY(!parent.isValid());
    else
        QCOMPARE(m_tree->textPath(parent) + QLatin1Char('/') + m_tree->nodeText(index),
                 m_root + textPath);
}

void TestShellTreeView::absolutePositionsCountKeptNodes()
{
    // Docs has to be read before Sub can be found, so the order of these two calls matters.
    m_tree->expand(node(QStringLiteral("Docs")));
    m_tree->expand(node(QStringLiteral("Docs/Sub")));
    m_tree->collapse(node(QStringLiteral("Docs"))); // its nodes still count

    // A folder stands directly before everything below it: deep.txt is at position 3, ahead of
    // a.txt at 4, though Docs is closed.
    const QStringList depthFirst{
        "",       "/Docs",       "/Docs/Sub", "/Docs/Sub/deep.txt", "/Docs/a.txt", "/Docs/b.txt",
        "/Empty", "/HiddenOnly", "/linkdir",  "/..notes",           "/broken",     "/z.txt"};
    QCOMPARE(m_tree->nodeCount(), depthFirst.size());
    const QList<QModelIndex> all = m_tree->allNodes();
    QCOMPARE(all.size(), depthFirst.size());
    for (int position = 0; position < depthFirst.size(); ++position) {
        QCOMPARE(m_tree->textPath(all[position]), m_root + depthFirst[position]);
        // nodeAt() and absolutePosition() undo each other and agree with the order of allNodes().
        QCOMPARE(m_tree->nodeAt(position), all[position]);
        QCOMPARE(m_tree->absolutePosition(all[position]), position);
    }
    // Twelve nodes take the positions 0 to 11, so 12 and -1 lie just outside either end and must
    // throw.
    QVERIFY_THROWS_EXCEPTION(Error, m_tree->nodeAt(depthFirst.size()));
    QVERIFY_THROWS_EXCEPTION(Error, m_tree->nodeAt(-1));
}

void TestShellTreeView::refreshBelow_data()
{
    QTest::addColumn<QString>("target"); // "-" for no node
    // True where the refresh starts at the root and every node below it is made anew.
    QTest::addColumn<bool>("wholeTree");
    QTest::newRow("no node") << "-" << true;
    QTest::newRow("root") << "" << true;
    QTest::newRow("folder") << "Docs" << false;
}

void TestShellTreeView::refreshBelow()
{
    QFETCH(QString, target);
    QFETCH(bool, wholeTree);
    // Leaves Docs and Sub open, so the test can see which of them closes in the refresh.
    m_tree->openPath(m_root + QStringLiteral("/Docs/Sub/"));
    // z.txt lies outside Docs. Its selection should survive a refresh of Docs and be lost with a
    // refresh of the whole tree.
    m_tree->selectAlone(node(QStringLiteral("z.txt")));
    makeFile(QStringLiteral("Docs/new.txt"));
    makeFile(QStringLiteral("new.txt"));

    m_tree->refreshBelow(target == QLatin1String("-") ? QModelIndex() : node(target));

    const QModelIndex root = m_tree->rootNode();
    // Looked up after the refresh, because an index taken earlier could belong to a node since
    // replaced.
    const QModelIndex docs = node(QStringLiteral("Docs"));
    QVERIFY(m_tree->isExpanded(root));
    // The new file beside Docs appears only when the root folder itself was read again.
    QCOMPARE(childTexts(root).contains(QStringLiteral("new.txt")), wholeTree);
    QCOMPARE(m_tree->isExpanded(docs), !wholeTree);
    if (wholeTree) {
        QVERIFY(selectedTexts().isEmpty());
        QVERIFY(!m_tree->currentNode().isValid());
        // With every folder closed and unread again there are just the root and its eight entries,
        // nine nodes.
        QCOMPARE(m_tree->nodeCount(), 1 + childTexts(root).size());
    } else {
        QCOMPARE(childTexts(docs), (QStringList{"Sub", "a.txt", "b.txt", "new.txt"}));
        QVERIFY(!m_tree->isExpanded(node(QStringLiteral("Docs/Sub")))); // a new node
        QCOMPARE(selectedTexts(), QStringList{"/z.txt"});               // untouched
    }
}

void TestShellTreeView::refreshFailsWhenRootFolderGone()
{
    QVERIFY(m_dir->remove());
    // With the root folder gone there is nothing to show, and both ways of reading it report that
    // by throwing instead of leaving an empty tree.
    QVERIFY_THROWS_EXCEPTION(Error, m_tree->refreshBelow(QModelIndex()));
    QVERIFY_THROWS_EXCEPTION(Error, m_tree->setRoot(m_root));
}

void TestShellTreeView::openPath_data()
{
    QTest::addColumn<QString>("path"); // below the root folder
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("expanded");
    // With nothing after the root, the root itself is selected.
    QTest::newRow("root") << "" << QStringList{""} << "" << QStringList{""};
    QTest::newRow("root with slash") << "/" << QStringList{""} << "" << QStringList{""};
    // Every folder on the way is selected along with the target, and the target is current. The
    // root is opened but not selected.
    QTest::newRow("folder") << "/Docs/Sub/" << QStringList{"/Docs", "/Docs/Sub"} << "/Docs/Sub"
                            << QStringList{"", "/Docs", "/Docs/Sub"};
    // For a file the folders above it are opened, and the file joins the selection as its last
    // node.
    QTest::newRow("file") << "/Docs/Sub/deep.txt"
                          << QStringList{"/Docs", "/Docs/Sub", "/Docs/Sub/deep.txt"}
                          << "/Docs/Sub/deep.txt" << QStringList{"", "/Docs", "/Docs/Sub"};
    // made after the root was read: no node matches, and the walk just stops
    QTest::newRow("unlisted folder") << "/Later/" << QStringList{} << "-" << QStringList{""};
    // read on the way: found, and being empty it does not stay expanded
    QTest::newRow("empty folder on the way") << "/Docs/Later" << QStringList{"/Docs", "/Docs/Later"}
                                             << "/Docs/Later" << QStringList{"", "/Docs"};
}

void TestShellTreeView::openPath()
{
    QFETCH(QString, path);
    QFETCH(QStringList, selected);
    QFETCH(QString, current);
    QFETCH(QStringList, expanded);
    // The root was read in init(), so "Later" gets no node there. Docs is still unread, so
    // "Docs/Later" is found when the walk opens Docs.
    QDir(m_root).mkdir(QStringLiteral("Later"));
    QDir(m_root).mkdir(QStringLiteral("Docs/Later"));

    m_tree->openPath(m_root + path);

    QCOMPARE(selectedTexts(), selected);
    // "-" stands for no current node, because "" already means the root.
    if (current == QLatin1String("-"))
        QVERIFY(!m_tree->currentNode().isValid());
    else
        QCOMPARE(m_tree->textPath(m_tree->currentNode()), m_root + current);
    QCOMPARE(expandedTexts(), expanded);
}

void TestShellTreeView::openPathRefuses_data()
{
    QTest::addColumn<QString>("path");
    // "%1" stands for the root folder, whose path is not known yet: the data function runs before
    // init() makes the directory for the row.
    QTest::newRow("missing") << QStringLiteral("%1/Docs/none/");
    QTest::newRow("outside") << QStringLiteral("/tmp");
    QTest::newRow("outside by dots") << QStringLiteral("%1/../");
    // For a root "/tmp/abc" this is "/tmp/abcx/". A bare comparison of beginnings would accept it,
    // so the match has to end at a slash.
    QTest::newRow("sibling sharing a prefix") << QStringLiteral("%1x/");
    QTest::newRow("hidden folder") << QStringLiteral("%1/.config/");
    // The file exists, but the walk cannot pass a folder that the tree does not show.
    QTest::newRow("through hidden folder") << QStringLiteral("%1/.config/settings");
}

void TestShellTreeView::openPathRefuses()
{
    QFETCH(QString, path);
    // Made for real, so the sibling is refused for lying outside the root and not for being
    // missing.
    QDir().mkdir(m_root + QStringLiteral("x"));
    const int before = m_tree->nodeCount();
    QVERIFY_THROWS_EXCEPTION(
        Error, m_tree->openPath(path.contains(QLatin1String("%1")) ? path.arg(m_root) : path));
    // The sibling lies beside the temporary directory and is not deleted with it, so it goes
    // before the checks that could end the test early.
    QDir().rmdir(m_root + QStringLiteral("x"));
    // A refused path leaves no trace: the missing folder below Docs must not cause Docs to be
    // read.
    QCOMPARE(m_tree->nodeCount(), before);
    QVERIFY(selectedTexts().isEmpty());
}

void TestShellTreeView::selectAloneAndAdd()
{
    QVERIFY(!m_tree->currentNode().isValid());
    m_tree->selectAlone(node(QStringLiteral("Docs")));
    // Adding keeps the earlier selection and also makes the added node current.
    m_tree->addToSelection(node(QStringLiteral("z.txt")));
    QCOMPARE(selectedTexts(), (QStringList{"/Docs", "/z.txt"}));
    QCOMPARE(m_tree->currentNode(), node(QStringLiteral("z.txt")));

    m_tree->selectAlone(node(QStringLiteral("..notes")));
    QCOMPARE(selectedTexts(), QStringList{"/..notes"});
    QCOMPARE(m_tree->currentNode(), node(QStringLiteral("..notes")));

    // selecting a node kept below a collapsed folder keeps it there: nothing is read
    m_tree->expand(node(QStringLiteral("Docs")));
    const QModelIndex kept = node(QStringLiteral("Docs/a.txt"));
    m_tree->collapse(node(QStringLiteral("Docs")));
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    // QTreeView opens the closed parents of a node it scrolls to. Opening Docs would read it anew
    // and replace the very node being selected, so selecting must not open anything.
    m_tree->selectAlone(kept);
    QVERIFY(kept.isValid());
    QCOMPARE(m_tree->currentNode(), kept);
    QVERIFY(!m_tree->isExpanded(node(QStringLiteral("Docs"))));

    // A node is required; an invalid index is refused and does not simply clear the selection.
    QVERIFY_THROWS_EXCEPTION(Error, m_tree->selectAlone(QModelIndex()));
}

void TestShellTreeView::mouseSelectsRangesAndToggles()
{
    showTree();
    QVERIFY(!QTest::currentTestFailed());
    const auto click = [this](const char *entry, Qt::KeyboardModifiers modifiers) {
        // The place is looked up for every click and is in viewport coordinates, so the click goes
        // to the viewport. The node must be visible, since a hidden one has an empty rectangle.
        const QRect rect = m_tree->visualRect(node(QString::fromLatin1(entry)));
        QTest::mouseClick(m_tree->viewport(), Qt::LeftButton, modifiers, rect.center());
    };
    click("Docs", Qt::NoModifier);
    QCOMPARE(selectedTexts(), QStringList{"/Docs"});
    click("broken", Qt::ControlModifier);
    QCOMPARE(selectedTexts(), (QStringList{"/Docs", "/broken"}));
    // The node added with Ctrl becomes current as well.
    QCOMPARE(m_tree->currentNode(), node(QStringLiteral("broken")));
    click("Docs", Qt::ControlModifier); // Ctrl toggles
    QCOMPARE(selectedTexts(), QStringList{"/broken"});
    click("Empty", Qt::NoModifier);
    QCOMPARE(selectedTexts(), QStringList{"/Empty"});
    click("z.txt", Qt::ShiftModifier); // the range from the node clicked last
    QCOMPARE(selectedTexts(),
             (QStringList{"/Empty", "/HiddenOnly", "/linkdir", "/..notes", "/broken", "/z.txt"}));
    QCOMPARE(m_tree->currentNode(), node(QStringLiteral("z.txt")));
    click("HiddenOnly", Qt::ShiftModifier); // the same start, a shorter range
    QCOMPARE(selectedTexts(), (QStringList{"/Empty", "/HiddenOnly"}));
    // A plain click ends the range and starts a new selection of one.
    click("Empty", Qt::NoModifier);
    QCOMPARE(selectedTexts(), QStringList{"/Empty"});
    QCOMPARE(m_tree->currentNode(), node(QStringLiteral("Empty")));
}

// Shown under the root: Docs/ Empty/ HiddenOnly/ linkdir/ ..notes broken z.txt, Docs holding
// Sub/ a.txt b.txt. Each row starts with the nodes of `start` selected, the last one current,
// and the root the only folder open.
void TestShellTreeView::keysMoveSelectAndOpen_data()
{
    QTest::addColumn<QStringList>("start");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("expanded");
    QTest::addColumn<QStringList>("selected");
    const QStringList rootOnly{""};
    const QStringList docsOpen{"", "/Docs"};
    // Keeps the rows short; the arguments after the name follow the order of the columns.
    const auto row = [](const char *name, const QStringList &start, const QStringList &keys,
                        const QString &current, const QStringList &expanded,
                        const QStringList &selected) {
        QTest::newRow(name) << start << keys << current << expanded << selected;
    };
    // Moving opens nothing, wherever the current node lands.
    row("Down twice passes a folder", {""}, {"Down", "Down"}, "/Empty", rootOnly, {"/Empty"});
    row("Up onto a folder", {"/..notes"}, {"Up"}, "/linkdir", rootOnly, {"/linkdir"});
    // Only the last place counts: after End and Home, PgDown and PgUp have to cancel out and leave
    // the root current.
    row("End, Home, PgDown, PgUp", {"/Docs"}, {"End", "Home", "PgDown", "PgUp"}, "", rootOnly,
        {""});
    row("typed name of a folder", {""}, {"L", "I"}, "/linkdir", rootOnly, {"/linkdir"});
    // Starts with two nodes selected, so that a Shift extending the selection would show in the
    // result.
    row("typed capital selects alone, Shift or not", {"", "/Docs"}, {"Shift+L"}, "/linkdir",
        rootOnly, {"/linkdir"});
    // Right, "+", "*" and Enter open; Left and "-" close.
    row("Right opens and stays", {"/Docs"}, {"Right"}, "/Docs", docsOpen, {"/Docs"});
    // The first Right opens Docs and the second goes to its first child, the folder Sub.
    row("Right on an open folder enters it", {"/Docs"}, {"Right", "Right"}, "/Docs/Sub", docsOpen,
        {"/Docs/Sub"});
    row("Left closes an open folder", {"/Docs"}, {"Right", "Left"}, "/Docs", rootOnly, {"/Docs"});
    // Right opens Docs, Right enters Sub, Down reaches a.txt. Left on a file goes to its folder,
    // which stays open.
    row("Left goes up to the folder", {"/Docs"}, {"Right", "Right", "Down", "Left"}, "/Docs",
        docsOpen, {"/Docs"});
    row("Right on an empty folder", {"/Empty"}, {"Right"}, "/Empty", rootOnly, {"/Empty"});
    row("plus opens", {"/Docs"}, {"+"}, "/Docs", docsOpen, {"/Docs"});
    row("minus closes", {"/Docs"}, {"+", "-"}, "/Docs", rootOnly, {"/Docs"});
    // Sub has to be read and opened as well, although it had no node when the key was pressed.
    row("asterisk opens every folder below", {"/Docs"}, {"*"}, "/Docs", {"", "/Docs", "/Docs/Sub"},
        {"/Docs"});
    row("Return opens", {"/Docs"}, {"Return"}, "/Docs", docsOpen, {"/Docs"});
    row("Return again closes", {"/Docs"}, {"Return", "Return"}, "/Docs", rootOnly, {"/Docs"});
    row("keypad Enter opens", {"/linkdir"}, {"Num+Enter"}, "/linkdir", {"", "/linkdir"},
        {"/linkdir"});
    row("Return on a file", {"/z.txt"}, {"Return"}, "/z.txt", rootOnly, {"/z.txt"});
    // Shift selects the range from the anchor; a plain move selects one node again.
    row("Shift+Down twice", {"/Docs"}, {"Shift+Down", "Shift+Down"}, "/HiddenOnly", rootOnly,
        {"/Docs", "/Empty", "/HiddenOnly"});
    row("Shift+Up twice", {"/Empty"}, {"Shift+Up", "Shift+Up"}, "", rootOnly,
        {"", "/Docs", "/Empty"});
    // The anchor stays at Empty: down to HiddenOnly and linkdir, then back up, which takes linkdir
    // out of the range.
    row("Shift+Up shrinks the range", {"/Empty"}, {"Shift+Down", "Shift+Down", "Shift+Up"},
        "/HiddenOnly", rootOnly, {"/Empty", "/HiddenOnly"});
    row("Shift+End", {"/linkdir"}, {"Shift+End"}, "/z.txt", rootOnly,
        {"/linkdir", "/..notes", "/broken", "/z.txt"});
    row("range into an open folder", {"/Docs"}, {"Right", "Shift+Down", "Shift+Down"},
        "/Docs/a.txt", docsOpen, {"/Docs", "/Docs/Sub", "/Docs/a.txt"});
    // Right and Left leave Sub, a.txt and b.txt read but hidden. They lie between Docs and Empty
    // in tree order, yet a range must not select what cannot be seen.
    row("range past a closed folder leaves its kept nodes", {"/Docs"},
        {"Right", "Left", "Shift+Down"}, "/Empty", rootOnly, {"/Docs", "/Empty"});
    row("Down after a range", {"/Docs"}, {"Shift+Down", "Down"}, "/HiddenOnly", rootOnly,
        {"/HiddenOnly"});
    // Ctrl+Down moves only the current node, from Docs past Empty to HiddenOnly. Empty stays
    // unselected, and Ctrl+Space adds the node reached.
    row("Ctrl+Down moves alone, Ctrl+Space adds", {"/Docs"},
        {"Ctrl+Down", "Ctrl+Down", "Ctrl+Space"}, "/HiddenOnly", rootOnly,
        {"/Docs", "/HiddenOnly"});
}

void TestShellTreeView::keysMoveSelectAndOpen()
{
    QFETCH(QStringList, start);
    QFETCH(QStringList, keys);
    QFETCH(QString, current);
    QFETCH(QStringList, expanded);
    QFETCH(QStringList, selected);
    showTree();
    QVERIFY(!QTest::currentTestFailed());
    // `start` needs at least one entry. The others are added in order, which leaves the last one
    // current.
    m_tree->selectAlone(node(start.first()));
    for (const QString &more : start.mid(1))
        m_tree->addToSelection(node(more));

    press(keys);

    QVERIFY(!QTest::currentTestFailed());
    QCOMPARE(m_tree->textPath(m_tree->currentIndex()), m_root + current);
    // Open folders are compared in every row, so a key meant only to move or select is caught if
    // it opens one.
    QCOMPARE(expandedTexts(), expanded);
    QCOMPARE(selectedTexts(), selected);
}

// The node the program selects, after a refresh say, is where Shift's range starts, not a
// node the person moved to before.
void TestShellTreeView::rangeStartsAtTheNodeSelectedLast()
{
    showTree();
    QVERIFY(!QTest::currentTestFailed());
    m_tree->selectAlone(m_tree->rootNode());
    // Moves to Docs by key, giving Shift a possible wrong start that the next call has to replace.
    press({"Down"});
    m_tree->selectAlone(node(QStringLiteral("linkdir")));
    press({"Shift+Down"});
    QCOMPARE(selectedTexts(), (QStringList{"/linkdir", "/..notes"}));
    // Adding Empty moves the start of the range there as well as the current node.
    m_tree->addToSelection(node(QStringLiteral("Empty")));
    press({"Shift+Down"});
    // The new range runs from Empty to HiddenOnly, and the two nodes selected before stay selected
    // beside it.
    QCOMPARE(selectedTexts(), (QStringList{"/Empty", "/HiddenOnly", "/linkdir", "/..notes"}));
}

void TestShellTreeView::topRowNodeFollowsScrolling()
{
    // Two digits with a leading zero, f00 to f39, keep the names in numerical order when sorted.
    // They are made before Docs is first expanded, so that reading finds them all.
    for (int i = 0; i < 40; ++i)
        makeFile(QStringLiteral("Docs/f%1").arg(i, 2, 10, QLatin1Char('0')));
    // Small enough that the opened tree cannot fit and has to scroll.
    m_tree->resize(200, 120);
    m_tree->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    QCOMPARE(m_tree->topRowNode(), m_tree->rootNode());

    m_tree->expand(node(QStringLiteral("Docs")));
    m_tree->verticalScrollBar()->setValue(5); // root, Docs, Sub, a.txt, b.txt, then f00
    QCOMPARE(m_tree->nodeText(m_tree->topRowNode()), QStringLiteral("f00"));
    // indexAt() takes viewport coordinates, so a point just inside the corner gives the top row
    // independently of topRowNode().
    QCOMPARE(m_tree->topRowNode(), m_tree->indexAt(QPoint(1, 1)));

    m_tree->scrollToBottom();
    QCOMPARE(m_tree->topRowNode(), m_tree->indexAt(QPoint(1, 1)));
    // Shows that the view did scroll; otherwise the comparison above would hold for an unmoved
    // tree too.
    QVERIFY(m_tree->topRowNode() != m_tree->rootNode());
}

QTEST_MAIN(TestShellTreeView)
#include "tst_shelltreeview.moc"
