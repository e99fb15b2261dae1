#pragma once

#include "runview.h"
#include "scriptbuilders.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QDropEvent;
class QSplitter;

namespace qf {

struct CopyRequest;
enum class ReplaceExisting;
class LocalPane;
class Prompter;
class RemotePane;
class RunHub;
class RunPanel;

// The main window: the local pane on the left, the remote pane on the right, the run panel
// below them, a menu bar above and the run summary in the status bar. It composes the
// panes, carries out the commands they report (those that copy read both panes) and shows
// the client runs' steps in them.
class MainWindow : public QMainWindow, public RunView
{
    Q_OBJECT
public:
    // `prompter` (not owned) answers in place of a person from the start on, the set-up's
    // error report included; nullptr shows real dialogs.
    explicit MainWindow(QWidget *parent = nullptr, Prompter *prompter = nullptr);
    ~MainWindow() override;

    LocalPane *localPane() const { return m_localPane; }
    RemotePane *remotePane() const { return m_remotePane; }
    RunPanel *runPanel() const { return m_runPanel; }

    // --- program-wide state -------------------------------------------------------------
    QString commandScript;                 // pending or active command run; empty = none
    QString serverAddress;                 // the one argument of the client
    bool refreshLocalAfterCommand = false; // true only for a download

    // --- start-up and geometry (mainwindow_geometry.cpp) --------------------------------
    void setUpAtStart();
    void firstShow();
    void loadServerAddress();
    void restoreGeometry();
    void saveGeometry();
    QString geometryFile() const { return m_geometryFile; }

    // --- runs (mainwindow_runs.cpp) -------------------------------------------------------
    void listRemoteFolder();
    // Runs `commandScript`; a script of several transfer lines shares them out among up to
    // `clients` clients.
    void startCommandRun(int clients = 1);
    // How many clients a copy of several files may use at once, as the settings say now.
    int parallelTransfers() const;
    // Ends the clients of this program's own runs; other clients of the user are left alone.
    void endAllClients();
    bool mayClose();
    void handleWindowKey(int key);
    // Ends the run under way as Escape does: the command run and its client, or else the
    // listings under way.
    void stopRuns();
    RunHub *runHub() const { return m_hub; }
    int runsUnderWay() const { return m_runsUnderWay; }
    int commandRunsUnderWay() const { return m_commandRunsUnderWay; }

    // --- remote commands (mainwindow_remote.cpp) ----------------------------------------
    void setCurrentRemoteFolder(const QString &folder);
    void openCurrentRemoteEntry();
    void goUpperLevel();
    void deleteSelection();
    void newRemoteFolder();
    void renameRemoteEntry();
    // Refuses, with a message naming it, when one of these rows is an entry that cannot
    // be addressed exactly. True when all can be.
    bool remoteRowsUsable(const QList<int> &rows);
    // The entries the person has selected, in list order, as they stand now: later changes
    // of the list (a listing run ending while a dialog is open) must not change what is
    // acted on. None when one of them cannot be addressed exactly (the person is told).
    QStringList selectedRemoteEntries();

    // --- local commands (mainwindow_local.cpp) ------------------------------------------
    // Reads the tree around its current node again; `selectAfter`, when given, is the path
    // selected afterwards instead of the current node's.
    void refreshLocalTree(const QString &selectAfter = QString());
    void refreshLocalPane();
    void newLocalFolder();

    // --- copies between the panes (mainwindow_transfers.cpp, mainwindow_drops.cpp) -------
    void downloadSelection();
    void uploadSelection();
    // Uploads these local objects into the current remote folder, asking first when one
    // of them would overwrite an entry of the list.
    void uploadNodes(const QList<UploadNode> &nodes);
    // Plans the copy first (a run of its own, which Escape ends), asks once about the
    // files that are there already, then copies with a determinate bar.
    void startFolderCopy(const CopyRequest &request);

    // --- dialogs --------------------------------------------------------------------------
    void showAbout();
    void showSettings();

    // --- helpers shared by the handlers ---------------------------------------------------
    // Enables the local, then the remote toolbar; does nothing while a command run is
    // active, so a run's toolbars stay disabled until that run has ended.
    void enableToolbars();
    void setToolbarsEnabled(bool enabled);
    // Leaves the busy bar's marquee when no run is under way any more.
    void stopMarqueeIfIdle();
    // Runs a handler and reports an error that escapes it: OK goes on, Abort ends.
    void runHandler(const std::function<void()> &handler);
    Prompter &prompter() const { return *m_prompter; }

