#include "remotelistview.h"

#include "rawtext.h"
#include "remotelistmodel.h"

#include <QApplication>
#include <QScopedValueRollback>

namespace qf {

RemoteListView::RemoteListView(QWidget *parent) : QTreeView(parent) {}

bool RemoteListView::typedFinds(const RemoteEntry &entry, const QString &typed)
{
    const QString shown = displayText(entry.name);
    if (shown.startsWith(typed, Qt::CaseInsensitive))
        return true;
    // A file name never begins with "/", so the "/" marks a folder for sure. An entry that
    // cannot be acted on carries the line it was read from, which goes by its shown text.
    return entry.isUsable() && entry.isFolder() &&
           QStringView(shown).mid(1).startsWith(typed, Qt::CaseInsensitive);
}

int RemoteListView::findRow(const QString &typed, int from) const
{
    const auto *list = qobject_cast<const RemoteListModel *>(model());
    const int rows = list ? list->rowCount() : 0;
    for (int step = 0; step < rows; ++step) {
        const int row = (from + step) % rows;
        if (typedFinds(list->entry(row), typed))
            return row;
    }
    return -1;
}

void RemoteListView::keyboardSearch(const QString &search)
{
    if (!qobject_cast<const RemoteListModel *>(model())) {
        QTreeView::keyboardSearch(search);
        return;
    }
    const bool goesOn = !search.isEmpty() && m_sinceLastKey.isValid() &&
                        m_sinceLastKey.elapsed() <= QApplication::keyboardInputInterval();
    m_sinceLastKey.start();
    m_typed = goesOn ? m_typed + search : search;
    if (m_typed.isEmpty())
        return;
    // A new search, or the same letter again, looks past the current entry: "p", "p", "p"
    // steps through the entries that begin with "p".
    const bool sameLetter = m_typed.count(m_typed.front()) == m_typed.size();
    const bool pastCurrent = !goesOn || sameLetter;
    const QModelIndex current = currentIndex();
    const int from = !current.isValid() ? 0 : current.row() + (pastCurrent ? 1 : 0);
    const int row = findRow(sameLetter ? m_typed.left(1) : m_typed, from);
    if (row < 0)
        return;
    QScopedValueRollback<bool> searching(m_searching, true);
    setCurrentIndex(model()->index(row, current.isValid() ? current.column() : 0));
}

QItemSelectionModel::SelectionFlags RemoteListView::selectionCommand(const QModelIndex &index,
                                                                     const QEvent *event) const
{
    // A capital letter is typed with Shift held down: the entry found is selected alone all
    // the same, not as the end of a range.
    if (!event && m_searching)
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return QTreeView::selectionCommand(index, event);
}

} // namespace qf
