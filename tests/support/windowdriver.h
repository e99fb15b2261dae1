#pragma once

// Drives the main window in tests as a person would: waits for its runs, opens remote
// folders, selects remote entries and local nodes, reads the summary, and presses keys,
// buttons and the mouse on the controls a person points at. Tests read and set what the
// panes show through the panes' own interfaces; the controls themselves are found here
// only, by the names the window gives them, for input a person makes with keys and mouse.

#include "localpane.h"
#include "mainwindow.h"
#include "prompter.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "shelltreeview.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace qf::test {

inline constexpr int kRunTimeout = 30000;

// A main window for one test function, shown, asking `prompter`; dropForm() ends it.
inline MainWindow *showForm(Prompter *prompter)
{
    auto *form = new MainWindow(nullptr, prompter);
    form->show();
    return form;
}

// Deletes the window of a test function, then its prompter.
template <typename P> void dropForm(MainWindow *&form, P *&prompter)
{
    delete form;
    form = nullptr;
    delete prompter;
    prompter = nullptr;
}

// The window's summary line: what the last command or copy came to.
inline QString summaryOf(const MainWindow &form)
{
    return form.runPanel()->statusText();
}

// No command run is pending and no run of any kind is under way.
inline bool idle(const MainWindow &form)
{
    return form.commandScript.isEmpty() && form.runHub()->liveRuns() == 0;
}

inline bool waitIdle(const MainWindow &form, int timeout = kRunTimeout)
{
    return QTest::qWaitFor([&] { return idle(form); }, timeout);
}

// Shown and made the active window, its first listing ended. False when it never became
// active or the listing did not end in time.
inline bool openForm(MainWindow &form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    return QTest::qWaitForWindowActive(&form) && waitIdle(form, 20000);
}

// Makes `folder` the current remote folder and waits until its list shows.
inline bool openRemote(MainWindow &form, const QString &folder)
{
    if (!waitIdle(form))
        return false;
    form.setCurrentRemoteFolder(folder);
    form.listRemoteFolder();
    return QTest::qWaitFor([&] { return idle(form) && form.remotePane()->showsCurrentFolder(); },
                           kRunTimeout);
}

inline QTreeView *remoteView(const MainWindow &form);

