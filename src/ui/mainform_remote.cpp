// Moving between remote folders and selecting remote entries.

#include "mainform.h"

#include "argquote.h"
#include "prompter.h"
#include "rawtext.h"
#include "remotelistmodel.h"
#include "translation.h"

#include <QTreeView>

namespace qf {

void TMainForm::openCurrentRemoteEntry()
{
    if (selectedRemoteRows().isEmpty())
        return;
    const int row = currentRemoteRow();
    if (row < 0)
        return;
    const QString entry = remoteEntries().at(row);
    if (!entry.contains(QLatin1Char('/')))
        return; // files cannot be entered
    if (!remoteRowsUsable({row}))
        return;
    if (expandsAsPattern(entry)) {
        prompter().warn(this, qf::tr("unit1.spatternenter",
                                     "The folder \"%1\" cannot be entered: the client would "
                                     "read its name as a pattern and could list another folder.")
                                  .arg(displayText(entry.mid(1))));
        return;
    }
    // The folder's name exactly as listed: a name with a trailing blank or tab is another
    // folder than the one without it.
    setCurrentRemoteFolder(currentRemoteFolder() + entry);
    listRemoteFolder();
}

void TMainForm::goUpperLevel()
{
    const QString folder = currentRemoteFolder();
    if (folder != QLatin1String(".")) {
        // The last character is never the cut point: "./docs/" goes to ".".
        for (qsizetype i = folder.size() - 2; i >= 0; --i) {
            if (folder.at(i) == QLatin1Char('/')) {
                setCurrentRemoteFolder(folder.left(i));
                break;
            }
        }
    }
    listRemoteFolder();
}

void TMainForm::selectAllRemote()
{
    if (remoteListModel->rowCount() > 0)
        remoteList->selectAll();
}

} // namespace qf
