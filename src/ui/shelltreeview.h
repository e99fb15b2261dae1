#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QTreeView>

class QIcon;
class QMimeData;

namespace qf {

class LocalTreeModel;

// The local file tree: one top node for the root folder, each folder read when it is
// expanded. Nodes are model indexes of its own model. Operations that fail raise qf::Error.
class ShellTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit ShellTreeView(QWidget *parent = nullptr);
    ~ShellTreeView() override;

    // Makes `path` (a folder, no trailing "/") the only top node, expanded. Throws when
    // it is not an existing folder.
    void setRoot(const QString &path);
    QModelIndex rootNode() const;

    // 0 a folder, 1 a file: the two icons the nodes are drawn with.
    void setIcons(const QIcon &folder, const QIcon &file);

    QString nodeText(const QModelIndex &node) const;
    bool isFolderNode(const QModelIndex &node) const;
    QString nodePath(const QModelIndex &node) const; // folders end with "/"; "" for none
    QString textPath(const QModelIndex &node) const; // no trailing "/"
    int absolutePosition(const QModelIndex &node) const;
    QModelIndex nodeAt(int position) const; // throws when position >= node count
    int nodeCount() const;
    QModelIndex currentNode() const; // invalid when nothing is selected
    QModelIndex topRowNode() const;
    QModelIndex parentNode(const QModelIndex &node) const; // invalid for the root

    // Every node in absolute (depth-first) order, kept children of collapsed folders too.
    QList<QModelIndex> allNodes() const;
    bool isNodeSelected(const QModelIndex &node) const;

    void refreshBelow(const QModelIndex &node); // throws when the root folder is gone
    void openPath(const QString &path);         // throws when the path cannot be opened
    // The node of `path` among the nodes read so far, or the deepest one on its way there:
    // the root for a path outside the tree. Reads nothing, opens nothing.
    QModelIndex nearestNode(const QString &path) const;
    void selectAlone(const QModelIndex &node);
    void addToSelection(const QModelIndex &node);

    LocalTreeModel *treeModel() const;

    // The selected nodes as a desktop drag carries files: file:// URLs in tree order. The
    // top node is left out; nullptr when nothing else is selected.
    QMimeData *selectionDragData() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    bool viewportEvent(QEvent *event) override;

private:
    void onExpanded(const QModelIndex &node);
    QModelIndex childNamed(const QModelIndex &parent, const QString &name) const;
    // Reads the folder of `node` anew and leaves the node expanded, or collapsed when no
    // entry is shown.
    void readAndSettle(const QModelIndex &node);
    void expandNode(const QModelIndex &node);
    bool isShown(const QModelIndex &node) const;
    void scrollIfShown(const QModelIndex &node);
    // A folder node that a click has just made current and selected is expanded.
    bool expandIfNewlySelected(const QModelIndex &before);
    // Enter opens the current folder, or closes it, as a double click does; false when the
    // current node is no folder.
    bool toggleCurrentFolder();
    // Selects `node` with `command` and starts Shift's next range there.
    void selectFromProgram(const QModelIndex &node, QItemSelectionModel::SelectionFlags command);

    LocalTreeModel *m_model;
    QPersistentModelIndex m_expandedByPress; // until the double click that may follow
    // What a selection without a key or mouse event does (selectFromProgram, a typed name).
    QItemSelectionModel::SelectionFlags m_commandWithoutEvent =
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    bool m_readingItself = false; // an expansion made while reading: no second read
};

} // namespace qf
