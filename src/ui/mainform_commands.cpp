// Command runs of the main window: starting them, their window steps, and cancelling
// them with Escape or by closing the window.

#include "mainform.h"

#include "commandrun.h"
#include "error.h"
#include "prompter.h"
#include "rawtext.h"
#include "runhub.h"
#include "textutil.h"
#include "toolbarpanel.h"
#include "translation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace qf {

namespace {

constexpr int kLogRepaintMs = 40;

int logLineCount(const QPlainTextEdit *log)
{
    return log->document()->isEmpty() ? 0 : log->document()->blockCount();
}

// The log's line `number`; invalid when there is none (-1, or the log was emptied since).
QTextBlock openLogBlock(const QPlainTextEdit *log, int number)
{
    if (number < 0 || number >= logLineCount(log))
        return {};
    return log->document()->findBlockByNumber(number);
}

void replaceLogBlock(const QTextBlock &block, const QString &text)
{
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void removeLogBlock(const QTextBlock &block)
{
    const bool first = block.blockNumber() == 0;
    const bool last = !block.next().isValid();
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (!first)
        cursor.deletePreviousChar(); // the line break before it
    else if (!last)
        cursor.deleteChar(); // the line break after it
}

} // namespace

void TMainForm::startCommandRun()
{
    auto control = m_hub->newControl();
    auto *worker = new CommandRun(m_hub, control, commandScript, serverAddress);
    m_hub->launch(worker, control);
}

void TMainForm::endAllClients()
{
    m_hub->endAllClients();
}

void TMainForm::commandStartUI()
{
    ++m_runsUnderWay;
    ++m_commandRunsUnderWay;
    logView->clear();
    m_openLogLine = -1;
    statusLine->clear();
    statusLine->setToolTip(QString());
    localToolbar->setEnabled(false);
    remoteToolbar->setEnabled(false);
    localToolbar->setCaption(qf::tr("unit1.scancelcopyng", "Esc - cancel... "));
    QCoreApplication::processEvents();
    startMarquee();
}

bool TMainForm::emptyLogPastLimit(int linesAdded)
{
    // More than the limit empties the log, the new lines included: a batch that would
    // pass it need not be laid out first.
    const int linesBefore = logLineCount(logView);
    if (linesBefore + linesAdded <= kLogLineLimit)
        return false;
    if (linesBefore > 0) // emptying an empty log still lays it out again
        logView->clear();
    m_openLogLine = -1;
    return true;
}

void TMainForm::commandAppendLog(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // The first line finishes the unfinished one shown: it takes that line's place.
    const bool finishesOpenLine = openLogBlock(logView, m_openLogLine).isValid();
    const qsizetype added = lines.size() - (finishesOpenLine ? 1 : 0);
    if (emptyLogPastLimit(int(added)))
        return;
    // One append per batch: a long output must not cost a layout per line. The log is
    // drawn at most every few frames, not once per batch: a chatty client would
    // otherwise keep a core busy repainting while it works.
    holdLogRepaints();
    if (finishesOpenLine)
        replaceLogBlock(openLogBlock(logView, m_openLogLine), lines.first());
    m_openLogLine = -1;
    if (added > 0)
        logView->appendPlainText(lines.sliced(lines.size() - added).join(QLatin1Char('\n')));
    logView->moveCursor(QTextCursor::End);
}

void TMainForm::commandOpenLine(const QString &text)
{
    const QTextBlock shown = openLogBlock(logView, m_openLogLine);
    if (text.isEmpty()) {
        if (shown.isValid())
            removeLogBlock(shown);
        m_openLogLine = -1;
        return;
    }
    holdLogRepaints();
    if (shown.isValid()) {
        replaceLogBlock(shown, text); // the line grows in its place
    } else {
        if (emptyLogPastLimit(1))
            return;
        logView->appendPlainText(text);
        m_openLogLine = logView->document()->blockCount() - 1;
    }
    logView->moveCursor(QTextCursor::End);
}

void TMainForm::commandSummary(const QString &line)
{
    // Appended without the 500-line rule and after everything else of the run, so that
    // the last line of the log always tells what became of the run.
    m_openLogLine = -1;
    appendLogLine(line);
    logView->moveCursor(QTextCursor::End);
    statusLine->setText(line);
    statusLine->setToolTip(plainToolTip(line)); // names entries and the server's reasons
}

void TMainForm::holdLogRepaints()
{
    if (!logView->updatesEnabled())
        return;
    logView->setUpdatesEnabled(false);
    QTimer::singleShot(kLogRepaintMs, logView, [log = logView] { log->setUpdatesEnabled(true); });
}

void TMainForm::commandEndUI()
{
    const bool refreshLocal = refreshLocalAfterCommand;
    // Emptied before events run, so that a run started from here keeps its script and
    // its active state.
    commandScript.clear();
    m_openLogLine = -1;
    m_runsUnderWay = qMax(0, m_runsUnderWay - 1);
    m_commandRunsUnderWay = qMax(0, m_commandRunsUnderWay - 1);
    QCoreApplication::processEvents();
    stopMarqueeIfIdle();
    localToolbar->setCaption(QString());
    if (!refreshLocal) {
        listRemoteFolder();
        return;
    }
    QString failure;
    try {
        refreshLocalTree();
        return;
    } catch (const Error &error) {
        failure = error.message();
    } catch (const std::exception &error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // The refresh failed even in its fallback: the run still ends in full.
    appendLogLine(failure);
    enableToolbars();
    stopMarqueeIfIdle();
}

void TMainForm::handleWindowKey(int key)
{
    if (key != Qt::Key_Escape)
        return;
    if (commandScript.isEmpty()) {
        // Without a command run, Escape ends the listings under way (a server that does
        // not answer would otherwise hold one for minutes); the list stays empty.
        if (m_hub->endListingClients() > 0)
            noteLines({qf::tr("unit1.slistingcancelled",
                              "Quillfold: Esc - the listing of %1 was cancelled.")
                           .arg(displayText(currentRemoteFolder()))});
        return;
    }
    endAllClients();
    noteLines({QStringLiteral("Quillfold: Esc - Cancellation of the operation...")});
}

void TMainForm::runStepFailed(const QString &reason)
{
    commandSummary(reason); // in the log and the status line, where a run's outcome shows
}

void TMainForm::runEndedAfterFailure()
{
    if (m_hub->liveRuns() > 0)
        return; // the last run to end settles the window
    // The failed step may have been an end step: what it left undone is done here, so that
    // the toolbars and the busy bar never stay as a run left them.
    commandScript.clear();
    m_openLogLine = -1;
    m_runsUnderWay = 0;
    m_commandRunsUnderWay = 0;
    localToolbar->setCaption(QString());
    stopMarqueeIfIdle();
    enableToolbars();
}

bool TMainForm::mayClose()
{
    if (commandScript.isEmpty())
        return true;
    if (!prompter().confirmWarning(
            this, qf::tr("unit1.sclosequery", "Cadaver is active! Finish the process?")))
        return false;
    endAllClients();
    return true;
}

} // namespace qf
