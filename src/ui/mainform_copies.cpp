// Copies of whole folders in either direction: the plan is made first by a run of its
// own, one question covers every file that is there already, and the copy itself shows
// how far it has got on a determinate bar with its figures in the status line.

#include "mainform.h"

#include "argquote.h"
#include "commandrun.h"
#include "copyplanrun.h"
#include "copyprogress.h"
#include "prompter.h"
#include "remotelistmodel.h"
#include "runhub.h"
#include "textutil.h"
#include "toolbarpanel.h"
#include "translation.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace qf {

namespace {

// The bar counts in steps this fine: a copy of a few large files still moves smoothly.
constexpr int kProgressScale = 1000;

QString cancelNotice()
{
    return qf::tr("unit1.scancelcopyng", "Esc - cancel... ");
}

QString notStartedLine()
{
    return qf::tr("unit1.scopynotstarted",
                  "Quillfold: the copy was not started; nothing was copied.");
}

} // namespace

void TMainForm::startFolderCopy(const CopyRequest &request)
{
    // A download's plan starts from the selected entries as the list holds them, with
    // their sizes, taken now, as the handler took their names.
    CopyRequest planned = request;
    if (planned.download) {
        for (const int row : selectedRemoteRows())
            planned.remoteEntries << remoteListModel->entry(row);
    }
    startCopyPlan(planned);
}

void TMainForm::startCopyPlan(const CopyRequest &request)
{
    // The copy counts as active from its planning on: Escape and closing the window end
    // the planning run as they would end the copy. Its first step lists the remote folder.
    commandScript = scriptLine("ls", request.remoteFolder);
    refreshLocalAfterCommand = request.download;
    auto control = m_hub->newControl();
    m_hub->launch(new CopyPlanRun(m_hub, control, request, serverAddress), control);
}

void TMainForm::copyPlanStartUI()
{
    ++m_runsUnderWay;
    logView->clear();
    statusLine->clear();
    statusLine->setToolTip(QString());
    localToolbar->setEnabled(false);
    remoteToolbar->setEnabled(false);
    localToolbar->setCaption(cancelNotice());
    QCoreApplication::processEvents();
    startMarquee();
}

void TMainForm::endCopyPlanUI()
{
    commandScript.clear();
    localToolbar->setCaption(QString());
    stopMarqueeIfIdle();
    enableToolbars();
}

void TMainForm::copyPlanned(const CopyPlanResult &result)
{
    m_runsUnderWay = qMax(0, m_runsUnderWay - 1);
    // The question may stay open for long: asked inside this window step it would hold
    // back every other run's steps, and the plan's worker with them. The copy stays the
    // active run until the answer.
    QMetaObject::invokeMethod(
        this, [this, result] { runHandler([this, &result] { settleCopyPlan(result); }); },
        Qt::QueuedConnection);
}

void TMainForm::settleCopyPlan(const CopyPlanResult &result)
{
    if (m_closing)
        return;
    const CopyRequest &request = result.request;
    if (!result.complete) {
        noteLines(result.notes);
        commandSummary(notStartedLine());
        endCopyPlanUI();
        return;
    }
    // No run is active while the question is open: the copy starts only on its answer.
    commandScript.clear();
    bool overwrite = true;
    if (const int existing = result.plan.existingFiles(); existing > 0) {
        const QString question =
            existing == 1 ? qf::tr("unit1.sfileexists", "1 file exists already. Overwrite it?")
                          : qf::tr("unit1.sfilesexist", "%1 files exist already. Overwrite them?")
                                .arg(existing);
        const Prompter::OverwriteAnswer answer = prompter().askOverwrite(this, question);
        if (m_closing)
            return; // the window closed while the question was open
        if (answer == Prompter::OverwriteAnswer::Cancel) {
            commandSummary(notStartedLine());
            endCopyPlanUI();
            return;
        }
        overwrite = answer == Prompter::OverwriteAnswer::Overwrite;
    }
    const CopyJob job = request.download ? downloadJob(result.plan, request.remoteFolder,
                                                       request.localFolder, overwrite)
                                         : uploadJob(result.plan, request.remoteFolder, overwrite);
    // A copy whose every folder is there already may have no line for the client; it is
    // still a run that reports in the end, and active while it lasts.
    const QString script = job.script();
    commandScript = job.lines.isEmpty() ? QStringLiteral("\n") : script;
    refreshLocalAfterCommand = request.download;
    auto control = m_hub->newControl();
    auto *worker = new CommandRun(m_hub, control, script, serverAddress);
    worker->setCopyJob(job);
    m_hub->launch(worker, control);
}

void TMainForm::commandProgress(const CopyProgress &progress)
{
    if (busyBar->maximum() != kProgressScale)
        busyBar->setRange(0, kProgressScale);
    busyBar->setValue(progressPosition(progress, kProgressScale));
    const QString text = progressText(progress);
    statusLine->setText(text);
    statusLine->setToolTip(plainToolTip(text));
}

} // namespace qf
