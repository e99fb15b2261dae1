// The remote operations (download, delete, new folder, rename) and the upload. Each
// handler gathers what the person chose, asks what it must, and hands the script that
// the core builders compose to a command run.

#include "mainform.h"

#include "copyplanrun.h"
#include "droppedfiles.h"
#include "homefolder.h"
#include "prompter.h"
#include "rawtext.h"
#include "scriptbuilders.h"
#include "shelltreeview.h"
#include "translation.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QStringList>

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
        path = displayText(path);
    return holding;
}

QString overwriteQuestion()
{
    return qf::tr("unit1.soverwriteobject", "Overwrite existing objects?");
}

// The entries the person has selected, in list order, as they stand now: later changes
// of the list (a listing run ending while a dialog is open) must not change what is
// acted on. None when one of them cannot be addressed exactly (the person is told).
QStringList selectedEntries(TMainForm &form)
{
    const QList<int> rows = form.selectedRemoteRows();
    if (!form.remoteRowsUsable(rows))
        return {};
    const QStringList entries = form.remoteEntries();
    QStringList selected;
    for (int row : rows) {
        if (row >= 0 && row < entries.size())
            selected << entries.at(row);
    }
    return selected;
}

// The entry of the list that a rename to `newName` would land on, other than the entry
// itself; empty when there is none. A name with a "/" goes below another folder, which
// the list does not show.
QString existingRenameTarget(const QStringList &entries, const QString &entry,
                             const QString &newName)
{
    if (newName.contains(QLatin1Char('/')))
        return {};
    for (const QString &candidate : {newName, QLatin1Char('/') + newName}) {
        if (candidate != entry && entries.contains(candidate))
            return candidate;
    }
    return {};
}

// Shows the name input until the person types something or cancels. The first showing
// offers `text`; an empty answer shows it again, empty.
std::optional<QString> askName(TMainForm &form, const QString &title, const QString &prompt,
                               QString text)
{
    for (;;) {
        std::optional<QString> answer = form.prompter().askText(&form, title, prompt, text);
        if (!answer || !answer->isEmpty())
            return answer;
        text.clear();
    }
}

} // namespace

void TMainForm::downloadSelection()
{
    if (!commandScript.isEmpty())
        return; // the active run owns the script
    refreshLocalAfterCommand = true;
    const QStringList entries = selectedEntries(*this);
    if (entries.isEmpty())
        return;
    const QString remote = currentRemoteFolder();
    const QModelIndex node = localTree->currentNode();
    // Without a selected node the download goes to the tree's root, where the person sees it.
    const QString local =
        localTargetFolder(localTree->nodePath(node.isValid() ? node : localTree->rootNode()));
    if (std::any_of(entries.cbegin(), entries.cend(), isFolderEntry)) {
        startFolderCopy({true, remote, local, {}, {}}); // the selected entries join it there
        return;
    }

    bool collision = false;
    for (const QString &entry : entries) {
        if (localObjectCollides(local, entry)) {
            collision = true;
            break;
        }
    }
    // The script is set only after the answer: while the question is open no run is
    // active, so Escape or closing the window must not take one for active.
    if (collision && !prompter().confirm(this, overwriteQuestion()))
        return;
    commandScript = downloadScript(remote, local, entries);
    startCommandRun();
}

void TMainForm::deleteSelection()
{
    if (!commandScript.isEmpty())
        return;
    const QStringList entries = selectedEntries(*this);
    if (entries.isEmpty())
        return;
    const QString remote = currentRemoteFolder();
    const QString pattern = firstPatternEntry(remote, entries);
    if (!pattern.isEmpty()) {
        prompter().warn(this, qf::tr("unit1.spatterndelete",
                                     "\"%1\" cannot be deleted: the client would read the name "
                                     "as a pattern and could delete other entries. Nothing "
                                     "was deleted.")
                                  .arg(pattern));
        return;
    }
    if (!prompter().confirm(this, qf::tr("unit1.sdelete", "Delete selected objects?")))
        return;
    refreshLocalAfterCommand = false;
    commandScript = deleteScript(remote, entries);
    startCommandRun();
}

void TMainForm::newRemoteFolder()
{
    if (!commandScript.isEmpty())
        return;
    const QString remote = currentRemoteFolder();
    const std::optional<QString> name =
        askName(*this, qf::tr("unit1.snewbucket", "Create a new directory"),
                qf::tr("unit1.sbucketname", "Directory name:"), QString());
    if (!name)
        return;
    const QString pattern = patternInNewFolder(remote, *name);
    if (!pattern.isEmpty()) {
        prompter().warn(this, qf::tr("unit1.spatternmkcol",
                                     "The folder \"%1\" cannot be created: the client would "
                                     "read the name as a pattern.")
                                  .arg(pattern));
        return;
    }
    refreshLocalAfterCommand = false;
    commandScript = newFolderScript(remote, *name);
    startCommandRun();
}

