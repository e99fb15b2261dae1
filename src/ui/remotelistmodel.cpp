/*
 * Shows the entries of a remote folder as a table and sorts them without moving them: m_client
 * keeps the order received, and m_order holds the client row behind each row shown. Lookups by
 * shown row go through m_order, so the two must match in length. New entries come in a model
 * reset, a new sort in a layout change that carries persistent indexes along; both take their
 * order from sortedOrder.
 */
#include "remotelistmodel.h"

#include "rawtext.h"
#include "sizedate.h"
#include "textutil.h"
#include "translation.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDate>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QPalette>

#include <algorithm>
#include <numeric>

namespace qf {

namespace {

// "mar" or "March" gives 0: the match is exact, case included.
int monthOf(QStringView name)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) {
        if (name == QLatin1String(months[i]))
            return i + 1;
    }
    return 0;
}

} // namespace

// Packs year, month and day, then four digits for the minutes, into one number: "Mar  5  2020"
// gives 20200305 and then 202003050000.
qint64 listingDateKey(const QString &date, const QDate &today)
{
    const QStringList parts = date.simplified().split(QLatin1Char(' '));
    // Also covers "(unknown)", a single part; -1 sorts before a real date.
    if (parts.size() != 3)
        return -1;
    const int month = monthOf(parts.at(0));
    const int day = parts.at(1).toInt();
    if (month == 0 || day == 0)
        return -1;
    const QString last = parts.at(2);
    const qsizetype colon = last.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return (last.toLongLong() * 10000 + month * 100 + day) * 10000;
    // A date of the last six months has no year: it is this year's unless that lies ahead.
    int year = today.year();
    // The cap at 28 keeps the date valid: "Feb 29" does not exist in a common year. Only a later
    // month goes back a year: in mid May, "Jun 1" falls in the year before and "May 30" in this
    // one.
    if (QDate(year, month, std::min(day, 28)) > today && month > today.month())
        --year;
    // 09:36 becomes 576, and 23:59 becomes 1439, which still fits the four digits.
    const int minutes = last.left(colon).toInt() * 60 + last.mid(colon + 1).toInt();
    return (qint64(year) * 10000 + month * 100 + day) * 10000 + minutes;
}

RemoteListModel::RemoteListModel(QObject *parent) : QAbstractTableModel(parent) {}

QString RemoteListModel::readableSize(quint64 bytes)
{
    return listSizeText(bytes);
}

void RemoteListModel::setEntries(const QList<RemoteEntry> &entries)
{
    beginResetModel();
    m_client = entries;
    // Reads m_client and the sort column, so it must follow the new entries; the column outlives
    // the listing.
    m_order = sortedOrder();
    endResetModel();
}

QStringList RemoteListModel::entryNames() const
{
    QStringList names;
    names.reserve(m_order.size());
    for (int i : m_order)
        names << m_client.at(i).name;
    return names;
}

QList<int> RemoteListModel::sortedOrder() const
{
    QList<int> order(m_client.size());
    std::iota(order.begin(), order.end(), 0);
    // The identity: three entries give 0, 1, 2, and the folder rule below is not applied.
    if (m_sortColumn == kClientOrder)
        return order;
    // Under the C locale Qt compares by code points, numeric mode or not ("file10" before
    // "file2"): natural order then comes from English.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QDate today = QDate::currentDate();
    QList<qint64> dateKeys;
    // One key per client row, worked out before the sort so that comparisons parse no text.
    if (m_sortColumn == DateColumn) {
        for (const RemoteEntry &entry : m_client)
            dateKeys << listingDateKey(entry.date, today);
    }
    const bool descending = m_sortOrder == Qt::DescendingOrder;
    auto less = [&](int a, int b) {
        const RemoteEntry &x = m_client.at(a);
        const RemoteEntry &y = m_client.at(b);
        if (x.isFolder() != y.isFolder())
            return x.isFolder(); // folders first in either direction
        int cmp = 0;
        switch (m_sortColumn) {
        case SizeColumn:
            cmp = x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
            break;
        case DateColumn:
            cmp = dateKeys.at(a) < dateKeys.at(b) ? -1 : (dateKeys.at(a) > dateKeys.at(b) ? 1 : 0);
            break;
        default:
            break;
        }
        // Names settle ties, and decide alone for the name column, which leaves cmp at 0.
        if (cmp == 0)
            cmp = collator.compare(displayText(x.name), displayText(y.name));
        // Swapping the test, not the list, keeps folders first and leaves equal entries in the
        // client's order both ways.
        return descending ? cmp > 0 : cmp < 0;
    };
    std::stable_sort(order.begin(), order.end(), less);
    return order;
}

