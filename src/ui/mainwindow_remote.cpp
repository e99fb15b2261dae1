// The commands of the remote pane that stay in it: moving between folders, deleting,
// making a folder and renaming. Each handler gathers what the person chose, asks what it
// must, and hands the script that the core builders compose to a command run.

#include "mainwindow.h"

#include "argquote.h"
#include "prompter.h"
#include "questiontexts.h"
#include "rawtext.h"
#include "remotepane.h"
#include "scriptbuilders.h"
#include "textutil.h"
#include "translation.h"

#include <optional>

namespace qf {

namespace {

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
std::optional<QString> askName(MainWindow &window, const QString &title, const QString &prompt,
                               QString text)
{
    for (;;) {
        std::optional<QString> answer = window.prompter().askText(&window, title, prompt, text);
        if (!answer || !answer->isEmpty())
            return answer;
        text.clear();
    }
}

// The entry of the current folder's list that a name typed for a new folder or a rename
// ends up as: the name itself, or for a name with "/" the folder of its first segment.
QString listedEntryOf(const QString &name, bool folder)
{
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return folder ? QLatin1Char('/') + name : name;
    return QLatin1Char('/') + name.left(slash);
}

} // namespace

QStringList MainWindow::selectedRemoteEntries()
{
    const QList<int> rows = m_remotePane->selectedRows();
    if (!remoteRowsUsable(rows))
        return {};
    const QStringList entries = m_remotePane->entryNames();
    QStringList selected;
    for (int row : rows) {
        if (row >= 0 && row < entries.size())
            selected << entries.at(row);
    }
    return selected;
}

void MainWindow::setCurrentRemoteFolder(const QString &folder)
{
    m_remotePane->setCurrentFolder(folder);
    updateCopyHints();
    updateTitle();
}

bool MainWindow::remoteRowsUsable(const QList<int> &rows)
{
    for (int row : rows) {
        if (row < 0 || row >= m_remotePane->entryCount())
            continue;
        const RemoteEntry &entry = m_remotePane->entry(row);
        if (entry.isUsable())
            continue;
        prompter().warn(
            this, qf::tr("unit1.sunusableentry", "\"%1\" cannot be acted on: %2 Nothing was done.")
                      .arg(visibleText(entry.name), entry.unusable));
        return false;
    }
    return true;
}

void MainWindow::openCurrentRemoteEntry()
{
    if (m_remotePane->selectedRows().isEmpty())
        return;
    const int row = m_remotePane->currentRow();
    if (row < 0)
        return;
    const QString entry = m_remotePane->entryNames().at(row);
    if (!entry.contains(QLatin1Char('/')))
        return; // files cannot be entered
    if (!remoteRowsUsable({row}))
        return;
    if (expandsAsPattern(entry)) {
        prompter().warn(this, qf::tr("unit1.spatternenter",
                                     "The folder \"%1\" cannot be entered: the client would "
                                     "read its name as a pattern and could list another folder.")
                                  .arg(visibleText(entry.mid(1))));
        return;
    }
    // The folder's name exactly as listed: a name with a trailing blank or tab is another
    // folder than the one without it.
    setCurrentRemoteFolder(m_remotePane->currentFolder() + entry);
    listRemoteFolder();
}

void MainWindow::goUpperLevel()
{
    const QString folder = m_remotePane->currentFolder();
    if (folder != QLatin1String(".")) {
        // The last character is never the cut point: "./docs/" goes to ".".
        for (qsizetype i = folder.size() - 2; i >= 0; --i) {
            if (folder.at(i) == QLatin1Char('/')) {
                setCurrentRemoteFolder(folder.left(i));
                m_remotePane->selectAfterListing({folder.mid(i)}); // the folder just left
                break;
            }
        }
    }
    listRemoteFolder();
}

void MainWindow::deleteSelection()
{
    if (!commandScript.isEmpty())
        return;
    const QStringList entries = selectedRemoteEntries();
    if (entries.isEmpty())
        return;
    const QString remote = m_remotePane->currentFolder();
    const QString pattern = firstPatternEntry(remote, entries);
    if (!pattern.isEmpty()) {
        prompter().warn(this, qf::tr("unit1.spatterndelete",
                                     "\"%1\" cannot be deleted: the client would read the name "
                                     "as a pattern and could delete other entries. Nothing "
                                     "was deleted.")
                                  .arg(visibleText(pattern)));
        return;
    }
    if (!prompter().askDelete(this, deleteQuestion(entries)))
        return;
    refreshLocalAfterCommand = false;
    commandScript = deleteScript(remote, entries);
    startCommandRun();
}

void MainWindow::newRemoteFolder()
{
    if (!commandScript.isEmpty())
        return;
    const QString remote = m_remotePane->currentFolder();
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
                                  .arg(visibleText(pattern)));
        return;
    }
    refreshLocalAfterCommand = false;
    commandScript = newFolderScript(remote, *name);
    m_remotePane->selectAfterListing({listedEntryOf(trimControl(*name), true)});
    startCommandRun();
}

void MainWindow::renameRemoteEntry()
{
    if (!commandScript.isEmpty())
        return;
    if (m_remotePane->selectedRows().isEmpty())
        return;
    const int row = m_remotePane->currentRow();
    const QStringList entries = m_remotePane->entryNames();
    if (row < 0 || row >= entries.size())
        return;
    if (!remoteRowsUsable({row}))
        return;
    const QString entry = entries.at(row);
    const QString remote = m_remotePane->currentFolder();
    const QString patternMessage =
        qf::tr("unit1.spatternrename", "\"%1\" cannot be renamed: the client would read the name "
                                       "as a pattern and could move another entry.");
    if (const QString pattern = firstPatternEntry(remote, {entry}); !pattern.isEmpty()) {
        prompter().warn(this, patternMessage.arg(visibleText(pattern)));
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
        prompter().warn(this, patternMessage.arg(visibleText(pattern)));
        return;
    }
    // The client would move a file into a folder of that name, or replace what is there.
    if (const QString taken = existingRenameTarget(entries, entry, *name); !taken.isEmpty()) {
        prompter().warn(this, qf::tr("unit1.srenametaken",
                                     "\"%1\" cannot be renamed to \"%2\": an entry of that "
                                     "name is already in this folder. Nothing was renamed.")
                                  .arg(visibleText(entry), visibleText(*name)));
        return;
    }
    refreshLocalAfterCommand = false;
    commandScript = renameScript(remote, entry, *name);
    m_remotePane->selectAfterListing({listedEntryOf(*name, isFolderEntry(entry))});
    startCommandRun();
}

} // namespace qf
