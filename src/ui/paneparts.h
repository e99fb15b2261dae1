#pragma once

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QString>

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

// A toolbar button that triggers `action` and shows its icon and tooltip; it never takes
// the focus from the pane's view.
QToolButton *addButton(ToolbarPanel *toolbar, const char *name, QAction *action);

// Adds `actions` to `view` (their keys and its context menu; nullptr is a separator) and
// enables each with `toolbar`, but for those in `alwaysEnabled`.
void bindToView(QWidget *view, ToolbarPanel *toolbar, const QList<QAction *> &actions,
                const QList<QAction *> &alwaysEnabled = {});

} // namespace qf
