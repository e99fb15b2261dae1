/*
 * Puts the local file tree and its toolbar into one pane and stands between the window and the
 * tree view. A triggered action only emits a signal; whoever handles it then asks the pane for the
 * target folder or the selected objects. The tree view holds the nodes and the selection, and most
 * methods pass straight through to it. Nodes are remembered by path across a refresh, because
 * their indexes do not last.
 */
#include "localpane.h"

#include "error.h"
#include "folderlisting.h"
#include "paneparts.h"
#include "shelltreeview.h"
#include "toolbarpanel.h"
#include "translation.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace qf {

// The order matters: the toolbar's buttons are made from the actions, and the tree must exist
// before it is set as the view, bound to the toolbar and asked for its selection model.
LocalPane::LocalPane(QWidget *parent)
    : PaneFrame(qf::tr("tmainform.groupbox1.caption", "computer"), QStringLiteral("Panel4"), parent)
{
    setObjectName(QStringLiteral("GroupBox1"));
    buildActions();
    buildToolbar();
    buildTree();
    setView(m_tree);
    bindToView(m_tree, toolbar(), {m_upload, m_newFolder, m_refresh});
    // This is tied to the selection model the tree has now. Giving the tree another model would
    // bring a new selection model, and this connection would have to be made again.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &LocalPane::currentNodeChanged);
}

void LocalPane::buildActions()
{
    const auto key = [](QKeyCombination code) { return QList<QKeySequence>{QKeySequence(code)}; };
    m_upload = makeAction(this, "UploadAction", qf::tr("tmainform.action.upload", "&Upload"),
                          qf::tr("tmainform.copyfrompc.hint", "Copy to Cloud"),
                          QStringLiteral(":/icons/copy-to-cloud.svg"), key(Qt::Key_F5));
    m_newFolder = makeAction(this, "NewLocalFolderAction",
                             qf::tr("tmainform.action.newlocalfolder", "&New Folder..."),
                             qf::tr("tmainform.mkpcdirbtn.hint", "Create new folder"),
                             QStringLiteral(":/icons/new-local-folder.svg"), key(Qt::Key_F7));
    m_refresh =
        makeAction(this, "LocalRefreshAction", qf::tr("tmainform.action.localrefresh", "&Refresh"),
                   qf::tr("tmainform.updatebtn.hint", "Update"),
                   QStringLiteral(":/icons/update.svg"), key(Qt::CTRL | Qt::Key_R));
    connect(m_upload, &QAction::triggered, this, &LocalPane::uploadRequested);
    connect(m_newFolder, &QAction::triggered, this, &LocalPane::newFolderRequested);
    connect(m_refresh, &QAction::triggered, this, &LocalPane::refreshRequested);
}

void LocalPane::buildToolbar()
{
    // The buttons stand 48 pixels apart: 8, 56, 104.
    addButton(toolbar(), "CopyFromPC", m_upload)->move(8, kButtonTop);
    addButton(toolbar(), "MkPCDirBtn", m_newFolder)->move(56, kButtonTop);
    addButton(toolbar(), "UpdateBtn", m_refresh)->move(104, kButtonTop);
}

void LocalPane::buildTree()
{
    m_tree = new ShellTreeView(this);
    m_tree->setObjectName(QStringLiteral("CompDir"));
    m_tree->setFont(sansFont());
    m_tree->setIcons(QIcon(QStringLiteral(":/icons/folder.svg")),
                     QIcon(QStringLiteral(":/icons/file.svg")));
    m_tree->setDragEnabled(true);
    m_tree->setAcceptDrops(true);
    // Drops on a scroll area arrive at its viewport, which is also the widget dropSurface() hands
    // out.
    m_tree->viewport()->setAcceptDrops(true);
}

QList<QAction *> LocalPane::menuActions() const
{
    return {m_upload, m_newFolder, m_refresh};
}

QWidget *LocalPane::dropSurface() const
{
    return m_tree->viewport();
}

void LocalPane::focusTree()
{
    m_tree->setFocus();
}

void LocalPane::setUploadTarget(const QString &place)
{
    // The hint is built anew from the plain text each time, so repeated calls do not pile up
    // targets.
    setActionHint(m_upload, qf::tr("unit1.suploadto", "%1: to %2")
                                .arg(qf::tr("tmainform.copyfrompc.hint", "Copy to Cloud"), place));
}

// --- what the person chose -------------------------------------------------------------

void LocalPane::showRoot(const QString &path)
{
    // The root is set first, because rootNode() must give the new top node. When setRoot throws,
    // the selection is not touched here.
    m_tree->setRoot(path);
    m_tree->selectAlone(m_tree->rootNode());
}

QString LocalPane::downloadFolder() const
{
    const QModelIndex node = m_tree->currentNode();
    // A file may be current too; its whole path is passed on, and localTargetFolder works out the
    // folder.
    return localTargetFolder(m_tree->nodePath(node.isValid() ? node : m_tree->rootNode()));
}

