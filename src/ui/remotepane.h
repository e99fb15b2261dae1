#pragma once

#include "listingparse.h"

#include "paneframe.h"

#include <QList>
#include <QStringList>

class QAction;
class QLabel;
class QMimeData;
class QToolButton;
class QTreeView;

namespace qf {

class RemoteListModel;
class ToolbarPanel;

// The right pane: one remote folder, its caption naming it, its entries with size and
// date, and the toolbar of the remote commands. It shows what the listings report and
// says which command the person chose; the window carries the commands out.
class RemotePane : public PaneFrame
{
    Q_OBJECT
public:
    explicit RemotePane(QWidget *parent);

    // The window's own commands at the toolbar's right end.
    void addCornerButtons(QAction *settings, QAction *about);
    // The pane's commands for the window's Remote menu, nullptr a separator.
    QList<QAction *> menuActions() const;
    // The list's viewport, where files are dropped to be uploaded.
    QWidget *dropSurface() const;
    void focusList();
    // Where a download goes, for the download's hint: "Copy to computer: to <folder>".
    void setDownloadTarget(const QString &folder);

    // --- the folder --------------------------------------------------------------------
    QString currentFolder() const { return m_folder; }
    // Shows `folder` in the caption; the entries of another folder are forgotten.
    void setCurrentFolder(const QString &folder);
    // The server's host, which the caption shows before the folder.
    void setHostName(const QString &host);
    // Empties the list until the next listing of the current folder fills it.
    void forgetList();
    // Numbers a new listing run; a run numbered lower never replaces a later one's list.
    quint64 nextListingSerial() { return ++m_listingSerial; }
    quint64 lastListingSerial() const { return m_listingSerial; }
    // What a listing run reported of `folder`: its entries, or that it was not listed.
    void showListing(const QString &folder, quint64 serial, const ListingReport &report);
    // The next listing of the current folder that starts from now on selects these
    // entries (as the list names them, "/name" for a folder), the first one found current:
    // what a command made or moved. Without such a wish a listing keeps the entries that
    // were selected, by name, and selects nothing in a folder newly shown.
    void selectAfterListing(const QStringList &entries);
    // True once a listing has filled the list for the folder the caption names; false
    // from the moment the caption changes until then, while the list is empty.
    bool showsCurrentFolder() const { return m_listedFolder == m_folder; }
    // True when the last listing run started was of the current folder and did not list
    // it; false again once another listing starts.
    bool listingFailed() const
    {
        return m_unlistedSerial == m_listingSerial && !m_unlistedFolder.isEmpty() &&
               m_unlistedFolder == m_folder;
    }

    // Says in the empty list why the folder could not be reached, with a button to the
    // connection settings; a listing that succeeds takes it away.
    void showProblem(const QString &text);
    QString problemText() const;

    // --- the entries ---------------------------------------------------------------------
    QStringList entryNames() const; // in the order shown
    int entryCount() const;
    const RemoteEntry &entry(int row) const;
    QList<int> selectedRows() const; // in list order
    int currentRow() const;          // -1 when none
    void selectAll();
    void clearSelection();
    void sortBy(int column, Qt::SortOrder order);
    int sortColumn() const;
    Qt::SortOrder sortOrder() const;
    bool isOwnDrag(const QMimeData *data) const;

signals:
    void downloadRequested();
    void deleteRequested();
    void newFolderRequested();
    void renameRequested();
    void upperLevelRequested();
    void refreshRequested();
    void openRequested(); // the current entry, by key, menu or double click

private:
    void buildActions();
    void buildToolbar();
    void buildList();
    void sortOnHeaderClick(int section);
    void buildProblemPanel();
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Open Folder is offered only while the current entry is a folder.
    void followCurrentEntry();

    QTreeView *m_list = nullptr;
    RemoteListModel *m_model = nullptr;
    QWidget *m_problemPanel = nullptr;
    QLabel *m_problemText = nullptr;
    QAction *m_settings = nullptr;
    QAction *m_download = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_newFolder = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_upperLevel = nullptr;
    QAction *m_selectAll = nullptr; // the list stays usable during runs: never disabled
    QAction *m_refresh = nullptr;
    QAction *m_openFolder = nullptr; // the list's own, like its double click

    void showCaption();
    QStringList selectedNames() const; // the current entry first
    void selectNames(const QStringList &names);

    QString m_host;
    QString m_folder = QStringLiteral("."); // exactly; the caption escapes its "&"
    QString m_listedFolder;                 // the folder whose entries the list holds
    quint64 m_listingSerial = 0;            // the last listing run started
    quint64 m_filledSerial = 0;             // the run whose result the list shows
    QString m_unlistedFolder;     // the folder the client last failed to list; empty when none
    quint64 m_unlistedSerial = 0; // the run that failed to list it
    QStringList m_wanted;         // selected by the first listing of m_wantedFolder
    QString m_wantedFolder;       // numbered m_wantedSerial or later
    quint64 m_wantedSerial = 0;
};

} // namespace qf
