#pragma once

// Drives the main window in end-to-end tests as a person would: waits for its runs,
// opens remote folders, selects remote entries and local nodes, reads the summary.

#include "mainform.h"
#include "prompter.h"
#include "runhub.h"
#include "shelltreeview.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace qf::test {

inline constexpr int kRunTimeout = 30000;

// A main window for one test function, shown, asking `prompter`; dropForm() ends it.
inline TMainForm *showForm(Prompter *prompter)
{
    auto *form = new TMainForm(nullptr, prompter);
    form->show();
    return form;
}

// Deletes the window of a test function, then its prompter.
template <typename P> void dropForm(TMainForm *&form, P *&prompter)
{
    delete form;
    form = nullptr;
    delete prompter;
    prompter = nullptr;
}

// The window's summary line: what the last command or copy came to.
inline QString summaryOf(const TMainForm &form)
{
    return form.statusLine->text();
}

// No command run is pending and no run of any kind is under way.
inline bool idle(const TMainForm &form)
{
    return form.commandScript.isEmpty() && form.runHub()->liveRuns() == 0;
}

inline bool waitIdle(const TMainForm &form, int timeout = kRunTimeout)
{
    return QTest::qWaitFor([&] { return idle(form); }, timeout);
}

// Makes `folder` the current remote folder and waits until its list shows.
inline bool openRemote(TMainForm &form, const QString &folder)
{
    if (!waitIdle(form))
        return false;
    form.setCurrentRemoteFolder(folder);
    form.listRemoteFolder();
    return QTest::qWaitFor([&] { return idle(form) && form.remoteListShowsCurrentFolder(); },
                           kRunTimeout);
}

// Selects exactly these entries, whole rows; the last one named becomes the current entry.
inline bool selectRemote(TMainForm &form, const QStringList &names)
{
    QItemSelectionModel *selection = form.remoteList->selectionModel();
    selection->clear();
    const QStringList entries = form.remoteEntries();
    for (const QString &name : names) {
        const int row = int(entries.indexOf(name));
        if (row < 0)
            return false;
        selection->setCurrentIndex(form.remoteList->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return true;
}

// The node the tree holds for a local path now; invalid when it has none.
inline QModelIndex findNode(const TMainForm &form, const QString &path)
{
    for (const QModelIndex &node : form.localTree->allNodes()) {
        if (form.localTree->textPath(node) == path)
            return node;
    }
    return {};
}

// Opens the tree down to `path` and returns its node; invalid when there is none.
inline QModelIndex localNode(TMainForm &form, const QString &path)
{
    form.localTree->openPath(path);
    return findNode(form, path);
}

// Opens the tree down to `path` and makes its node the only selected one.
inline bool selectLocalNode(TMainForm &form, const QString &path)
{
    const QModelIndex node = localNode(form, path);
    if (!node.isValid())
        return false;
    form.localTree->selectAlone(node);
    return true;
}

// Reads the local tree afresh, then selects `path` alone as selectLocalNode() does.
inline bool selectFreshLocalNode(TMainForm &form, const QString &path)
{
    form.refreshLocalTree();
    return selectLocalNode(form, path);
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
