#include "shelltreeview.h"

#include "error.h"
#include "folderlisting.h"
#include "localtreemodel.h"
#include "rawtext.h"
#include "textutil.h"
#include "translation.h"

#include <QDir>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>

#include <sys/stat.h>

namespace qf {

namespace {

bool existsAt(const QString &path)
{
    struct stat st;
    return ::stat(encodeRaw(path).constData(), &st) == 0;
}

// A file URL that carries the path's bytes exactly, also those that are not UTF-8: Qt's
// fromLocalFile would take them for text and drop them.
QUrl fileUrlOf(const QString &path)
{
    return QUrl::fromEncoded("file://" + encodeRaw(path).toPercentEncoding("/"), QUrl::StrictMode);
}

// The root text of the home folder "/" is empty; the folder itself is still "/".
QString folderOfRootText(const QString &rootText)
{
    return rootText.isEmpty() ? QStringLiteral("/") : rootText;
}

} // namespace

ShellTreeView::ShellTreeView(QWidget *parent) : QTreeView(parent), m_model(new LocalTreeModel(this))
{
    setModel(m_model);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    setFrameShape(QFrame::NoFrame);
    QFont treeFont(QStringLiteral("Sans"));
    treeFont.setPixelSize(13);
    setFont(treeFont);
    setIconSize(QSize(22, 22));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The top row node is the row the scroll bar stands on.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true); // a folder of 100,000 files is laid out without measuring
    setRootIsDecorated(true);
    setAnimated(false);
    // Qt scrolls to a new current node by expanding its ancestors, and every expansion
    // reads a folder anew: a node kept below a collapsed folder would be discarded by
    // being selected. Scrolling is done here instead, only to nodes already shown.
    setAutoScroll(false);

    QPalette colours = palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);

    connect(this, &QTreeView::expanded, this, &ShellTreeView::onExpanded);
}

ShellTreeView::~ShellTreeView() = default;

LocalTreeModel *ShellTreeView::treeModel() const
{
    return m_model;
}

void ShellTreeView::setRoot(const QString &path)
{
    if (!folderExists(folderOfRootText(path)))
        throw Error(qf::tr("shelltreeview.snofolder", "The folder \"%1\" does not exist.")
                        .arg(displayText(folderOfRootText(path))));
    m_model->setRootText(path);
    expandNode(rootNode());
    scrollToTop();
}

QModelIndex ShellTreeView::rootNode() const
{
    return m_model->rootIndex();
}

void ShellTreeView::setIcons(const QIcon &folder, const QIcon &file)
{
    m_model->setIcons(folder, file);
    viewport()->update();
}

QString ShellTreeView::nodeText(const QModelIndex &node) const
{
    return m_model->nodeText(node);
}

bool ShellTreeView::isFolderNode(const QModelIndex &node) const
{
    return m_model->isFolderNode(node);
}

QString ShellTreeView::nodePath(const QModelIndex &node) const
{
    return m_model->nodePath(node);
}

QString ShellTreeView::textPath(const QModelIndex &node) const
{
    return m_model->textPath(node);
}

int ShellTreeView::absolutePosition(const QModelIndex &node) const
{
    return m_model->absolutePosition(node);
}

QModelIndex ShellTreeView::nodeAt(int position) const
{
    const QModelIndex node = m_model->nodeAt(position);
    if (!node.isValid())
        throw Error(qf::tr("shelltreeview.snonodeat", "The tree has no node at position %1.")
                        .arg(position));
    return node;
}

int ShellTreeView::nodeCount() const
{
    return m_model->nodeCount();
}

