#pragma once

#include "runview.h"
#include "scriptbuilders.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QDropEvent;
class QGroupBox;
class QLabel;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QToolButton;
class QTreeView;

namespace qf {

struct CopyRequest;
class IniFile;
class Prompter;
class RemoteListModel;
class RunHub;
class ShellTreeView;
class ToolbarPanel;

// The main window: the local tree on the left, one remote folder on the right, the log
// strip and the busy bar below, a menu bar above and the run summary in the status bar.
// Controls and program-wide state are public fields, named as the window's own parts, so
// that the handlers of every pane and the tests reach them.
class TMainForm : public QMainWindow, public RunView
{
    Q_OBJECT
public:
    // `prompter` (not owned) answers in place of a person from the start on, the
    // creation handler's error report included; nullptr shows real dialogs.
    explicit TMainForm(QWidget *parent = nullptr, Prompter *prompter = nullptr);
    ~TMainForm() override;

    // --- program-wide state -------------------------------------------------------
    QString commandScript;                 // pending or active command run; empty = none
    QString serverAddress;                 // the one argument of the client
    bool refreshLocalAfterCommand = false; // true only for a download

    // --- controls ------------------------------------------------------------------
    QWidget *logPanel = nullptr; // log panel
    QPlainTextEdit *logView = nullptr;
    QProgressBar *busyBar = nullptr;
    QLabel *statusLine = nullptr;         // the summary of the last command run, in the status bar
    QSplitter *logSplitter = nullptr;     // between the panes and the log panel
    QSplitter *paneSplitter = nullptr;    // between the two panes
    QGroupBox *localPane = nullptr;       // "computer"
    ToolbarPanel *localToolbar = nullptr; // local toolbar; its caption is the cancel notice
    QToolButton *uploadButton = nullptr;
    QToolButton *newLocalFolderButton = nullptr;
    QToolButton *localRefreshButton = nullptr;
    ShellTreeView *localTree = nullptr;
    QGroupBox *remotePane = nullptr;       // its caption shows the current remote folder
    ToolbarPanel *remoteToolbar = nullptr; // remote toolbar
    QToolButton *downloadButton = nullptr;
    QToolButton *upperLevelButton = nullptr;
    QToolButton *selectAllButton = nullptr;
    QToolButton *deleteButton = nullptr;
    QToolButton *newRemoteFolderButton = nullptr;
    QToolButton *renameButton = nullptr;
    QToolButton *aboutButton = nullptr;
    QToolButton *settingsButton = nullptr;
    QTreeView *remoteList = nullptr; // the remote entries with their size and date
    RemoteListModel *remoteListModel = nullptr;

    // --- commands ------------------------------------------------------------------
    // One action per command: its toolbar button, its keys in its pane, its menu entry
    // and its place in the pane's context menu all trigger it. The actions of a pane are
    // enabled while its toolbar is (mainform_actions.cpp).
    QAction *downloadAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *newRemoteFolderAction = nullptr;
    QAction *renameAction = nullptr;
    QAction *upperLevelAction = nullptr;
    QAction *selectAllAction = nullptr; // the list stays usable during runs: never disabled
    QAction *remoteRefreshAction = nullptr;
    QAction *openFolderAction = nullptr; // the list's own, like its double click
    QAction *uploadAction = nullptr;
    QAction *newLocalFolderAction = nullptr;
    QAction *localRefreshAction = nullptr;
    QAction *settingsAction = nullptr;
    QAction *aboutAction = nullptr;
    QAction *quitAction = nullptr;

    // --- start-up ------------------------------------------------------------------
    void setUpAtStart();
    void firstShow();
    void loadServerAddress();
    void restoreGeometry();
    void saveGeometry();
    QString geometryFile() const { return m_geometryFile; }

    // --- runs ----------------------------------------------------------------------
    void listRemoteFolder();
    void startCommandRun();
    // Ends the clients of this program's own runs; other clients of the user are left alone.
    void endAllClients();
    bool mayClose();
    void handleWindowKey(int key);
    RunHub *runHub() const { return m_hub; }

    // --- remote pane ---------------------------------------------------------------
    QString currentRemoteFolder() const;
    void setCurrentRemoteFolder(const QString &folder);
    // Empties the list until the next listing of the current folder fills it.
    void forgetRemoteList();
    QStringList remoteEntries() const;
    // Refuses, with a message naming it, when one of these rows is an entry that cannot
    // be addressed exactly. True when all can be.
    bool remoteRowsUsable(const QList<int> &rows);
    QList<int> selectedRemoteRows() const; // in list order
    int currentRemoteRow() const;          // -1 when none
    // True once a listing has filled the list for the folder the caption names; false
    // from the moment the caption changes until then, while the list is empty.
    bool remoteListShowsCurrentFolder() const { return m_listedFolder == currentRemoteFolder(); }
    // True when the last listing run started was of the current folder and did not list
    // it; false again once another listing starts.
    bool remoteListingFailed() const
    {
        return m_unlistedSerial == m_listingSerial && !m_unlistedFolder.isEmpty() &&
               m_unlistedFolder == currentRemoteFolder();
    }
    quint64 lastListingSerial() const { return m_listingSerial; }
    void openCurrentRemoteEntry();
    void goUpperLevel();
    void selectAllRemote();
    void downloadSelection();
    void deleteSelection();
    void newRemoteFolder();
    void renameRemoteEntry();