QString LocalPane::currentFolder() const
{
    // Unlike downloadFolder(), this does not fall back to the top node.
    return folderPart(m_tree->nodePath(m_tree->currentNode()));
}

QList<UploadNode> LocalPane::selectedObjects() const
{
    // Asking the selection about every node of a large tree costs a walk over all its
    // ranges each time; one look-up table keeps a selection of thousands quick.
    const QModelIndexList selectedList = m_tree->selectionModel()->selectedIndexes();
    const QSet<QModelIndex> selected(selectedList.cbegin(), selectedList.cend());
    QList<UploadNode> objects;
    if (selected.isEmpty())
        return objects;
    objects.reserve(selected.size());
    // Walking all nodes yields tree order, which selectedIndexes() does not promise.
    for (const QModelIndex &node : m_tree->allNodes()) {
        if (selected.contains(node))
            objects.append({m_tree->textPath(node), m_tree->nodeText(node)});
    }
    return objects;
}

QPersistentModelIndex LocalPane::folderNodeAt(const QPoint &point) const
{
    // The result is persistent, so it still names the same node when rows are inserted or removed
    // while the caller holds it.
    const QModelIndex node = m_tree->indexAt(point);
    return node.isValid() && m_tree->isFolderNode(node) ? QPersistentModelIndex(node)
                                                        : QPersistentModelIndex();
}

// --- reading the tree again ------------------------------------------------------------

void LocalPane::refreshAroundCurrent(const QString &selectAfter)
{
    const QModelIndex node = m_tree->currentNode();
    if (!node.isValid())
        throw Error(qf::tr("localpane.snocurrent", "No node is selected."));
    // Both paths are taken before the refresh: a plain index such as `node` must not be used once
    // rows have been removed.
    const QString chosen = selectAfter.isEmpty() ? m_tree->textPath(node) : selectAfter;
    const QString folder = folderPart(m_tree->nodePath(node));
    // The folder that lists the node is read again, not just what is below the node, so the node's
    // own entry is renewed. An error here or in opening `folder` goes to the caller.
    m_tree->refreshBelow(m_tree->parentNode(node));
    m_tree->openPath(folder);
    // With /home/u/a.txt current and /home/u/sub/b.txt to be selected, the folders differ, so sub
    // has to be opened as well before its entry can be found.
    if (!selectAfter.isEmpty() && folderPart(selectAfter) != folder) {
        try {
            m_tree->openPath(folderPart(selectAfter));
        } catch (const Error &) {
            // below a hidden folder: the nearest shown node above it is selected
        }
    }
    // By path, not by position: folders opened above it or entries that came or went
    // before it move the node down or up, and the next download must still go where the
    // person chose. A node gone meanwhile leaves the nearest folder above it selected.
    m_tree->selectAlone(m_tree->nearestNode(chosen));
}

void LocalPane::refreshTopRow()
{
    m_tree->addToSelection(m_tree->topRowNode());
    m_tree->refreshBelow(m_tree->parentNode(m_tree->currentNode()));
    // The top row is asked for again, since the index from before the refresh may no longer be
    // valid.
    m_tree->addToSelection(m_tree->topRowNode());
}

// --- the nodes ---------------------------------------------------------------------------

QModelIndex LocalPane::rootNode() const
{
    return m_tree->rootNode();
}

QModelIndex LocalPane::currentNode() const
{
    return m_tree->currentNode();
}

QModelIndex LocalPane::topRowNode() const
{
    return m_tree->topRowNode();
}

// These are plain indexes, good only until the tree's rows next change.
QList<QModelIndex> LocalPane::nodes() const
{
    return m_tree->allNodes();
}

QString LocalPane::nodeText(const QModelIndex &node) const
{
    return m_tree->nodeText(node);
}

QString LocalPane::nodePath(const QModelIndex &node) const
{
    // This takes the tree's textPath, while the folder methods above work from the tree's own
    // nodePath.
    return m_tree->textPath(node);
}

int LocalPane::absolutePosition(const QModelIndex &node) const
{
    return m_tree->absolutePosition(node);
}

bool LocalPane::isExpanded(const QModelIndex &node) const
{
    return m_tree->isExpanded(node);
}

bool LocalPane::isSelected(const QModelIndex &node) const
{
    return m_tree->isNodeSelected(node);
}

void LocalPane::openPath(const QString &path)
{
    m_tree->openPath(path);
}

void LocalPane::selectAlone(const QModelIndex &node)
{
    m_tree->selectAlone(node);
}

void LocalPane::addToSelection(const QModelIndex &node)
{
    m_tree->addToSelection(node);
}

void LocalPane::clearSelection()
{
    // clear() drops the current index along with the selection, where the selection model's
    // clearSelection() would keep it. A download then goes to the top node's folder.
    m_tree->selectionModel()->clear();
}

// --- the toolbar -----------------------------------------------------------------------

void LocalPane::setToolbarCaption(const QString &caption)
{
    toolbar()->setCaption(caption);
}

QString LocalPane::toolbarCaption() const
{
    return toolbar()->caption();
}

} // namespace qf
