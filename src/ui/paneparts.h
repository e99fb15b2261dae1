#pragma once

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>

class QAbstractItemView;
class QAction;
class QObject;
class QToolButton;
class QWidget;

namespace qf {

class ToolbarPanel;

// What the panes of the window have in common: their fonts, their toolbars' measures and
// how a command becomes an action and a button.

inline constexpr int kToolbarHeight = 56;
inline constexpr int kButtonSize = 40;
inline constexpr int kButtonTop = 8;

QFont sansFont(bool bold = false);

// An action of the window: its text, icon, keys, and its hint as status tip and tooltip
// (the tooltip adds the first key). A key belongs to the pane whose view the action is
// added to: F5 uploads from the tree and downloads from the list.
QAction *makeAction(QObject *owner, const char *name, const QString &text, const QString &hint,
                    const QString &icon, const QList<QKeySequence> &keys = {});

// Gives `action` a new hint, as its status tip and, with its first key, its tooltip.
void setActionHint(QAction *action, const QString &hint);

// The thin strip at the top of a pane that shows, in the highlight colour, that the pane
// has the keyboard focus: the keys of the window act there.
QWidget *makeActiveStrip(QWidget *pane);
// Marks the pane of `strip` and `view` active or resting: a resting pane's selection is
// drawn muted, so that only one pane looks like the one the keys go to.
void showPaneActive(QWidget *strip, QAbstractItemView *view, bool active);

// A toolbar button that triggers `action` and shows its icon and tooltip; it never takes
// the focus from the pane's view.
QToolButton *addButton(ToolbarPanel *toolbar, const char *name, QAction *action);

// Adds `actions` to `view` (their keys and its context menu; nullptr is a separator) and
// enables each with `toolbar`, but for those in `alwaysEnabled`.
void bindToView(QWidget *view, ToolbarPanel *toolbar, const QList<QAction *> &actions,
                const QList<QAction *> &alwaysEnabled = {});

} // namespace qf