    // --- RunView ----------------------------------------------------------------------------
    void listingStartUI() override;
    void listingFillList(const QString &folder, quint64 serial,
                         const ListingReport &result) override;
    void listingEndUI() override;
    void commandStartUI() override;
    void commandAppendLog(const QStringList &lines) override;
    void commandOpenLine(const QString &text) override;
    void commandFailed() override;
    void commandSummary(const QString &line) override;
    void commandEndUI() override;
    void copyPlanStartUI() override;
    void copyPlanned(const CopyPlanResult &result) override;
    void commandProgress(const CopyProgress &progress) override;
    void noteLines(const QStringList &lines) override;
    void runStepFailed(const QString &reason) override;
    void runEndedAfterFailure() override;
    // Explains a refused certificate once per run of the program (mainwindow_certificate.cpp).
    void certificateRejected(const QString &server, const CertificateRejection &rejection) override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildWindowActions();
    void buildMenus();
    void connectPanes();
    // Marks the pane that holds `focus` as the one the keys act in.
    void markActivePane(QWidget *focus);
    // The host of the server address: the one the copy hints and the connection problems
    // name, and whose ~/.netrc entry gives the login in the title.
    QString serverHostName() const;
    // The remote folder as a person names it: the server's host, then the folder.
    QString remotePlace() const;
    // The copy commands' hints name where each would copy to.
    void updateCopyHints();
    // The title names the remote folder, the login and the host.
    void updateTitle();
    // Connects `signal` of a pane to `handler`, which runs under runHandler().
    template <typename Pane, typename Signal>
    void onRequest(Pane *pane, Signal signal, void (MainWindow::*handler)());
    // Drops onto the remote list (uploads) and onto the local tree (downloads).
    bool remoteListDragEvent(QEvent *event);
    bool localTreeDragEvent(QEvent *event);
    bool refuseDropDuringRun(QDropEvent *event);
    void placeOnScreen(bool storedPlace);
    // Stop is offered while a run is under way or a copy is active, its planning included.
    // The runs are counted in countRuns() and the script changes in the handlers and in
    // the steps that count a run out: both refresh it.
    void updateStopAction();
    // Counts runs in (positive) or out (negative) between their start and end steps, the
    // command runs among them too.
    void countRuns(int runs, int commandRuns = 0);
    // Logs "connected to …" once after new connection settings, when a listing succeeds.
    void announceConnection();
    // Starts a run that reports in the log: both toolbars rest, the cancel notice shows.
    void showRunStarted();
    void endCopyPlanUI();
    // Asks what it must about a finished plan and starts the copy (outside any window step).
    void settleCopyPlan(const CopyPlanResult &result);
    // Asks about the files of the plan that are there already. False when the copy does
    // not go on: the person cancelled (the run ends here) or the window closed meanwhile.
    bool askCopyOverwrite(const CopyPlanResult &result, ReplaceExisting *rule);
    void startCopy(const CopyPlanResult &result, ReplaceExisting rule);
    void startCopyPlan(const CopyRequest &request);
    void applyGeometryValue(int keyIndex, int value);
    void applyPaneSizes();
    int geometryValue(int keyIndex) const;
    // The menu bar and the status bar together, as the layout gives them room.
    int barsHeight() const;

    LocalPane *m_localPane = nullptr;
    RemotePane *m_remotePane = nullptr;
    RunPanel *m_runPanel = nullptr;
    QSplitter *m_logSplitter = nullptr;  // between the panes and the run panel
    QSplitter *m_paneSplitter = nullptr; // between the two panes
    QAction *m_settingsAction = nullptr;
    QAction *m_aboutAction = nullptr;
    QAction *m_quitAction = nullptr;
    QAction *m_logAction = nullptr;
    QAction *m_stopAction = nullptr;
    QMetaObject::Connection m_focusWatch; // which pane has the focus, while the window lives

    RunHub *m_hub = nullptr;
    bool m_placeStored = false; // the geometry file gave the window's place
    std::unique_ptr<Prompter> m_defaultPrompter;
    Prompter *m_prompter = nullptr;
    QString m_geometryFile;
    QString m_serverLogin;  // the login the client uses for the server, for the title
    QString m_netrcProblem; // why ~/.netrc was not read; empty when it was or is missing
    int m_paneWidth = 0;    // the local pane's width and the log's height as last set
    int m_logHeight = 0;
    bool m_shownOnce = false;
    bool m_geometrySaved = false;
    bool m_closing = false; // the window has agreed to close: no run starts any more
    int m_runsUnderWay = 0;
    int m_commandRunsUnderWay = 0;
    bool m_certificateExplained = false;
    bool m_summaryFailed = false; // the run whose summary comes next did not do it all
    // What the plan of the copy about to start noted: the copy's run empties the log as it
    // starts, and shows them again after that.
    QStringList m_planNotes;
    bool m_announceConnection = false;     // new settings: say so once a listing succeeds
    bool m_connectionProblemShown = false; // the status line says why a listing failed
};

} // namespace qf
