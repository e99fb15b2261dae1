// Copies between the panes, the commands that read both: a download writes the selected
// remote entries into the local pane's current folder, an upload sends the local pane's
// selection into the remote pane's folder. Copies that hold folders are planned first by
// a run of their own; one question covers every file that is there already, and the copy
// shows how far it has got on a determinate bar with its figures in the status line.

#include "mainwindow.h"

#include "argquote.h"
#include "commandrun.h"
#include "copyplanrun.h"
#include "copyprogress.h"
#include "droppedfiles.h"
#include "geometry.h"
#include "homefolder.h"
#include "localpane.h"
#include "prompter.h"
#include "questiontexts.h"
#include "rawtext.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptbuilders.h"
#include "selectionjob.h"
#include "targetcheck.h"
#include "translation.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <optional>

#include <sys/stat.h>

namespace qf {

namespace {

// A folder, or a link to one: either goes through the folder copy, whose walk reports a
// link to a folder instead of following it.
bool isFolderPath(const QString &textPath)
{
    struct stat info = {};
    return ::stat(encodeRaw(textPath).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The paths of the objects that are the home folder or a folder above it, as a person
// reads them. The whole home folder is never uploaded, however it was chosen.
QStringList nodesHoldingHome(const QList<UploadNode> &nodes)
{
    QStringList paths;
    paths.reserve(nodes.size());
    for (const UploadNode &node : nodes)
        paths << node.textPath;
    QStringList holding = pathsHoldingFolder(paths, homeFolder());
    for (QString &path : holding)
        path = visibleText(path);
    return holding;
}

// The size and date the remote list shows for each file, by its name and by the name
// without one trailing "/" or backslash, as an upload compares names (RemoteNameSet).
QHash<QString, FileFacts> listedFileFacts(const RemotePane &pane)
{
    QHash<QString, FileFacts> facts;
    for (int row = 0; row < pane.entryCount(); ++row) {
        const RemoteEntry &entry = pane.entry(row);
        if (entry.isFolder())
            continue;
        facts.insert(entry.name, remoteFileFacts(entry));
        if (entry.name.endsWith(QLatin1Char('/')) || entry.name.endsWith(QLatin1Char('\\')))
            facts.insert(entry.name.chopped(1), remoteFileFacts(entry));
    }
    return facts;
}

std::optional<FileFacts> factsNamed(const QHash<QString, FileFacts> &facts, const QString &name)
{
    const auto found = facts.constFind(name);
    if (found == facts.cend())
        return std::nullopt;
    return *found;
}

// The selected remote files that a download into `local` would write over.
QList<ExistingFile> existingLocalFiles(const RemotePane &pane, const QString &local,
                                       const QStringList &entries)
{
    const QHash<QString, FileFacts> listed = listedFileFacts(pane);
    QList<ExistingFile> existing;
    for (const QString &entry : entries) {
        if (localObjectCollides(local, entry))
            existing << ExistingFile{entry, factsNamed(listed, entry),
                                     localFileFacts(local + entry)};
    }
    return existing;
}

// The selected local files that an upload would write over on the share.
QList<ExistingFile> existingRemoteFiles(const RemotePane &pane, const QList<UploadNode> &nodes)
{
    const RemoteNameSet remoteNames(pane.entryNames());
    const QHash<QString, FileFacts> listed = listedFileFacts(pane);
    QList<ExistingFile> existing;
    for (const UploadNode &node : nodes) {
        if (remoteNames.contains(node.text)) {
            existing << ExistingFile{node.text, factsNamed(listed, node.text),
                                     localFileFacts(node.textPath)};
        }
    }
    return existing;
}

// The entries the uploaded objects become in the remote list.
QStringList listedEntriesOf(const QList<UploadNode> &nodes)
{
    QStringList entries;
    entries.reserve(nodes.size());
    for (const UploadNode &node : nodes)
        entries << (isFolderPath(node.textPath) ? QLatin1Char('/') + node.text : node.text);
    return entries;
}

// Which files there already the answer to the question replaces; Cancel replaces none.
ReplaceExisting replaceRule(Prompter::OverwriteAnswer answer)
{
    if (answer == Prompter::OverwriteAnswer::Overwrite)
        return ReplaceExisting::All;
    if (answer == Prompter::OverwriteAnswer::OverwriteIfNewer)
        return ReplaceExisting::Older;
    return ReplaceExisting::None;
}

// Asks about the selected files that are there already, if there are any. False when
// nothing is to be copied: the person cancelled, or the answer left every one of
// `selected` files as it is (the summary says so, where a run's summary would stand).
// `*kept` names the files that are there and are to be left out.
bool settleExistingFiles(MainWindow &window, CopyDirection direction, const QString &folder,
                         const QList<ExistingFile> &existing, qsizetype selected,
                         QSet<QString> *kept)
{
    kept->clear();
    if (existing.isEmpty())
        return true;
    const Prompter::OverwriteAnswer answer =
        window.prompter().askOverwrite(&window, overwriteQuestion(direction, folder, existing));
    if (answer == Prompter::OverwriteAnswer::Cancel)
        return false;
    const ReplaceExisting rule = replaceRule(answer);
    *kept = keptFiles(rule, direction, existing);
    if (kept->size() >= selected) {
        window.commandSummary(rule == ReplaceExisting::Older
                                  ? nothingNewerToCopyLine()
                                  : nothingLeftToCopyLine(int(existing.size())));
        return false;
    }
    return true;
}

// The entries named `names` as the remote list holds them, with their sizes; a name the
// list no longer holds comes with no size.
QList<RemoteEntry> listedEntries(const RemotePane &pane, const QStringList &names)
{
    QHash<QString, RemoteEntry> listed;
    for (int row = 0; row < pane.entryCount(); ++row)
        listed.insert(pane.entry(row).name, pane.entry(row));
    QList<RemoteEntry> entries;
    entries.reserve(names.size());
    for (const QString &name : names)
        entries << listed.value(name, RemoteEntry{name, 0, {}, false, {}, {}});
    return entries;
}

// A copy of selected files: the run measures it file by file, as a copy of folders.
void startSelectionCopy(MainWindow &window, const CopyJob &job, int clients)
{
    window.commandScript = job.script();
    auto control = window.runHub()->newControl();
    auto *worker =
        new CommandRun(window.runHub(), control, window.commandScript, window.serverAddress);
    worker->setParallelClients(clients);
    worker->setMeasuredJob(job);
    window.runHub()->launch(worker, control);
}

QString notStartedLine()
{
    return qf::tr("unit1.scopynotstarted",
                  "Quillfold: the copy was not started; nothing was copied.");
}

} // namespace

// --- files and folders, either way -------------------------------------------------------

void MainWindow::downloadSelection()
{
    if (!commandScript.isEmpty())
        return; // the active run owns the script
    refreshLocalAfterCommand = true;
    const QStringList entries = selectedRemoteEntries();
    if (entries.isEmpty())
        return;
    const QString remote = m_remotePane->currentFolder();
    // Without a selected node the download goes to the tree's root, where the person sees it.
    const QString local = m_localPane->downloadFolder();
    if (std::any_of(entries.cbegin(), entries.cend(), isFolderEntry)) {
        startFolderCopy({true, remote, local, {}, {}}); // the selected entries join it there
        return;
    }

    // The script is set only after the answer: while the question is open no run is
    // active, so Escape or closing the window must not take one for active.
    const QList<ExistingFile> existing = existingLocalFiles(*m_remotePane, local, entries);
    QSet<QString> kept;
    if (!settleExistingFiles(*this, CopyDirection::Download, local, existing, entries.size(),
                             &kept))
        return;
    QStringList copied = entries;
    copied.removeIf([&kept](const QString &entry) { return kept.contains(entry); });
    startSelectionCopy(*this,
                       downloadSelectionJob(remote, local, listedEntries(*m_remotePane, copied)),
                       parallelTransfers());
}

void MainWindow::uploadSelection()
{
    if (!commandScript.isEmpty())
        return;
    refreshLocalAfterCommand = false;
    uploadNodes(m_localPane->selectedObjects());
}

void MainWindow::uploadNodes(const QList<UploadNode> &nodes)
{
    if (!commandScript.isEmpty() || nodes.isEmpty())
        return;
    if (const QStringList refused = nodesHoldingHome(nodes); !refused.isEmpty()) {
        prompter().warn(this, qf::tr("unit1.shomeupload",
                                     "Nothing was copied: %1 is your home folder or holds it. "
                                     "The home folder is never uploaded as a whole: it holds "
                                     "your login in .netrc and the program's settings. Select "
                                     "the files and folders inside it instead.")
                                  .arg(refused.join(QStringLiteral(", "))));
        return;
    }
    const QString remote = m_remotePane->currentFolder();
    // A name the list may lack although the share holds it is asked about by the folder
    // copy's plan, before the one question.
    const bool planned = std::any_of(nodes.cbegin(), nodes.cend(), [](const UploadNode &node) {
        return isFolderPath(node.textPath) || mayBeLeftOutOfListings(node.text);
    });
    if (planned) {
        QStringList paths;
        for (const UploadNode &node : nodes)
            paths << node.textPath;
        m_remotePane->selectAfterListing(listedEntriesOf(nodes));
        startFolderCopy({false, remote, QString(), {}, paths});
        return;
    }
    // Until the folder the caption names has been listed, the list cannot tell what the
    // upload would overwrite there. Waiting helps only while a listing is under way.
    if (m_remotePane->listingFailed()) {
        prompter().warn(this, qf::tr("unit1.slistfailed",
                                     "The folder %1 could not be listed, so what the upload "
                                     "would replace there is not known. Refresh the list and "
                                     "copy again.")
                                  .arg(visibleText(remote)));
        return;
    }
    if (!m_remotePane->showsCurrentFolder()) {
        prompter().warn(this, qf::tr("unit1.slistpending",
                                     "The folder %1 is still being listed. Copy again when "
                                     "its list shows.")
                                  .arg(visibleText(remote)));
        return;
    }
    const QList<ExistingFile> existing = existingRemoteFiles(*m_remotePane, nodes);
    QSet<QString> kept;
    if (!settleExistingFiles(*this, CopyDirection::Upload, remote, existing, nodes.size(), &kept))
        return;
    QList<UploadNode> copied = nodes;
    copied.removeIf([&kept](const UploadNode &node) { return kept.contains(node.text); });
    m_remotePane->selectAfterListing(listedEntriesOf(copied));
    startSelectionCopy(*this, uploadSelectionJob(remote, copied), parallelTransfers());
}

// --- copies of folders ------------------------------------------------------------------

void MainWindow::startFolderCopy(const CopyRequest &request)
{
    // A download's plan starts from the selected entries as the list holds them, with
    // their sizes, taken now, as the handler took their names.
    CopyRequest planned = request;
    if (planned.download) {
        for (const int row : m_remotePane->selectedRows())
            planned.remoteEntries << m_remotePane->entry(row);
    }
    startCopyPlan(planned);
}

void MainWindow::startCopyPlan(const CopyRequest &request)
{
    // The copy counts as active from its planning on: Escape and closing the window end
    // the planning run as they would end the copy. Its first step lists the remote folder.
    commandScript = scriptLine("ls", request.remoteFolder);
    refreshLocalAfterCommand = request.download;
    auto control = m_hub->newControl();
    auto *worker = new CopyPlanRun(m_hub, control, request, serverAddress);
    worker->setParallelClients(parallelTransfers());
    m_hub->launch(worker, control);
}

void MainWindow::copyPlanStartUI()
{
    countRuns(1);
    showRunStarted();
}

void MainWindow::endCopyPlanUI()
{
    commandScript.clear();
    m_remotePane->selectAfterListing({}); // nothing was uploaded to be selected
    m_planNotes.clear();                  // the copy does not start
    m_localPane->setToolbarCaption(QString());
    stopMarqueeIfIdle();
    enableToolbars();
}

void MainWindow::copyPlanned(const CopyPlanResult &result)
{
    countRuns(-1);
    // The question may stay open for long: asked inside this window step it would hold
    // back every other run's steps, and the plan's worker with them. The copy stays the
    // active run until the answer.
    QMetaObject::invokeMethod(
        this, [this, result] { runHandler([this, &result] { settleCopyPlan(result); }); },
        Qt::QueuedConnection);
}

void MainWindow::settleCopyPlan(const CopyPlanResult &result)
{
    if (m_closing)
        return;
    noteLines(result.notes); // why the plan failed, or that it went on with fewer clients
    m_planNotes = result.complete ? result.notes : QStringList();
    if (!result.complete) {
        commandSummary(notStartedLine());
        endCopyPlanUI();
        return;
    }
    // No run is active while the question is open: the copy starts only on its answer,
    // and Stop rests while it is asked.
    commandScript.clear();
    updateStopAction();
    ReplaceExisting rule = ReplaceExisting::All;
    if (askCopyOverwrite(result, &rule))
        startCopy(result, rule);
}

bool MainWindow::askCopyOverwrite(const CopyPlanResult &result, ReplaceExisting *rule)
{
    QStringList existing;
    for (const CopyItem &item : result.plan.items) {
        if (!item.folder && item.exists)
            existing << item.relative;
    }
    if (existing.isEmpty())
        return true;
    const CopyRequest &request = result.request;
    const DateCount dates = result.plan.existingDates();
    const QString question =
        request.download
            ? folderOverwriteQuestion(CopyDirection::Download, request.localFolder, existing, dates)
            : folderOverwriteQuestion(CopyDirection::Upload, request.remoteFolder, existing, dates);
    const Prompter::OverwriteAnswer answer = prompter().askOverwrite(this, question);
    if (m_closing)
        return false; // the window closed while the question was open
    if (answer == Prompter::OverwriteAnswer::Cancel) {
        commandSummary(notStartedLine());
        endCopyPlanUI();
        return false;
    }
    *rule = replaceRule(answer);
    return true;
}

void MainWindow::startCopy(const CopyPlanResult &result, ReplaceExisting rule)
{
    const CopyRequest &request = result.request;
    const CopyJob job =
        request.download ? downloadJob(result.plan, request.remoteFolder, request.localFolder, rule)
                         : uploadJob(result.plan, request.remoteFolder, rule);
    // A copy whose every folder is there already may have no line for the client; it is
    // still a run that reports in the end, and active while it lasts.
    const QString script = job.script();
    commandScript = job.lines.isEmpty() ? QStringLiteral("\n") : script;
    refreshLocalAfterCommand = request.download;
    auto control = m_hub->newControl();
    auto *worker = new CommandRun(m_hub, control, script, serverAddress);
    worker->setCopyJob(job);
    worker->setParallelClients(parallelTransfers());
    m_hub->launch(worker, control);
}

void MainWindow::commandProgress(const CopyProgress &progress)
{
    m_runPanel->showCopyProgress(progress);
}

} // namespace qf
