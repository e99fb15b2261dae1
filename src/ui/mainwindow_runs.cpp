// The window's side of the client runs: starting them, their window steps, which show in
// the panes and the run panel, and cancelling them with Escape or by closing the window.

#include "mainwindow.h"

#include "commandrun.h"
#include "connectionproblem.h"
#include "error.h"
#include "listingrun.h"
#include "localpane.h"
#include "prompter.h"
#include "questiontexts.h"
#include "rawtext.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "transfersettings.h"
#include "translation.h"

#include <QCoreApplication>

#include <utility>

namespace qf {

// --- listing runs ------------------------------------------------------------------

void MainWindow::listRemoteFolder()
{
    auto control = m_hub->newControl();
    auto *worker = new ListingRun(m_hub, control, m_remotePane->currentFolder(), serverAddress,
                                  m_remotePane->nextListingSerial());
    m_hub->launch(worker, control, true);
}

void MainWindow::listingStartUI()
{
    QCoreApplication::processEvents();
    if (m_connectionProblemShown) // a new attempt: the last one's failure is past
        m_runPanel->showStatus(QString());
    m_connectionProblemShown = false;
    countRuns(1);
    m_runPanel->startMarquee();
}

void MainWindow::listingFillList(const QString &folder, quint64 serial, const ListingReport &result)
{
    m_remotePane->showListing(folder, serial, result);
    // Only the last listing of the folder shown speaks for the connection.
    if (folder != m_remotePane->currentFolder() || serial != m_remotePane->lastListingSerial())
        return;
    if (result.listed) {
        announceConnection();
        return;
    }
    // A ~/.netrc that was not read explains every failure: without it there is no address.
    const ConnectionProblem problem = connectionProblemOf(result.errorLines);
    if (problem == ConnectionProblem::None && m_netrcProblem.isEmpty())
        return;
    const QString text = !m_netrcProblem.isEmpty()
                             ? m_netrcProblem
                             : connectionProblemText(problem, serverHostName(), serverAddress);
    m_remotePane->showProblem(text);
    m_runPanel->showStatus(text, true);
    m_connectionProblemShown = true;
}

void MainWindow::announceConnection()
{
    if (!m_announceConnection)
        return;
    m_announceConnection = false;
    noteLines(
        {qf::tr("unit1.sconnected", "Quillfold: connected to %1").arg(visibleText(serverAddress))});
}

void MainWindow::listingEndUI()
{
    countRuns(-1);
    enableToolbars();
    QCoreApplication::processEvents();
    stopMarqueeIfIdle();
}

void MainWindow::noteLines(const QStringList &lines)
{
    m_runPanel->appendNotes(lines);
}

// --- command runs ------------------------------------------------------------------

int MainWindow::parallelTransfers() const
{
    return readParallelTransfers(m_geometryFile);
}

void MainWindow::startCommandRun(int clients)
{
    auto control = m_hub->newControl();
    auto *worker = new CommandRun(m_hub, control, commandScript, serverAddress);
    worker->setParallelClients(clients);
    m_hub->launch(worker, control);
}

void MainWindow::endAllClients()
{
    m_hub->endAllClients();
}

void MainWindow::showRunStarted()
{
    m_runPanel->startRunReport();
    if (!m_planNotes.isEmpty())
        noteLines(std::exchange(m_planNotes, {}));
    setToolbarsEnabled(false);
    m_localPane->setToolbarCaption(qf::tr("unit1.scancelcopyng", "Esc - cancel... "));
    QCoreApplication::processEvents();
    m_runPanel->startMarquee();
}

void MainWindow::commandStartUI()
{
    countRuns(1, 1);
    showRunStarted();
}

void MainWindow::commandAppendLog(const QStringList &lines)
{
    m_runPanel->appendOutput(lines);
}

void MainWindow::commandOpenLine(const QString &text)
{
    m_runPanel->showOpenLine(text);
}

void MainWindow::commandFailed()
{
    m_summaryFailed = true;
}

void MainWindow::commandSummary(const QString &line)
{
    // Appended without the log's line limit and after everything else of the run, so that
    // the last line of the log always tells what became of the run.
    m_runPanel->showSummary(line, m_summaryFailed);
    m_summaryFailed = false;
}

void MainWindow::commandEndUI()
{
    const bool refreshLocal = refreshLocalAfterCommand;
    // Emptied before events run, so that a run started from here keeps its script and
    // its active state.
    commandScript.clear();
    m_runPanel->forgetOpenLine();
    countRuns(-1, -1);
    QCoreApplication::processEvents();
    stopMarqueeIfIdle();
    m_localPane->setToolbarCaption(QString());
    if (!refreshLocal) {
        listRemoteFolder();
        return;
    }
    const QString failure = failureOf([this] { refreshLocalTree(); });
    if (failure.isNull())
        return;
    // The refresh failed even in its fallback: the run still ends in full.
    m_runPanel->appendClosingLine(failure);
    enableToolbars();
    stopMarqueeIfIdle();
}

void MainWindow::countRuns(int runs, int commandRuns)
{
    m_runsUnderWay = qMax(0, m_runsUnderWay + runs);
    m_commandRunsUnderWay = qMax(0, m_commandRunsUnderWay + commandRuns);
    updateStopAction();
}

void MainWindow::updateStopAction()
{
    m_stopAction->setEnabled(m_runsUnderWay > 0 || !commandScript.isEmpty());
}

void MainWindow::handleWindowKey(int key)
{
    if (key == Qt::Key_Escape)
        stopRuns();
}

void MainWindow::stopRuns()
{
    if (commandScript.isEmpty()) {
        // Without a command run, Escape ends the listings under way (a server that does
        // not answer would otherwise hold one for minutes); the list stays empty.
        if (m_hub->endListingClients() > 0)
            noteLines({qf::tr("unit1.slistingcancelled",
                              "Quillfold: Esc - the listing of %1 was cancelled.")
                           .arg(visibleText(m_remotePane->currentFolder()))});
        return;
    }
    endAllClients();
    noteLines({QStringLiteral("Quillfold: Esc - Cancellation of the operation...")});
}

void MainWindow::runStepFailed(const QString &reason)
{
    m_summaryFailed = true;
    commandSummary(reason); // in the log and the status line, where a run's outcome shows
}

void MainWindow::runEndedAfterFailure()
{
    if (m_hub->liveRuns() > 0)
        return; // the last run to end settles the window
    // The failed step may have been an end step: what it left undone is done here, so that
    // the toolbars and the busy bar never stay as a run left them.
    commandScript.clear();
    m_runPanel->forgetOpenLine();
    countRuns(-m_runsUnderWay, -m_commandRunsUnderWay); // none is left
    m_localPane->setToolbarCaption(QString());
    stopMarqueeIfIdle();
    enableToolbars();
}

bool MainWindow::mayClose()
{
    if (commandScript.isEmpty())
        return true;
    if (!prompter().askStopRunning(this, stopRunningQuestion()))
        return false;
    endAllClients();
    return true;
}

} // namespace qf
