// The commands of the local pane: reading the tree again and making a local folder.

#include "mainwindow.h"

#include "folderlisting.h"
#include "localpane.h"
#include "prompter.h"
#include "translation.h"

#include <QCoreApplication>

namespace qf {

void MainWindow::refreshLocalTree(const QString &selectAfter)
{
    // The same close for the refresh and its fallback: the toolbars come back and the busy
    // bar rests whichever way the tree was rebuilt.
    const auto finish = [this] {
        enableToolbars();
        QCoreApplication::processEvents();
        stopMarqueeIfIdle();
    };
    try {
        m_localPane->refreshAroundCurrent(selectAfter);
        finish();
    } catch (...) {
        // An error of the fallback goes to whoever called the refresh.
        refreshLocalPane();
        finish();
    }
}

void MainWindow::refreshLocalPane()
{
    m_localPane->refreshTopRow();
}

void MainWindow::newLocalFolder()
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

    QString folder = m_localPane->currentFolder();
    if (!endsWithSeparator(folder))
        folder += QLatin1Char('/');
    const QString target = folder + name;

    if (folderExists(target)) {
        prompter().warn(this, qf::tr("unit1.sobjectexists", "The folder already exists!"));
        return;
    }
    makeFolder(target);
    refreshLocalTree(target); // the new folder is selected, ready to be filled
}

} // namespace qf
