/*
 * Keeps a folder tree for a view, with a single top node, and reads a folder's entries only when
 * readChildren is called for it. Nodes own their children and point back to their parent, and a
 * model index carries the node's address, so it is good only while that node exists. Each node
 * also counts the nodes below it; readChildren keeps these counts right up to the top, and the
 * conversions between node and absolute position rest on them. Paths are put together from the
 * names on the way up, and icons are looked up on disk whenever they are asked for.
 */
#include "localtreemodel.h"

#include "folderlisting.h"
#include "rawtext.h"

#include <sys/stat.h>

namespace qf {

// `text` is one name, except in the top node, where it is the whole starting path. `row` must
// equal the node's place in its parent's children, and `subtree` must be 1 plus the subtrees of
// all children.
struct LocalTreeModel::Node
{
    QString text;
    Node *parent = nullptr;
    int row = 0;
    bool isFolder = false;
    // Set after the first read, even one that failed or found nothing; it tells an empty folder
    // from one not looked into yet.
    bool read = false;
    // This node and all nodes below it, kept up to date so that absolute positions need no
    // walk through folders with many entries.
    qsizetype subtree = 1;
    std::vector<std::unique_ptr<Node>> children;
};

LocalTreeModel::LocalTreeModel(QObject *parent) : QAbstractItemModel(parent) {}

LocalTreeModel::~LocalTreeModel() = default;

void LocalTreeModel::setRootText(const QString &rootText)
{
    // The old nodes are freed inside the reset, which tells views to drop the indexes that point
    // to them. The new top node starts unread.
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_root->text = rootText;
    m_root->isFolder = true;
    endResetModel();
}

QString LocalTreeModel::rootText() const
{
    return m_root ? m_root->text : QString();
}

QModelIndex LocalTreeModel::rootIndex() const
{
    return m_root ? createIndex(0, 0, m_root.get()) : QModelIndex();
}

// Gives null for an invalid index or one of another model, and the callers treat that as no node.
// An index kept from before its node was removed must not be passed in.
LocalTreeModel::Node *LocalTreeModel::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<Node *>(index.internalPointer());
}

// A null node gives an invalid index, which is how parent() answers for the top node.
QModelIndex LocalTreeModel::indexOf(const Node *node) const
{
    return node ? createIndex(node->row, 0, const_cast<Node *>(node)) : QModelIndex();
}

// Replaces the folder's entries with what is on disk now, as a removal of all rows followed by an
// insertion. Nodes further down go too, so their folders have to be read again. A failed read
// returns false but still drops the old entries.
bool LocalTreeModel::readChildren(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (!node || !node->isFolder)
        return false;

    int error = 0;
    const QList<FolderEntry> entries = readFolder(nodePath(index), &error);

    const qsizetype before = node->subtree;
    // Row ranges include their last row, so an empty list has no range to announce and is skipped,
    // here and for the insertion.
    if (!node->children.empty()) {
        beginRemoveRows(index, 0, static_cast<int>(node->children.size()) - 1);
        node->children.clear();
        node->subtree = 1;
        endRemoveRows();
    }
    node->read = true;
    if (!entries.isEmpty()) {
        beginInsertRows(index, 0, static_cast<int>(entries.size()) - 1);
        node->children.reserve(static_cast<size_t>(entries.size()));
        int row = 0;
        for (const FolderEntry &entry : entries) {
            auto child = std::make_unique<Node>();
            child->text = entry.name;
            child->parent = node;
            child->row = row++;
            child->isFolder = entry.isFolder;
            node->children.push_back(std::move(child));
        }
        // New children are unread and count 1 each, so no walk is needed.
        node->subtree = 1 + entries.size();
        endInsertRows();
    }
    // A folder that counted 6 nodes and now has 3 entries counts 4, so each folder above it loses
    // 2.
    const qsizetype delta = node->subtree - before;
    for (Node *up = node->parent; up; up = up->parent)
        up->subtree += delta;
    if (entries.isEmpty()) // the expand sign goes away
        emit dataChanged(index, index);
    return error == 0;
}

bool LocalTreeModel::isRead(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->read;
}

QString LocalTreeModel::nodeText(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->text : QString();
}

bool LocalTreeModel::isFolderNode(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->isFolder;
}

// Names "docs" and "a.txt" below "/home/u" give "/home/u/docs/a.txt"; below "/" they give
// "/docs/a.txt", without a double slash.
QString LocalTreeModel::textPathOf(const Node *node) const
{
    if (!node)
        return {};
    if (!node->parent)
        return node->text;
    QString path = textPathOf(node->parent);
    if (!path.endsWith(QLatin1Char('/'))) // the root folder "/" may be written as such
        path += QLatin1Char('/');
    return path + node->text;
}

