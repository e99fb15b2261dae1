#include "aboutdialog.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "settingsdialog.h"

namespace qf {

void MainWindow::showAbout()
{
    // A new dialog for every opening; it frees itself when closed.
    shownAboutDialog = new AboutDialog(this);
    shownAboutDialog->exec();
}

void MainWindow::showSettings()
{
    SettingsDialog::Actions actions;
    actions.beforeWrite = [this] { refreshLocalAfterCommand = false; };
    actions.afterWrite = [this] {
        loadServerAddress();
        m_announceConnection = true;
        setCurrentRemoteFolder(QStringLiteral("."));
        m_remotePane->forgetList(); // the entries were those of the server used so far
        // Only the clients this program started; other cadaver sessions of the user go on.
        endAllClients();
        listRemoteFolder();
    };
    actions.runHandler = [this](const std::function<void()> &steps) { runHandler(steps); };
    shownSettingsDialog = new SettingsDialog(this, std::move(actions));
    shownSettingsDialog->exec();
}

} // namespace qf