// Selects exactly `rows` of the remote list, whole rows; the last becomes the current
// entry, as after Ctrl+clicks on them in that order.
inline void selectRemoteRows(MainWindow &form, const QList<int> &rows)
{
    QTreeView *view = remoteView(form);
    QItemSelectionModel *selection = view->selectionModel();
    selection->clear();
    for (int row : rows)
        selection->setCurrentIndex(view->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// What a drag of the selected remote entries carries: what the list's model gives the
// drag for them.
inline QMimeData *remoteDragData(const MainWindow &form)
{
    QTreeView *view = remoteView(form);
    QModelIndexList rows;
    for (int row : form.remotePane()->selectedRows())
        rows << view->model()->index(row, 0);
    return view->model()->mimeData(rows);
}

// Selects exactly these entries, whole rows; the last one named becomes the current entry.
inline bool selectRemote(MainWindow &form, const QStringList &names)
{
    const QStringList entries = form.remotePane()->entryNames();
    QList<int> rows;
    for (const QString &name : names) {
        const int row = int(entries.indexOf(name));
        if (row < 0)
            return false;
        rows << row;
    }
    selectRemoteRows(form, rows);
    return true;
}

// The node the tree holds for a local path now; invalid when it has none.
inline QModelIndex findNode(const MainWindow &form, const QString &path)
{
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (form.localPane()->nodePath(node) == path)
            return node;
    }
    return {};
}

// Opens the tree down to `path` and returns its node; invalid when there is none.
inline QModelIndex localNode(MainWindow &form, const QString &path)
{
    form.localPane()->openPath(path);
    return findNode(form, path);
}

// Opens the tree down to `path` and makes its node the only selected one.
inline bool selectLocalNode(MainWindow &form, const QString &path)
{
    const QModelIndex node = localNode(form, path);
    if (!node.isValid())
        return false;
    form.localPane()->selectAlone(node);
    return true;
}

// Reads the local tree afresh, then selects `path` alone as selectLocalNode() does.
inline bool selectFreshLocalNode(MainWindow &form, const QString &path)
{
    form.refreshLocalTree();
    return selectLocalNode(form, path);
}

// --- the controls a person points at ----------------------------------------------------

template <typename Control> Control *control(const MainWindow &form, const char *name)
{
    auto *found = form.findChild<Control *>(QString::fromLatin1(name));
    if (!found)
        qFatal("the window has no control named %s", name);
    return found;
}

// The local tree and the remote list, where keys go and the mouse points.
inline QTreeView *localView(const MainWindow &form)
{
    return control<QTreeView>(form, "CompDir");
}
inline QTreeView *remoteView(const MainWindow &form)
{
    return control<QTreeView>(form, "SDBox");
}
// What a drag of the selected local nodes carries, as the tree hands it to the drag;
// nullptr when only the top node is selected.
inline QMimeData *localDragData(const MainWindow &form)
{
    return control<ShellTreeView>(form, "CompDir")->selectionDragData();
}
// The two panes by the view the keys go to: the local tree and the remote list.
enum class Pane
{
    Tree,
    List
};
inline QWidget *paneView(const MainWindow &form, Pane pane)
{
    return pane == Pane::Tree ? static_cast<QWidget *>(localView(form)) : remoteView(form);
}
// Gives the pane's view the keyboard focus and waits until it has it; false when it never
// got it.
inline bool focusPane(const MainWindow &form, Pane pane)
{
    QWidget *view = paneView(form, pane);
    view->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([view] { return QApplication::focusWidget() == view; });
}
inline QWidget *localSurface(const MainWindow &form)
{
    return localView(form)->viewport();
}
inline QWidget *remoteSurface(const MainWindow &form)
{
    return remoteView(form)->viewport();
}
inline QHeaderView *remoteHeader(const MainWindow &form)
{
    return remoteView(form)->header();
}
// Where a node of the tree, or a row of the list, is drawn on its surface.
inline QPoint localNodeCentre(const MainWindow &form, const QModelIndex &node)
{
    return localView(form)->visualRect(node).center();
}
inline QRect remoteRowRect(const MainWindow &form, int row)
{
    QTreeView *list = remoteView(form);
    return list->visualRect(list->model()->index(row, 0));
}
inline QPoint remoteRowCentre(const MainWindow &form, int row)
{
    return remoteRowRect(form, row).center();
}
inline QPoint currentRemoteCentre(const MainWindow &form)
{
    return remoteRowCentre(form, form.remotePane()->currentRow());
}
// Scrolls the tree so that the node at `row` of its visible rows is at the top.
inline void scrollLocalTo(const MainWindow &form, int row)
{
    localView(form)->verticalScrollBar()->setValue(row);
}
inline QToolButton *button(const MainWindow &form, const char *name)
{
    return control<QToolButton>(form, name);
}
inline QAction *action(const MainWindow &form, const char *name)
{
    return control<QAction>(form, name);
}
inline QWidget *toolbar(const MainWindow &form, const char *name)
{
    return control<QWidget>(form, name);
}
inline QLabel *statusLine(const MainWindow &form)
{
    return control<QLabel>(form, "StatusLabel");
}
// Puts `text` in the log as if runs had left it there.
inline void fillLog(const MainWindow &form, const QString &text)
{
    control<QPlainTextEdit>(form, "LogMemo")->setPlainText(text);
}

// The entry of `actions` whose object name is `name`; null when none is.
inline QAction *findAction(const QList<QAction *> &actions, const QString &name)
{
    for (QAction *action : actions) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// Opens the pane's context menu as the menu key does and chooses the entry `name` with
// the keyboard. False when the menu did not open or has no such entry enabled.
inline bool pickFromContextMenu(QWidget *pane, const QString &name)
{
    bool picked = false;
    QTimer::singleShot(0, pane, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction *action = findAction(menu->actions(), name);
        picked = action && action->isEnabled();
        if (picked)
            menu->setActiveAction(action);
        QTest::keyClick(menu, picked ? Qt::Key_Return : Qt::Key_Escape);
    });
    const QPoint inside(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, inside, pane->mapToGlobal(inside));
    QApplication::sendEvent(pane, &event);
    return picked;
}

} // namespace qf::test

Q_DECLARE_METATYPE(qf::test::Pane)