QString LocalTreeModel::textPath(const QModelIndex &index) const
{
    return textPathOf(nodeOf(index));
}

// Like textPath, but a folder ends in "/", so the path alone shows which of the two it is.
QString LocalTreeModel::nodePath(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    QString path = textPathOf(node);
    if (node->isFolder && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

int LocalTreeModel::nodeCount() const
{
    return m_root ? static_cast<int>(m_root->subtree) : 0;
}

int LocalTreeModel::absolutePosition(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return -1;
    qsizetype position = 0;
    // Climbs to the top, adding the parent and all that lies in earlier siblings. If the top node
    // holds A, counting 3, and then B, B is at 1 + 3 = 4 and B's first child at 1 + 4 = 5.
    for (; node->parent; node = node->parent) {
        position += 1; // the parent itself
        const auto &siblings = node->parent->children;
        for (int i = 0; i < node->row; ++i)
            position += siblings[static_cast<size_t>(i)]->subtree;
    }
    return static_cast<int>(position);
}

QModelIndex LocalTreeModel::nodeAt(int position) const
{
    if (!m_root || position < 0 || position >= m_root->subtree)
        return {};
    const Node *node = m_root.get();
    qsizetype rest = position;
    // The reverse of absolutePosition. In the same tree, position 5 becomes 4 past the top node
    // and 1 past A; that falls inside B, which counts 2, and one step past B leaves 0 at its first
    // child.
    while (rest > 0) {
        rest -= 1; // past the node itself
        for (const auto &child : node->children) {
            if (rest < child->subtree) {
                node = child.get();
                break;
            }
            rest -= child->subtree;
        }
    }
    return indexOf(node);
}

QList<QModelIndex> LocalTreeModel::allNodes() const
{
    QList<QModelIndex> result;
    if (!m_root)
        return result;
    result.reserve(m_root->subtree);
    std::vector<const Node *> pending{m_root.get()};
    while (!pending.empty()) {
        const Node *node = pending.back();
        pending.pop_back();
        result.append(indexOf(node));
        // Children are pushed last to first, so the first is taken next. The list is thus in tree
        // order, and each node's place in it is its absolute position.
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            pending.push_back(it->get());
    }
    return result;
}

void LocalTreeModel::setIcons(const QIcon &folder, const QIcon &file)
{
    m_folderIcon = folder;
    m_fileIcon = file;
}

// Gives 0 for a folder, 1 for a file and -1 for no node. The answer comes from the disk and can
// differ from isFolder, which dates from when the parent was read.
int LocalTreeModel::imageIndex(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return -1;
    // Asked each time a node is drawn, so the icon follows the file system without a
    // cache. An entry that cannot be examined any more counts as a folder.
    QString path = textPathOf(node);
    if (path.isEmpty())
        path = QStringLiteral("/");
    const QByteArray encoded = encodeRaw(path);
    struct stat st;
    if (::lstat(encoded.constData(), &st) != 0)
        return 0;
    // lstat describes the link itself, so a second call follows it. A link to a folder counts as a
    // folder, a broken one as a file.
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        return ::stat(encoded.constData(), &target) == 0 && S_ISDIR(target.st_mode) ? 0 : 1;
    }
    return S_ISDIR(st.st_mode) ? 0 : 1;
}

QModelIndex LocalTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // Below the invalid index there is exactly one row, the top node.
    if (!parent.isValid())
        return row == 0 && m_root ? rootIndex() : QModelIndex();
    const Node *node = nodeOf(parent);
    if (!node || static_cast<size_t>(row) >= node->children.size())
        return {};
    return createIndex(row, 0, node->children[static_cast<size_t>(row)].get());
}

QModelIndex LocalTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int LocalTreeModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only the first column has children.
    if (parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return m_root ? 1 : 0;
    const Node *node = nodeOf(parent);
    // An unread folder has 0 rows until readChildren fills it, although hasChildren already says
    // true so that a view offers to expand it.
    return node ? static_cast<int>(node->children.size()) : 0;
}

int LocalTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool LocalTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_root != nullptr;
    const Node *node = nodeOf(parent);
    if (!node || !node->isFolder)
        return false;
    // An unread folder may hold entries; a read one shows what it held.
    return !node->read || !node->children.empty();
}

QVariant LocalTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Only the shown name passes through displayText; paths are built from the stored text.
        return displayText(node->text);
    case Qt::DecorationRole:
        return imageIndex(index) == 0 ? m_folderIcon : m_fileIcon;
    default:
        return {};
    }
}

Qt::ItemFlags LocalTreeModel::flags(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.parent().isValid())
        result |= Qt::ItemIsDragEnabled; // the home folder itself is never dragged away
    // This lets a view skip asking a file for children.
    if (!node->isFolder)
        result |= Qt::ItemNeverHasChildren;
    return result;
}

} // namespace qf
