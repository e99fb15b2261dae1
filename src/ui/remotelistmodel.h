#pragma once

#include "listingparse.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace qf {

// The entries of the remote folder with their size and date, folders first, in the
// client's order until the person sorts by a column. Rows are the entries in the order
// shown, so a row number is the same for the view, the selection and the handlers.
class RemoteListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        NameColumn,
        SizeColumn,
        DateColumn,
        ColumnCount
    };
    static constexpr int kClientOrder = -1; // the sort column for the client's own order

    explicit RemoteListModel(QObject *parent = nullptr);

    void setEntries(const QList<RemoteEntry> &entries);
    QStringList entryNames() const; // the remote entry names, in the order shown
    const RemoteEntry &entry(int row) const { return m_client.at(m_order.at(row)); }

    // Sorts by `column` (kClientOrder for the order the client printed), folders first
    // whatever the column; kept for later listings. Selections follow their entries.
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    QModelIndex index(int row, int column = NameColumn,
                      const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A drag of entries names the list it came from, not the entries: the window acts on
    // its selection, which the drag cannot change.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }
    static const QString kDragType;
    QByteArray dragToken() const;
    void sort(int column, Qt::SortOrder order) override { sortBy(column, order); }

    // "1.5 KiB": a size as a person reads it.
    static QString readableSize(quint64 bytes);

private:
    QList<int> sortedOrder() const;

    QList<RemoteEntry> m_client; // as the client printed them
    QList<int> m_order;          // the client's row of each row shown
    int m_sortColumn = kClientOrder;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The moment a listing date stands for, for sorting: "Dec 15 09:36" (the last six months,
// so in the past year when that date is still ahead), "Mar  5  2020" or "(unknown)"
// (earliest of all). Compared as numbers.
qint64 listingDateKey(const QString &date, const QDate &today);

} // namespace qf