    // --- local pane ----------------------------------------------------------------
    void refreshLocalTree();
    void refreshLocalPane();
    void newLocalFolder();
    void uploadSelection();
    // Uploads these local objects into the current remote folder, asking first when one
    // of them would overwrite an entry of the list.
    void uploadNodes(const QList<UploadNode> &nodes);

    // --- drag and drop (mainform_drops.cpp) ----------------------------------------
    // What a drag of the selected remote entries carries; only this window takes it.
    QMimeData *remoteDragData() const;
    bool isOwnRemoteDrag(const QMimeData *data) const;

    // --- copies of folders (mainform_copies.cpp) ------------------------------------
    // Plans the copy first (a run of its own, which Escape ends), asks once about the
    // files that are there already, then copies with a determinate bar.
    void startFolderCopy(const CopyRequest &request);

    // --- dialogs -------------------------------------------------------------------
    void showAbout();
    void showSettings();

    // --- helpers shared by the handlers --------------------------------------------
    // Enables the local, then the remote toolbar; does nothing while a command run is
    // active, so a run's toolbars stay disabled until that run has ended.
    void enableToolbars();
    void setToolbarsEnabled(bool enabled);
    // Leaves the busy bar's marquee when no run is under way any more.
    void stopMarqueeIfIdle();
    // Appends to the log past its line limit: only for the lines that end a run (its
    // summary, a failed refresh after it), which nothing may push out; notes go through
    // noteLines, which keeps the limit.
    void appendLogLine(const QString &line);
    // Runs a handler and reports an error that escapes it: OK goes on, Abort ends.
    void runHandler(const std::function<void()> &handler);
    Prompter &prompter() const { return *m_prompter; }
    void setPrompter(Prompter *prompter); // not owned; nullptr restores the default

    // --- RunView -------------------------------------------------------------------
    void listingStartUI() override;
    void listingFillList(const QString &folder, quint64 serial,
                         const ListingReport &result) override;
    void listingEndUI() override;
    void commandStartUI() override;
    void commandAppendLog(const QStringList &lines) override;
    void commandOpenLine(const QString &text) override;
    void commandSummary(const QString &line) override;
    void commandEndUI() override;
    void copyPlanStartUI() override;
    void copyPlanned(const CopyPlanResult &result) override;
    void commandProgress(const CopyProgress &progress) override;
    void noteLines(const QStringList &lines) override;
    void runStepFailed(const QString &reason) override;
    void runEndedAfterFailure() override;
    // Explains a refused certificate once per run of the program (mainform_certificate.cpp).
    void certificateRejected(const QString &server, const CertificateRejection &rejection) override;

    int runsUnderWay() const { return m_runsUnderWay; }
    int commandRunsUnderWay() const { return m_commandRunsUnderWay; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildRemoteList(QWidget *parent);
    void buildActions();
    void buildMenus();
    // Open Folder is offered only while the current remote entry is a folder.
    void followCurrentRemoteEntry();
    QAction *makeAction(const char *name, const QString &text, const QString &hint,
                        const QString &icon, void (TMainForm::*handler)(),
                        const QList<QKeySequence> &keys = {});
    QToolButton *addButton(ToolbarPanel *panel, const char *name, QAction *action);
    void bindToPane(QWidget *pane, ToolbarPanel *toolbar, const QList<QAction *> &actions);
    // Drops onto the remote list (uploads) and onto the local tree (downloads).
    bool remoteListDragEvent(QEvent *event);
    bool localTreeDragEvent(QEvent *event);
    bool refuseDropDuringRun(QDropEvent *event);
    void placeOnScreen(bool storedPlace);
    void startMarquee();
    void endCopyPlanUI();
    // Asks what it must about a finished plan and starts the copy (outside any window step).
    void settleCopyPlan(const CopyPlanResult &result);
    void startCopyPlan(const CopyRequest &request);
    void applyGeometryValue(int keyIndex, int value);
    void applyPaneSizes();
    void holdLogRepaints();
    bool emptyLogPastLimit(int linesAdded); // the log's 500-line rule
    int geometryValue(int keyIndex) const;

    RunHub *m_hub = nullptr;
    bool m_placeStored = false; // the geometry file gave the window's place
    std::unique_ptr<Prompter> m_defaultPrompter;
    Prompter *m_prompter = nullptr;
    QString m_geometryFile;
    QString m_remoteFolder = QStringLiteral("."); // exactly; the caption escapes its "&"
    QString m_listedFolder;                       // the folder whose entries the list holds
    quint64 m_listingSerial = 0;                  // the last listing run started
    quint64 m_filledSerial = 0;                   // the run whose result the list shows
    QString m_unlistedFolder;     // the folder the client last failed to list; empty when none
    quint64 m_unlistedSerial = 0; // the run that failed to list it
    int m_paneWidth = 0;          // the local pane's width and the log's height as last set
    int m_logHeight = 0;
    bool m_shownOnce = false;
    bool m_geometrySaved = false;
    bool m_closing = false; // the window has agreed to close: no run starts any more
    int m_runsUnderWay = 0;
    int m_commandRunsUnderWay = 0;
    int m_openLogLine = -1; // the log's line the client is still writing; -1 when none
    bool m_certificateExplained = false;
};

} // namespace qf
