#pragma once

#include <QIcon>
#include <QStyledItemDelegate>

namespace qf {

// Draws one remote entry: the background (the highlight when selected), the name at 27
// pixels from the left in the model's foreground colour (unless selected), then the folder
// or file icon at 2 pixels from the left.
class RemoteListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kItemHeight = 24;
    static constexpr int kIconSize = 22;
    static constexpr int kScrollWidth = 498;

    RemoteListDelegate(QIcon folder, QIcon file, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The icon an entry is drawn with: 0 the folder for an entry that begins with "/",
    // 1 the file for any other, the empty entry included.
    static int iconIndex(const QString &entry);

private:
    QIcon m_folder;
    QIcon m_file;
};

} // namespace qf
