#include "aboutform.h"
#include "configform.h"
#include "mainwindow.h"
#include "remotepane.h"

namespace qf {

void MainWindow::showAbout()
{
    // A new dialog for every opening; it frees itself when closed.
    AboutForm = new TAboutForm(this);
    AboutForm->exec();
}

void MainWindow::showSettings()
{
    TConfigForm::Actions actions;
    actions.beforeWrite = [this] { refreshLocalAfterCommand = false; };
    actions.afterWrite = [this] {
        loadServerAddress();
        setCurrentRemoteFolder(QStringLiteral("."));
        m_remotePane->forgetList(); // the entries were those of the server used so far
        // Only the clients this program started; other cadaver sessions of the user go on.
        endAllClients();
        listRemoteFolder();
    };
    actions.runHandler = [this](const std::function<void()> &steps) { runHandler(steps); };
    ConfigForm = new TConfigForm(this, std::move(actions));
    ConfigForm->exec();
}

} // namespace qf
