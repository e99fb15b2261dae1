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

void TMainForm::StartCmd()
{
    auto control = m_hub->newControl();
    auto *worker = new CommandRun(m_hub, control, CommandScript, ServerAddress);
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
    LogMemo->clear();
    m_openLogLine = -1;
    StatusLabel->clear();
    StatusLabel->setToolTip(QString());
    Panel4->setEnabled(false);
    Panel3->setEnabled(false);
    Panel4->setCaption(qf::tr("unit1.scancelcopyng", "Esc - cancel... "));
    QCoreApplication::processEvents();
    startMarquee();
}

bool TMainForm::emptyLogPastLimit(int linesAdded)
{
    // More than the limit empties the log, the new lines included: a batch that would
    // pass it need not be laid out first.
    const int linesBefore = logLineCount(LogMemo);
    if (linesBefore + linesAdded <= kLogLineLimit)
        return false;
    if (linesBefore > 0) // emptying an empty log still lays it out again
        LogMemo->clear();
    m_openLogLine = -1;
    return true;
}

void TMainForm::commandAppendLog(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    // The first line finishes the unfinished one shown: it takes that line's place.
    const bool finishesOpenLine = openLogBlock(LogMemo, m_openLogLine).isValid();
    const qsizetype added = lines.size() - (finishesOpenLine ? 1 : 0);
    if (emptyLogPastLimit(int(added)))
        return;
    // One append per batch: a long output must not cost a layout per line. The log is
    // drawn at most every few frames, not once per batch: a chatty client would
    // otherwise keep a core busy repainting while it works.
    holdLogRepaints();
    if (finishesOpenLine)
        replaceLogBlock(openLogBlock(LogMemo, m_openLogLine), lines.first());
    m_openLogLine = -1;
    if (added > 0)
        LogMemo->appendPlainText(lines.sliced(lines.size() - added).join(QLatin1Char('\n')));
    LogMemo->moveCursor(QTextCursor::End);
}

void TMainForm::commandOpenLine(const QString &text)
{
    const QTextBlock shown = openLogBlock(LogMemo, m_openLogLine);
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
        LogMemo->appendPlainText(text);
        m_openLogLine = LogMemo->document()->blockCount() - 1;
    }
    LogMemo->moveCursor(QTextCursor::End);
}

void TMainForm::commandSummary(const QString &line)
{
    // Appended without the 500-line rule and after everything else of the run, so that
    // the last line of the log always tells what became of the run.
    m_openLogLine = -1;
    appendLogLine(line);
    LogMemo->moveCursor(QTextCursor::End);
    StatusLabel->setText(line);
    StatusLabel->setToolTip(plainToolTip(line)); // names entries and the server's reasons
}

void TMainForm::holdLogRepaints()
{
    if (!LogMemo->updatesEnabled())
        return;
    LogMemo->setUpdatesEnabled(false);
    QTimer::singleShot(kLogRepaintMs, LogMemo, [log = LogMemo] { log->setUpdatesEnabled(true); });
}

void TMainForm::commandEndUI()
{
    const bool refreshLocal = RefreshLocalAfterCommand;
    // Emptied before events run, so that a run started from here keeps its script and
    // its active state.
    CommandScript.clear();
    m_openLogLine = -1;
    m_runsUnderWay = qMax(0, m_runsUnderWay - 1);
    m_commandRunsUnderWay = qMax(0, m_commandRunsUnderWay - 1);
    QCoreApplication::processEvents();
    stopMarqueeIfIdle();
    Panel4->setCaption(QString());
    if (!refreshLocal) {
        StartLS();
        return;
    }
    QString failure;
    try {
        CompDirUpdate();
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

void TMainForm::FormKeyDown(int key)
{
    if (key != Qt::Key_Escape)
        return;
    if (CommandScript.isEmpty()) {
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
    CommandScript.clear();
    m_openLogLine = -1;
    m_runsUnderWay = 0;
    m_commandRunsUnderWay = 0;
    Panel4->setCaption(QString());
    stopMarqueeIfIdle();
    enableToolbars();
}

bool TMainForm::FormCloseQuery()
{
    if (CommandScript.isEmpty())
        return true;
    if (!prompter().confirmWarning(
            this, qf::tr("unit1.sclosequery", "Cadaver is active! Finish the process?")))
        return false;
    endAllClients();
    return true;
}

} // namespace qf