QModelIndex ShellTreeView::currentNode() const
{
    const QItemSelectionModel *selection = selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current;
    // Ctrl+click can take the current node out of the selection; another selected node
    // then stands for it. With nothing selected there is no current node.
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

QModelIndex ShellTreeView::topRowNode() const
{
    if (!m_model->hasRoot())
        return {};
    const_cast<ShellTreeView *>(this)->executeDelayedItemsLayout();
    // Scrolling goes by whole rows, so the scroll bar's value counts the shown rows above
    // the top one. Walk the shown nodes in order to find it.
    int rowsAbove = std::max(0, verticalScrollBar()->value());
    QModelIndex node = rootNode();
    QModelIndex last = node;
    while (node.isValid()) {
        if (rowsAbove-- == 0)
            return node;
        last = node;
        if (isExpanded(node) && m_model->rowCount(node) > 0) {
            node = m_model->index(0, 0, node);
            continue;
        }
        // next shown sibling, or that of an ancestor
        QModelIndex up = node;
        node = QModelIndex();
        while (up.isValid()) {
            const QModelIndex parent = up.parent();
            if (!parent.isValid())
                break;
            if (up.row() + 1 < m_model->rowCount(parent)) {
                node = m_model->index(up.row() + 1, 0, parent);
                break;
            }
            up = parent;
        }
    }
    return last;
}

QModelIndex ShellTreeView::parentNode(const QModelIndex &node) const
{
    return m_model->parent(node);
}

QList<QModelIndex> ShellTreeView::allNodes() const
{
    return m_model->allNodes();
}

bool ShellTreeView::isNodeSelected(const QModelIndex &node) const
{
    return node.isValid() && selectionModel()->isSelected(node);
}

void ShellTreeView::refreshBelow(const QModelIndex &node)
{
    if (!m_model->hasRoot())
        throw Error(qf::tr("shelltreeview.snoroot", "The tree has no root folder."));
    if (!node.isValid() || node == rootNode()) {
        const QString rootText = m_model->rootText();
        setRoot(rootText);
        return;
    }
    if (m_model->isFolderNode(node))
        readAndSettle(node);
}

void ShellTreeView::openPath(const QString &path)
{
    if (!m_model->hasRoot())
        throw Error(qf::tr("shelltreeview.snoroot", "The tree has no root folder."));
    const QString rootText = m_model->rootText();
    const QString rootFolder =
        rootText.endsWith(QLatin1Char('/')) ? rootText : rootText + QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(path);
    const bool isRoot = cleaned == folderOfRootText(rootText);
    if (!isRoot && !cleaned.startsWith(rootFolder))
        throw Error(qf::tr("shelltreeview.soutside", "\"%1\" is not below \"%2\".")
                        .arg(displayText(path), displayText(folderOfRootText(rootText))));
    if (!existsAt(path))
        throw Error(
            qf::tr("shelltreeview.snopath", "\"%1\" does not exist.").arg(displayText(path)));

    if (isRoot) {
        expandNode(rootNode());
        addToSelection(rootNode());
        return;
    }
    QStringList pieces = path.mid(rootFolder.size()).split(QLatin1Char('/'));
    if (!pieces.isEmpty() && pieces.last().isEmpty())
        pieces.removeLast();
    for (const QString &piece : pieces) {
        if (isHiddenName(piece))
            throw Error(qf::tr("shelltreeview.shidden", "\"%1\" passes through a hidden folder.")
                            .arg(displayText(path)));
    }

    QModelIndex parent = rootNode();
    for (const QString &piece : pieces) {
        const QModelIndex match = childNamed(parent, piece);
        if (!match.isValid())
            return;
        expandNode(match);
        // Reading can discard nodes but never the one just expanded, so `match` holds.
        addToSelection(match);
        parent = match;
    }
}

QModelIndex ShellTreeView::childNamed(const QModelIndex &parent, const QString &name) const
{
    const int rows = m_model->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = m_model->index(row, 0, parent);
        if (m_model->nodeText(child) == name)
            return child;
    }
    return {};
}

QModelIndex ShellTreeView::nearestNode(const QString &path) const
{
    if (!m_model->hasRoot())
        return {};
    const QString rootText = m_model->rootText();
    const QString rootFolder =
        rootText.endsWith(QLatin1Char('/')) ? rootText : rootText + QLatin1Char('/');
    QModelIndex node = rootNode();
    if (!path.startsWith(rootFolder))
        return node;
    const QStringList pieces = path.mid(rootFolder.size()).split(QLatin1Char('/'));
    for (const QString &piece : pieces) {
        if (piece.isEmpty())
            continue;
        const QModelIndex child = childNamed(node, piece);
        if (!child.isValid())
            break;
        node = child;
    }
    return node;
}

