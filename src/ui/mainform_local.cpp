// The handlers of the local pane: the local refresh, the update button and the creation
// of a local folder.
#include "mainform.h"

#include "error.h"
#include "folderlisting.h"
#include "prompter.h"
#include "shelltreeview.h"
#include "translation.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace qf {

void TMainForm::refreshLocalTree()
{
    // Steps 7 to 9 close both the refresh and its fallback: the toolbars come back and
    // the busy bar rests whichever way the tree was rebuilt.
    const auto finish = [this] {
        enableToolbars();
        QCoreApplication::processEvents();
        stopMarqueeIfIdle();
    };
    try {
        const QModelIndex node = localTree->currentNode();
        if (!node.isValid())
            throw Error(qf::tr("localpane.snocurrent", "No node is selected."));
        const int position = localTree->absolutePosition(node);
        const QString folder = folderPart(localTree->nodePath(node));
        localTree->refreshBelow(localTree->parentNode(node));
        localTree->openPath(folder);
        // By position, not by name: the node found is the one that now stands where the
        // old current node stood.
        localTree->selectAlone(localTree->nodeAt(position));
        localTree->setFocus();
        finish();
    } catch (...) {
        // An error of the fallback goes to whoever called the refresh.
        refreshLocalPane();
        finish();
    }
}

void TMainForm::refreshLocalPane()
{
    localTree->addToSelection(localTree->topRowNode());
    localTree->refreshBelow(localTree->parentNode(localTree->currentNode()));
    localTree->addToSelection(localTree->topRowNode());
    localTree->setFocus();
}

void TMainForm::newLocalFolder()
{
    QString name;
    while (name.isEmpty()) {
        const std::optional<QString> answer =
            prompter().askText(this, qf::tr("unit1.screatedir", "Create directory"),
                               qf::tr("unit1.sinputname", "Enter the name:"), name);
        if (!answer)
            return;
        name = *answer; // as typed: blanks are a name too
    }

    QString folder = folderPart(localTree->nodePath(localTree->currentNode()));
    if (!endsWithSeparator(folder))
        folder += QLatin1Char('/');
    const QString target = folder + name;

    if (folderExists(target)) {
        prompter().warn(this, qf::tr("unit1.sobjectexists", "The folder already exists!"));
        return;
    }
    makeFolder(target);
    refreshLocalTree();
}

} // namespace qf
