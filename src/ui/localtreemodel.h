#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <vector>

namespace qf {

// The nodes of the local tree: one top node for the root folder, below it the entries of
// every folder that has been read. A folder is read only when asked (on expansion or a
// refresh), synchronously, and its rows arrive in one insertion. Node paths are built from
// the node texts, never stored, so a node costs little more than its name. Texts and paths
// are raw text (rawtext.h), byte for byte the names on disk; only the shown text marks the
// bytes that are not UTF-8.
class LocalTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit LocalTreeModel(QObject *parent = nullptr);
    ~LocalTreeModel() override;

    // Discards every node and makes one unread top node with the text `rootText` (the root
    // folder without its trailing "/").
    void setRootText(const QString &rootText);
    QString rootText() const;
    bool hasRoot() const { return m_root != nullptr; }
    QModelIndex rootIndex() const;

    // Discards the child nodes of `node` and reads its folder anew. Returns false when the
    // folder could not be read; it then has no child nodes.
    bool readChildren(const QModelIndex &node);
    // Whether the folder of `node` has been read since the node was made.
    bool isRead(const QModelIndex &node) const;

    QString nodeText(const QModelIndex &node) const;
    bool isFolderNode(const QModelIndex &node) const;
    QString nodePath(const QModelIndex &node) const;
    QString textPath(const QModelIndex &node) const;

    int nodeCount() const;
    int absolutePosition(const QModelIndex &node) const; // -1 for no node
    QModelIndex nodeAt(int position) const;              // invalid past the end
    QList<QModelIndex> allNodes() const;

    void setIcons(const QIcon &folder, const QIcon &file);
    // The icon a node is drawn with, decided from the file system at the time of asking:
    // 0 the folder icon, 1 the file icon; -1 for no node.
    int imageIndex(const QModelIndex &node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    QString textPathOf(const Node *node) const;

    std::unique_ptr<Node> m_root;
    QIcon m_folderIcon;
    QIcon m_fileIcon;
};

} // namespace qf
