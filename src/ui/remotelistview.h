#pragma once

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QString>
#include <QTreeView>

namespace qf {

struct RemoteEntry;

// The remote list's view. Typing the start of a name makes its entry current, as in any
// list; a folder, shown as "/Photos", is found by "pho" as well as by "/pho".
class RemoteListView : public QTreeView
{
    Q_OBJECT
public:
    explicit RemoteListView(QWidget *parent = nullptr);

    // Qt's rules: the letters typed within the keyboard input interval add up, the same
    // letter again steps to the next entry that begins with it, an empty text ends the
    // search, and the search wraps around. Unlike Qt's, it reads names as the rule above.
    void keyboardSearch(const QString &search) override;

    // Whether typing `typed` finds `entry`: its shown name begins with it, or, for a folder
    // that can be acted on, the name without the "/" does. No case.
    static bool typedFinds(const RemoteEntry &entry, const QString &typed);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;

private:
    // The first row from `from` on, wrapping around, that `typed` finds; -1 when none.
    int findRow(const QString &typed, int from) const;

    QString m_typed;
    QElapsedTimer m_sinceLastKey;
    bool m_searching = false; // the found entry is selected alone, whatever key is held
};

} // namespace qf
