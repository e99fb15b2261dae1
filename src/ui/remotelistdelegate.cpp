#include "remotelistdelegate.h"

#include <QApplication>
#include <QPainter>

namespace qf {

RemoteListDelegate::RemoteListDelegate(QIcon folder, QIcon file, QObject *parent)
    : QStyledItemDelegate(parent), m_folder(std::move(folder)), m_file(std::move(file))
{
}

int RemoteListDelegate::iconIndex(const QString &entry)
{
    return entry.startsWith(QLatin1Char('/')) ? 0 : 1;
}

void RemoteListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    const QString entry = index.data(Qt::DisplayRole).toString();
    const QRect rect = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;

    painter->save();
    painter->fillRect(rect, selected ? palette.highlight() : palette.base());
    painter->setFont(option.font);
    // The model greys entries that no action may touch; a selected row keeps the
    // highlight's own text colour, so that it stays readable on the highlight.
    const QVariant foreground = index.data(Qt::ForegroundRole);
    QColor ink = palette.text().color();
    if (selected)
        ink = palette.highlightedText().color();
    else if (foreground.canConvert<QBrush>())
        ink = foreground.value<QBrush>().color();
    painter->setPen(ink);
    const QFontMetrics metrics(option.font);
    // The text's top edge sits half an item below the top, less half the height of "A",
    // plus one; drawText takes the baseline, hence the ascent.
    const int textTop = rect.top() + kItemHeight / 2 - metrics.height() / 2 + 1;
    painter->drawText(rect.left() + 27, textTop + metrics.ascent(), entry);
    const QIcon &icon = iconIndex(entry) == 0 ? m_folder : m_file;
    const QPixmap pixmap = icon.pixmap(QSize(kIconSize, kIconSize));
    painter->drawPixmap(QRect(rect.left() + 2, rect.top() + (kItemHeight - kIconSize) / 2 + 2,
                              kIconSize, kIconSize),
                        pixmap);
    painter->restore();
}

QSize RemoteListDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return {kScrollWidth, kItemHeight};
}

} // namespace qf
