// Command runs of the main window: starting them, their window steps, and cancelling
// them with Escape or by closing the window.

#include "mainform.h"

#include "error.h"
#include "prompter.h"
#include "runhub.h"
#include "s3commandtrd.h"
#include "toolbarpanel.h"
#include "translation.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>

namespace qf {

namespace {

constexpr int kLogRepaintMs = 40;

int logLineCount(const QPlainTextEdit *log)
{
    return log->document()->isEmpty() ? 0 : log->document()->blockCount();
}

} // namespace

void TMainForm::StartCmd()
{
    auto control = m_hub->newControl();
    auto *worker = new StartS3Command(m_hub, control, CommandScript, ServerAddress);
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
    Panel4->setEnabled(false);
    Panel3->setEnabled(false);
    Panel4->setCaption(qf::tr("unit1.scancelcopyng", "Esc - cancel... "));
    QCoreApplication::processEvents();
    startMarquee();
}

void TMainForm::commandAppendLog(const QStringList &lines)
{
    // More than the limit empties the log, the new lines included: a batch that would
    // pass it need not be laid out first.
    const int linesBefore = logLineCount(LogMemo);
    if (linesBefore + lines.size() > kLogLineLimit) {
        if (linesBefore > 0) // emptying an empty log still lays it out again
            LogMemo->clear();
        return;
    }
    // One append per batch: a long output must not cost a layout per line. The log is
    // drawn at most every few frames, not once per batch: a chatty client would
    // otherwise keep a core busy repainting while it works.
    holdLogRepaints();
    LogMemo->appendPlainText(lines.join(QLatin1Char('\n')));
    LogMemo->moveCursor(QTextCursor::End);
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
    if (key != Qt::Key_Escape || CommandScript.isEmpty())
        return;
    endAllClients();
    appendLogLine(QStringLiteral("Quillfold: Esc - Cancellation of the operation..."));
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