void RemoteListModel::sortBy(int column, Qt::SortOrder order)
{
    if (column < kClientOrder || column >= ColumnCount)
        column = kClientOrder;
    m_sortColumn = column;
    m_sortOrder = order;

    // Views save their indexes as persistent ones on this signal, so the list of those is read
    // after it.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QList<int> sorted = sortedOrder();
    // The inverse of the new order: sorted 2, 0, 1 gives 1, 2, 0, so an index on old row 2, with
    // the client's order shown before, moves to row 0.
    QList<int> newRowOfClient(m_client.size());
    for (int row = 0; row < sorted.size(); ++row)
        newRowOfClient[sorted.at(row)] = row;
    // The selection and the current entry follow their entries to their new rows.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to << createIndex(newRowOfClient.at(m_order.at(index.row())), index.column());
    // Not earlier: the loop above finds each index's client row through the old order.
    m_order = sorted;
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QModelIndex RemoteListModel::index(int row, int column, const QModelIndex &parent) const
{
    return QAbstractTableModel::index(row, column, parent);
}

int RemoteListModel::rowCount(const QModelIndex &parent) const
{
    // A tree view would otherwise look for the whole list again under each entry.
    return parent.isValid() ? 0 : int(m_order.size());
}

int RemoteListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RemoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_order.size())
        return {};
    const RemoteEntry &entry = this->entry(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return displayText(entry.name);
        case SizeColumn:
            return entry.isFolder() ? QString() : readableSize(entry.size);
        case DateColumn:
            return shownDate(entry.date);
        }
        return {};
    case Qt::AccessibleTextRole:
        return index.column() == NameColumn ? displayText(entry.name)
                                            : data(index, Qt::DisplayRole);
    case Qt::ToolTipRole:
        if (!entry.isUsable())
            return plainToolTip(entry.unusable); // it names the entry
        if (index.column() == SizeColumn && !entry.isFolder())
            return byteCountText(entry.size);
        return {};
    case Qt::ForegroundRole:
        if (!entry.isUsable())
            return QGuiApplication::palette().brush(QPalette::Disabled, QPalette::Text);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    return {};
}

QVariant RemoteListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return qf::tr("unit1.scolumnname", "Name");
    case SizeColumn:
        return qf::tr("unit1.scolumnsize", "Size");
    case DateColumn:
        return qf::tr("unit1.scolumndate", "Date");
    }
    return {};
}

Qt::ItemFlags RemoteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Entries that are not usable stay selectable and draggable too; only their colour and tooltip
    // mark them.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

const QString RemoteListModel::kDragType = QStringLiteral("application/x-quillfold-remote-entries");

// The process id tells programs apart, the address the lists within one.
QByteArray RemoteListModel::dragToken() const
{
    // Another window of the program, in this process or another, has a list of its own.
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(this), 16);
}

QStringList RemoteListModel::mimeTypes() const
{
    return {kDragType};
}

QMimeData *RemoteListModel::mimeData(const QModelIndexList &indexes) const
{
    // With nothing to drag, the null result keeps the view from starting a drag; otherwise the
    // caller owns the object.
    if (indexes.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(kDragType, dragToken());
    return data;
}

} // namespace qf
