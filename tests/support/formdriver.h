#pragma once

// Drives the main window in end-to-end tests as a person would: waits for its runs,
// opens remote folders, selects remote entries and local nodes.

#include "mainform.h"
#include "runhub.h"
#include "shelltreeview.h"

#include <QItemSelectionModel>
#include <QStringList>
#include <QTest>
#include <QTreeView>

namespace qf::test {

inline constexpr int kRunTimeout = 30000;

// No command run is pending and no run of any kind is under way.
inline bool idle(const TMainForm &form)
{
    return form.CommandScript.isEmpty() && form.runHub()->liveRuns() == 0;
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
    form.StartLS();
    return QTest::qWaitFor([&] { return idle(form) && form.remoteListShowsCurrentFolder(); },
                           kRunTimeout);
}

// Selects exactly these entries, whole rows; the last one named becomes the current entry.
inline bool selectRemote(TMainForm &form, const QStringList &names)
{
    QItemSelectionModel *selection = form.SDBox->selectionModel();
    selection->clear();
    const QStringList entries = form.remoteEntries();
    for (const QString &name : names) {
        const int row = int(entries.indexOf(name));
        if (row < 0)
            return false;
        selection->setCurrentIndex(form.SDBox->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return true;
}

// The node the tree holds for a local path now; invalid when it has none.
inline QModelIndex findNode(const TMainForm &form, const QString &path)
{
    for (const QModelIndex &node : form.CompDir->allNodes()) {
        if (form.CompDir->textPath(node) == path)
            return node;
    }
    return {};
}

// Opens the tree down to `path` and returns its node; invalid when there is none.
inline QModelIndex localNode(TMainForm &form, const QString &path)
{
    form.CompDir->openPath(path);
    return findNode(form, path);
}

// Opens the tree down to `path` and makes its node the only selected one.
inline bool selectLocalNode(TMainForm &form, const QString &path)
{
    const QModelIndex node = localNode(form, path);
    if (!node.isValid())
        return false;
    form.CompDir->selectAlone(node);
    return true;
}

} // namespace qf::test