void TMainForm::renameRemoteEntry()
{
    if (!commandScript.isEmpty())
        return;
    if (selectedRemoteRows().isEmpty())
        return;
    const int row = currentRemoteRow();
    const QStringList entries = remoteEntries();
    if (row < 0 || row >= entries.size())
        return;
    if (!remoteRowsUsable({row}))
        return;
    const QString entry = entries.at(row);
    const QString remote = currentRemoteFolder();
    const QString patternMessage =
        qf::tr("unit1.spatternrename", "\"%1\" cannot be renamed: the client would read the name "
                                       "as a pattern and could move another entry.");
    if (const QString pattern = firstPatternEntry(remote, {entry}); !pattern.isEmpty()) {
        prompter().warn(this, patternMessage.arg(pattern));
        return;
    }
    QString offered = entry;
    offered.remove(QLatin1Char('/'));
    const std::optional<QString> name =
        askName(*this, qf::tr("unit1.srename", "Rename an object"),
                qf::tr("unit1.sinputname", "Enter the name:"), offered);
    if (!name)
        return;
    if (const QString pattern = patternInRename(remote, entry, *name); !pattern.isEmpty()) {
        prompter().warn(this, patternMessage.arg(pattern));
        return;
    }
    // The client would move a file into a folder of that name, or replace what is there.
    if (const QString taken = existingRenameTarget(entries, entry, *name); !taken.isEmpty()) {
        prompter().warn(this, qf::tr("unit1.srenametaken",
                                     "\"%1\" cannot be renamed to \"%2\": an entry of that "
                                     "name is already in this folder. Nothing was renamed.")
                                  .arg(displayText(entry), displayText(*name)));
        return;
    }
    refreshLocalAfterCommand = false;
    commandScript = renameScript(remote, entry, *name);
    startCommandRun();
}

void TMainForm::uploadSelection()
{
    if (!commandScript.isEmpty())
        return;
    refreshLocalAfterCommand = false;
    // Asking the selection about every node of a large tree costs a walk over all its
    // ranges each time; one look-up table keeps a selection of thousands quick.
    const QModelIndexList selectedList = localTree->selectionModel()->selectedIndexes();
    const QSet<QModelIndex> selected(selectedList.cbegin(), selectedList.cend());
    if (selected.isEmpty())
        return;
    QList<UploadNode> nodes;
    nodes.reserve(selected.size());
    for (const QModelIndex &node : localTree->allNodes()) {
        if (selected.contains(node))
            nodes.append({localTree->textPath(node), localTree->nodeText(node)});
    }
    uploadNodes(nodes);
}

void TMainForm::uploadNodes(const QList<UploadNode> &nodes)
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
    const QString remote = currentRemoteFolder();
    const bool folders = std::any_of(nodes.cbegin(), nodes.cend(), [](const UploadNode &node) {
        return isFolderPath(node.textPath);
    });
    if (folders) {
        QStringList paths;
        for (const UploadNode &node : nodes)
            paths << node.textPath;
        startFolderCopy({false, remote, QString(), {}, paths});
        return;
    }
    // Until the folder the caption names has been listed, the list cannot tell what the
    // upload would overwrite there. Waiting helps only while a listing is under way.
    if (remoteListingFailed()) {
        prompter().warn(this, qf::tr("unit1.slistfailed",
                                     "The folder %1 could not be listed, so what the upload "
                                     "would replace there is not known. Refresh the list and "
                                     "copy again.")
                                  .arg(remote));
        return;
    }
    if (!remoteListShowsCurrentFolder()) {
        prompter().warn(this, qf::tr("unit1.slistpending",
                                     "The folder %1 is still being listed. Copy again when "
                                     "its list shows.")
                                  .arg(remote));
        return;
    }
    const RemoteNameSet remoteNames(remoteEntries());
    bool collision = false;
    for (const UploadNode &node : nodes) {
        if (remoteNames.contains(node.text)) {
            collision = true;
            break;
        }
    }
    if (collision && !prompter().confirm(this, overwriteQuestion()))
        return;
    commandScript = uploadScript(remote, nodes);
    startCommandRun();
}

} // namespace qf
