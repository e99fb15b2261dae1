#pragma once

#include "scriptbuilders.h"

#include "paneframe.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>

class QAction;
class QToolButton;

namespace qf {

class ShellTreeView;
class ToolbarPanel;

// The left pane: the local file tree from the home folder down and the toolbar of the
// local commands. Its nodes are the tree's model indexes. It says which command the
// person chose; the window carries the commands out.
class LocalPane : public PaneFrame
{
    Q_OBJECT
public:
    explicit LocalPane(QWidget *parent);

    // The pane's commands for the window's Local menu.
    QList<QAction *> menuActions() const;
    // The tree's viewport, where remote entries are dropped to be downloaded.
    QWidget *dropSurface() const;
    void focusTree();
    // Where an upload goes, for the upload's hint: "Copy to Cloud: to <place>".
    void setUploadTarget(const QString &place);

    // --- what the person chose -------------------------------------------------------------
    // Makes `path` the tree's only top node and selects it; throws when it is no folder.
    void showRoot(const QString &path);
    // The folder a download writes into: the current node's, or the top node's when none
    // is selected, where the person sees what arrives.
    QString downloadFolder() const;
    // The folder the current node is in (a folder node's own path); throws when none is.
    QString currentFolder() const;
    // The selected objects in tree order.
    QList<UploadNode> selectedObjects() const;
    // The folder node at `point` of the drop surface; invalid over anything else.
    QPersistentModelIndex folderNodeAt(const QPoint &point) const;

    // --- reading the tree again ------------------------------------------------------------
    // Reads the current node's folder again and selects the current node again, found by
    // its path, or the node of `selectAfter` when that is given (a path in the same folder
    // or below it). Throws when there is no current node or its folder cannot be read.
    void refreshAroundCurrent(const QString &selectAfter = QString());
    // Reads the top row's folder again, keeping the top row selected.
    void refreshTopRow();

    // --- the nodes ---------------------------------------------------------------------------
    QModelIndex rootNode() const;
    QModelIndex currentNode() const; // invalid when nothing is selected
    QModelIndex topRowNode() const;
    // Every node in tree order, kept children of collapsed folders too.
    QList<QModelIndex> nodes() const;
    QString nodeText(const QModelIndex &node) const;
    QString nodePath(const QModelIndex &node) const; // no trailing "/"
    int absolutePosition(const QModelIndex &node) const;
    bool isExpanded(const QModelIndex &node) const;
    bool isSelected(const QModelIndex &node) const;
    void openPath(const QString &path); // throws when the path cannot be opened
    void selectAlone(const QModelIndex &node);
    void addToSelection(const QModelIndex &node);
    void clearSelection();

    // --- the toolbar -----------------------------------------------------------------------
    // A caption behind the buttons: what Escape does while a command runs.
    void setToolbarCaption(const QString &caption);
    QString toolbarCaption() const;

signals:
    void uploadRequested();
    void newFolderRequested();
    void refreshRequested();
    // The current node moved: the folder a download writes into may have changed.
    void currentNodeChanged();

private:
    void buildActions();
    void buildToolbar();
    void buildTree();

    ShellTreeView *m_tree = nullptr;
    QAction *m_upload = nullptr;
    QAction *m_newFolder = nullptr;
    QAction *m_refresh = nullptr;
};

} // namespace qf
