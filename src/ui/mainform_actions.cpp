// The commands of the window as actions: each one carries its text, icon, tooltip, keys
// and enabled state once, for its toolbar button, its pane, its menu entry and the
// pane's context menu alike.

#include "mainform.h"
#include "remotelistmodel.h"

#include "shelltreeview.h"
#include "toolbarpanel.h"
#include "translation.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QTreeView>

namespace qf {

QAction *TMainForm::makeAction(const char *name, const QString &text, const QString &hint,
                               const QString &icon, void (TMainForm::*handler)(),
                               const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    action->setShortcuts(keys);
    // A key belongs to the pane whose action it starts: F5 uploads from the tree and
    // downloads from the list.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(keys.isEmpty() ? hint
                                      : hint + QStringLiteral(" (") +
                                            keys.first().toString(QKeySequence::NativeText) +
                                            QLatin1Char(')'));
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this,
            [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    return action;
}

void TMainForm::buildActions()
{
    const auto key = [](QKeyCombination code) { return QList<QKeySequence>{QKeySequence(code)}; };
    DownloadAction = makeAction("DownloadAction", qf::tr("tmainform.action.download", "&Download"),
                                qf::tr("tmainform.copyfrombucket.hint", "Copy to computer"),
                                QStringLiteral(":/icons/copy-to-computer.svg"),
                                &TMainForm::CopyFromBucketClick, key(Qt::Key_F5));
    DeleteAction = makeAction("DeleteAction", qf::tr("tmainform.action.delete", "De&lete"),
                              qf::tr("tmainform.delbtn.hint", "Delete Files/Folders"),
                              QStringLiteral(":/icons/delete.svg"), &TMainForm::DelBtnClick,
                              {QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_Delete)});
    NewRemoteFolderAction = makeAction(
        "NewRemoteFolderAction", qf::tr("tmainform.action.newremotefolder", "&New Folder..."),
        qf::tr("tmainform.addbtn.hint", "Create a new folder"),
        QStringLiteral(":/icons/new-remote-folder.svg"), &TMainForm::AddBtnClick, key(Qt::Key_F7));
    RenameAction = makeAction("RenameAction", qf::tr("tmainform.action.rename", "&Rename..."),
                              qf::tr("tmainform.renamebtn.hint", "Rename File/Folder"),
                              QStringLiteral(":/icons/rename.svg"), &TMainForm::RenameBtnClick,
                              key(Qt::Key_F2));
    UpperLevelAction = makeAction(
        "UpperLevelAction", qf::tr("tmainform.action.upperlevel", "&Upper Level"),
        qf::tr("tmainform.upbtn.hint", "Upper level"), QStringLiteral(":/icons/upper-level.svg"),
        &TMainForm::UpBtnClick, key(Qt::Key_Backspace));
    SelectAllAction =
        makeAction("SelectAllAction", qf::tr("tmainform.action.selectall", "Select &All"),
                   qf::tr("tmainform.selectallbtn.hint", "Select all"),
                   QStringLiteral(":/icons/select-all.svg"), &TMainForm::SelectAllBtnClick,
                   key(Qt::CTRL | Qt::Key_A));
    RemoteRefreshAction = makeAction(
        "RemoteRefreshAction", qf::tr("tmainform.action.remoterefresh", "Re&fresh"),
        qf::tr("tmainform.remoterefresh.hint", "List the folder again"),
        QStringLiteral(":/icons/update.svg"), &TMainForm::StartLS, key(Qt::CTRL | Qt::Key_R));
    OpenFolderAction = makeAction(
        "OpenFolderAction", qf::tr("tmainform.action.openfolder", "&Open Folder"),
        qf::tr("tmainform.openfolder.hint", "Open the current folder"), QString(),
        &TMainForm::SDBoxDblClick, {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    UploadAction = makeAction("UploadAction", qf::tr("tmainform.action.upload", "&Upload"),
                              qf::tr("tmainform.copyfrompc.hint", "Copy to Cloud"),
                              QStringLiteral(":/icons/copy-to-cloud.svg"),
                              &TMainForm::CopyFromPCClick, key(Qt::Key_F5));
    NewLocalFolderAction = makeAction("NewLocalFolderAction",
                                      qf::tr("tmainform.action.newlocalfolder", "&New Folder..."),
                                      qf::tr("tmainform.mkpcdirbtn.hint", "Create new folder"),
                                      QStringLiteral(":/icons/new-local-folder.svg"),
                                      &TMainForm::MkPCDirBtnClick, key(Qt::Key_F7));
    LocalRefreshAction = makeAction(
        "LocalRefreshAction", qf::tr("tmainform.action.localrefresh", "&Refresh"),
        qf::tr("tmainform.updatebtn.hint", "Update"), QStringLiteral(":/icons/update.svg"),
        &TMainForm::UpdateBtnClick, key(Qt::CTRL | Qt::Key_R));
    SettingsAction =
        makeAction("SettingsAction", qf::tr("tmainform.action.settings", "&Connection Settings..."),
                   qf::tr("tmainform.settingsbtn.hint", "Connection Settings"),
                   QStringLiteral(":/icons/settings.svg"), &TMainForm::SettingsBtnClick);
    AboutAction = makeAction("AboutAction", qf::tr("tmainform.action.about", "&About Quillfold"),
                             qf::tr("tmainform.infobtn.hint", "About"),
                             QStringLiteral(":/icons/about.svg"), &TMainForm::InfoBtnClick);
    QuitAction = new QAction(qf::tr("tmainform.action.quit", "&Quit"), this);
    QuitAction->setObjectName(QStringLiteral("QuitAction"));
    QuitAction->setShortcut(QKeySequence::Quit);
    QuitAction->setMenuRole(QAction::QuitRole);
    // Closing asks what closing the window asks while a command run is under way.
    connect(QuitAction, &QAction::triggered, this, &QWidget::close);
    QWidget::addAction(QuitAction); // its key works wherever the focus is in the window
}

void TMainForm::bindToPane(QWidget *pane, ToolbarPanel *toolbar, const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (!action) {
            auto *separator = new QAction(pane);
            separator->setSeparator(true);
            pane->addAction(separator);
            continue;
        }
        pane->addAction(action);
        // Selecting all and entering a folder are the list's own: it stays usable while
        // a command run has the toolbars disabled.
        if (action != SelectAllAction && action != OpenFolderAction)
            toolbar->bindAction(action);
    }
    pane->setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TMainForm::followCurrentRemoteEntry()
{
    auto update = [this] {
        const int row = currentRemoteRow();
        const QStringList entries = remoteEntries();
        OpenFolderAction->setEnabled(row >= 0 && row < entries.size() &&
                                     entries.at(row).contains(QLatin1Char('/')));
    };
    connect(SDBox->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    connect(SDBoxModel, &QAbstractItemModel::modelReset, this, update);
    connect(SDBoxModel, &QAbstractItemModel::layoutChanged, this, update);
    update();
}

void TMainForm::buildMenus()
{
    QMenu *file = menuBar()->addMenu(qf::tr("tmainform.menu.file", "&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(SettingsAction);
    file->addSeparator();
    file->addAction(QuitAction);

    QMenu *remote = menuBar()->addMenu(qf::tr("tmainform.menu.remote", "&Remote"));
    remote->setObjectName(QStringLiteral("RemoteMenu"));
    remote->addActions({DownloadAction, DeleteAction, NewRemoteFolderAction, RenameAction});
    remote->addSeparator();
    remote->addActions({RemoteRefreshAction, UpperLevelAction, SelectAllAction});

    QMenu *local = menuBar()->addMenu(qf::tr("tmainform.menu.local", "&Local"));
    local->setObjectName(QStringLiteral("LocalMenu"));
    local->addActions({UploadAction, NewLocalFolderAction, LocalRefreshAction});

    QMenu *help = menuBar()->addMenu(qf::tr("tmainform.menu.help", "&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(AboutAction);
}

} // namespace qf