void ShellTreeView::selectAlone(const QModelIndex &node)
{
    if (!node.isValid())
        throw Error(qf::tr("shelltreeview.snonode", "No node to select."));
    selectFromProgram(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ShellTreeView::addToSelection(const QModelIndex &node)
{
    if (!node.isValid())
        throw Error(qf::tr("shelltreeview.snonode", "No node to select."));
    selectFromProgram(node, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ShellTreeView::selectFromProgram(const QModelIndex &node,
                                      QItemSelectionModel::SelectionFlags command)
{
    // The view's own setCurrentIndex is the one way to move the start of Shift's ranges:
    // after a refresh has selected a node, Shift+Down reaches from that node, not from one
    // the person left before. The command comes through selectionCommand without an event.
    QScopedValueRollback<QItemSelectionModel::SelectionFlags> rollback(m_commandWithoutEvent,
                                                                       command);
    setCurrentIndex(node);
}

void ShellTreeView::onExpanded(const QModelIndex &node)
{
    if (m_readingItself)
        return;
    readAndSettle(node);
}

void ShellTreeView::readAndSettle(const QModelIndex &node)
{
    // A folder that cannot be read (no permission, gone meanwhile) just shows no entries.
    m_model->readChildren(node);
    QScopedValueRollback<bool> quiet(m_readingItself, true);
    if (m_model->rowCount(node) == 0)
        collapse(node);
    else if (!isExpanded(node))
        expand(node);
}

void ShellTreeView::expandNode(const QModelIndex &node)
{
    if (!m_model->isFolderNode(node) || isExpanded(node))
        return;
    expand(node); // reads the folder through onExpanded
    // Qt records the expansion even when the view has not laid out the node yet; a folder
    // read before, whose signal did not come, is read here.
    if (!m_model->isRead(node))
        readAndSettle(node);
}

bool ShellTreeView::isShown(const QModelIndex &node) const
{
    for (QModelIndex up = node.parent(); up.isValid(); up = up.parent()) {
        if (!isExpanded(up))
            return false;
    }
    return node.isValid();
}

void ShellTreeView::scrollIfShown(const QModelIndex &node)
{
    if (isVisible() && isShown(node))
        scrollTo(node);
}

void ShellTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    scrollIfShown(current);
}

QMimeData *ShellTreeView::selectionDragData() const
{
    QList<QUrl> urls;
    for (const QModelIndex &node : allNodes()) {
        if (node != rootNode() && isNodeSelected(node))
            urls << fileUrlOf(textPath(node));
    }
    if (urls.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void ShellTreeView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions)
    QMimeData *data = selectionDragData();
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(m_model->data(currentIndex(), Qt::DecorationRole).value<QIcon>().pixmap(22));
    // Only ever a copy: a file manager that took a move would delete the local file.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ShellTreeView::mousePressEvent(QMouseEvent *event)
{
    const QPersistentModelIndex before = currentIndex();
    QTreeView::mousePressEvent(event);
    m_expandedByPress = QPersistentModelIndex();
    if (event->button() == Qt::LeftButton && expandIfNewlySelected(before))
        m_expandedByPress = currentIndex();
}

void ShellTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click of a double click has expanded the folder already; the second
    // must not fold it up again.
    if (m_expandedByPress.isValid() && indexAt(event->position().toPoint()) == m_expandedByPress) {
        m_expandedByPress = QPersistentModelIndex();
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void ShellTreeView::keyPressEvent(QKeyEvent *event)
{
    // Moving with the keys opens nothing, so that Down walks past folders as in a file
    // manager and no folder is read on the way; Right, "+", "*" (Qt's own) and Enter open.
    const bool plainEnter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plainEnter && toggleCurrentFolder()) {
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool ShellTreeView::toggleCurrentFolder()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !m_model->isFolderNode(current))
        return false;
    if (isExpanded(current))
        collapse(current);
    else
        expandNode(current);
    return true;
}

bool ShellTreeView::expandIfNewlySelected(const QModelIndex &before)
{
    // Only what the person clicks: the nodes that the local refresh selects again are left
    // as they are, and none of their folders is read once more.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current == before || !isNodeSelected(current))
        return false;
    if (!m_model->isFolderNode(current) || isExpanded(current))
        return false;
    expandNode(current);
    return true;
}

QItemSelectionModel::SelectionFlags ShellTreeView::selectionCommand(const QModelIndex &index,
                                                                    const QEvent *event) const
{
    // Pressing and moving the mouse drags the selected nodes away (startDrag): it selects
    // nothing beyond the pressed node. Shift and Ctrl select as in any file manager.
    if (event && event->type() == QEvent::MouseMove)
        return QItemSelectionModel::NoUpdate;
    // Without an event it is the program that selects, or a typed name: a Shift held down
    // meanwhile for a capital letter must not turn it into a range.
    if (!event)
        return m_commandWithoutEvent;
    return QTreeView::selectionCommand(index, event);
}

bool ShellTreeView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTreeView::viewportEvent(event);
    // A node text shows as a tooltip only where the row cuts it off.
    const auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex node = indexAt(help->pos());
    if (node.isValid()) {
        const QRect rect = visualRect(node);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = rect;
        if (itemDelegateForIndex(node)->sizeHint(option, node).width() > rect.width()) {
            QToolTip::showText(help->globalPos(),
                               plainToolTip(displayText(m_model->nodeText(node))), viewport(),
                               rect);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace qf
