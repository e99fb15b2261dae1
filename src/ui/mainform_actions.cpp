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

// Creates one QAction for each window command and hands the same object to every place that offers
// it, so a change of text or enabled state shows in all of them. buildActions fills the action
// fields through makeAction, which sends each trigger through runHandler to a member function.
// bindToPane then attaches actions to a pane for its keys and context menu, and buildMenus puts
// them in the menu bar. followCurrentRemoteEntry ties one action's enabled state to the list's
// current row. The other three work on the action objects, so buildActions has to come first.
QAction *TMainForm::makeAction(const char *name, const QString &text, const QString &hint,
                               const QString &icon, void (TMainForm::*handler)(),
                               const QList<QKeySequence> &keys)
{
    // The window is the parent and so the owner: panes, toolbars and menus only refer to the
    // action, and removing it from one of them does not delete it.
    auto *action = new QAction(text, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    action->setShortcuts(keys);
    // A key belongs to the pane whose action it starts: F5 uploads from the tree and
    // downloads from the list.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Only the first key is shown, so the order of the list matters to the user. The empty check
    // also guards keys.first(), which may not be called on an empty list.
    action->setToolTip(keys.isEmpty() ? hint
                                      : hint + QStringLiteral(" (") +
                                            keys.first().toString(QKeySequence::NativeText) +
                                            QLatin1Char(')'));
    action->setStatusTip(hint);
    // The lambda drops the checked flag that triggered carries, since handlers take no arguments.
    // The member pointer is copied into both lambdas, so it outlives this call.
    connect(action, &QAction::triggered, this,
            [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
    return action;
}

// Meant to run once per window: a second call would overwrite the fields while the earlier actions
// live on as children of the window, still attached wherever they had been added.
void TMainForm::buildActions()
{
    // Wraps one key in the list makeAction expects. QKeyCombination accepts a bare key such as F5
    // as well as a combination such as Ctrl+A.
    const auto key = [](QKeyCombination code) { return QList<QKeySequence>{QKeySequence(code)}; };
    downloadAction = makeAction("DownloadAction", qf::tr("tmainform.action.download", "&Download"),
                                qf::tr("tmainform.copyfrombucket.hint", "Copy to computer"),
                                QStringLiteral(":/icons/copy-to-computer.svg"),
                                &TMainForm::downloadSelection, key(Qt::Key_F5));
    // F8 stands first, so the tooltip reads "Delete Files/Folders (F8)"; the Delete key works too
    // but is not mentioned there.
    deleteAction = makeAction("DeleteAction", qf::tr("tmainform.action.delete", "De&lete"),
                              qf::tr("tmainform.delbtn.hint", "Delete Files/Folders"),
                              QStringLiteral(":/icons/delete.svg"), &TMainForm::deleteSelection,
                              {QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_Delete)});
    newRemoteFolderAction = makeAction("NewRemoteFolderAction",
                                       qf::tr("tmainform.action.newremotefolder", "&New Folder..."),
                                       qf::tr("tmainform.addbtn.hint", "Create a new folder"),
                                       QStringLiteral(":/icons/new-remote-folder.svg"),
                                       &TMainForm::newRemoteFolder, key(Qt::Key_F7));
    renameAction = makeAction("RenameAction", qf::tr("tmainform.action.rename", "&Rename..."),
                              qf::tr("tmainform.renamebtn.hint", "Rename File/Folder"),
                              QStringLiteral(":/icons/rename.svg"), &TMainForm::renameRemoteEntry,
                              key(Qt::Key_F2));
    upperLevelAction = makeAction(
        "UpperLevelAction", qf::tr("tmainform.action.upperlevel", "&Upper Level"),
        qf::tr("tmainform.upbtn.hint", "Upper level"), QStringLiteral(":/icons/upper-level.svg"),
        &TMainForm::goUpperLevel, key(Qt::Key_Backspace));
    selectAllAction =
        makeAction("SelectAllAction", qf::tr("tmainform.action.selectall", "Select &All"),
                   qf::tr("tmainform.selectallbtn.hint", "Select all"),
                   QStringLiteral(":/icons/select-all.svg"), &TMainForm::selectAllRemote,
                   key(Qt::CTRL | Qt::Key_A));
    // The mnemonic sits on the f because Rename already has the R in the same menu; likewise
    // Delete uses the l beside Download's D. A new entry needs a letter still free in its menu.
    remoteRefreshAction =
        makeAction("RemoteRefreshAction", qf::tr("tmainform.action.remoterefresh", "Re&fresh"),
                   qf::tr("tmainform.remoterefresh.hint", "List the folder again"),
                   QStringLiteral(":/icons/update.svg"), &TMainForm::listRemoteFolder,
                   key(Qt::CTRL | Qt::Key_R));
    // Qt reports the main Return key and the keypad's Enter as different keys, so both are listed.
    // The empty icon name makes makeAction skip setIcon.
    openFolderAction =
        makeAction("OpenFolderAction", qf::tr("tmainform.action.openfolder", "&Open Folder"),
                   qf::tr("tmainform.openfolder.hint", "Open the current folder"), QString(),
                   &TMainForm::openCurrentRemoteEntry,
                   {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    // F5 is also the download key, and F7 and Ctrl+R are shared between the panes in the same way.
    // With a window-wide context Qt would find such a key ambiguous and trigger neither action.
    uploadAction = makeAction("UploadAction", qf::tr("tmainform.action.upload", "&Upload"),
                              qf::tr("tmainform.copyfrompc.hint", "Copy to Cloud"),
                              QStringLiteral(":/icons/copy-to-cloud.svg"),
                              &TMainForm::uploadSelection, key(Qt::Key_F5));
    newLocalFolderAction = makeAction("NewLocalFolderAction",
                                      qf::tr("tmainform.action.newlocalfolder", "&New Folder..."),
                                      qf::tr("tmainform.mkpcdirbtn.hint", "Create new folder"),
                                      QStringLiteral(":/icons/new-local-folder.svg"),
                                      &TMainForm::newLocalFolder, key(Qt::Key_F7));
    localRefreshAction = makeAction(
        "LocalRefreshAction", qf::tr("tmainform.action.localrefresh", "&Refresh"),
        qf::tr("tmainform.updatebtn.hint", "Update"), QStringLiteral(":/icons/update.svg"),
        &TMainForm::refreshLocalPane, key(Qt::CTRL | Qt::Key_R));
    settingsAction =
        makeAction("SettingsAction", qf::tr("tmainform.action.settings", "&Connection Settings..."),
                   qf::tr("tmainform.settingsbtn.hint", "Connection Settings"),
                   QStringLiteral(":/icons/settings.svg"), &TMainForm::showSettings);
    aboutAction = makeAction("AboutAction", qf::tr("tmainform.action.about", "&About Quillfold"),
                             qf::tr("tmainform.infobtn.hint", "About"),
                             QStringLiteral(":/icons/about.svg"), &TMainForm::showAbout);
    // Built without makeAction, so it keeps Qt's default window-wide shortcut context instead of
    // one limited to a pane.
    quitAction = new QAction(qf::tr("tmainform.action.quit", "&Quit"), this);
    quitAction->setObjectName(QStringLiteral("QuitAction"));
    quitAction->setShortcut(QKeySequence::Quit);
    // Set explicitly because Qt otherwise guesses the role from the action's text, which here is
    // translated. On macOS the role moves the entry to the application menu.
    quitAction->setMenuRole(QAction::QuitRole);
    // Closing asks what closing the window asks while a command run is under way.
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
    QWidget::addAction(quitAction); // its key works wherever the focus is in the window
}

// The order of the list is the order of the context menu, and a null entry stands for a separator.
// Binding a pane twice would add its separators again.
void TMainForm::bindToPane(QWidget *pane, ToolbarPanel *toolbar, const QList<QAction *> &actions)
{
    for (QAction *action : actions) {
        if (!action) {
            // Each separator is a new action owned by the pane, as one action object can hold only
            // one position in a widget.
            auto *separator = new QAction(pane);
            separator->setSeparator(true);
            pane->addAction(separator);
            continue;
        }
        // This also makes the keys work: a shortcut with the widget context fires only while a
        // widget holding the action, or a child of it, has the focus.
        pane->addAction(action);
        // Selecting all and entering a folder are the list's own: it stays usable while
        // a command run has the toolbars disabled.
        if (action != selectAllAction && action != openFolderAction)
            toolbar->bindAction(action);
    }
    // With this policy Qt builds the context menu from the pane's own action list.
    pane->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The list needs its model before this call: setting a model gives the view a new selection model,
// and the connection below would stay with the old one.
void TMainForm::followCurrentRemoteEntry()
{
    auto update = [this] {
        const int row = currentRemoteRow();
        const QStringList entries = remoteEntries();
        // An entry counts as a folder when its text contains a slash: "docs/" enables the action,
        // "notes.txt" disables it. The range checks come first, so at() is never reached with row
        // -1 or a row past the end. While disabled, the action does not answer Return or Enter.
        openFolderAction->setEnabled(row >= 0 && row < entries.size() &&
                                     entries.at(row).contains(QLatin1Char('/')));
    };
    connect(remoteList->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    // A reset clears the current index without emitting currentChanged, so the state has to be
    // worked out again here.
    connect(remoteListModel, &QAbstractItemModel::modelReset, this, update);
    // Sorting can move entries between rows while the current index follows its item, again
    // without currentChanged.
    connect(remoteListModel, &QAbstractItemModel::layoutChanged, this, update);
    // Sets the starting state, as no signal may have arrived yet.
    update();
}

// Menu entries can be chosen wherever the focus is, unlike the pane keys shown beside them. Open
// Folder is left out here and is reached from its pane.
void TMainForm::buildMenus()
{
    QMenu *file = menuBar()->addMenu(qf::tr("tmainform.menu.file", "&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(settingsAction);
    file->addSeparator();
    file->addAction(quitAction);

    QMenu *remote = menuBar()->addMenu(qf::tr("tmainform.menu.remote", "&Remote"));
    remote->setObjectName(QStringLiteral("RemoteMenu"));
    remote->addActions({downloadAction, deleteAction, newRemoteFolderAction, renameAction});
    remote->addSeparator();
    remote->addActions({remoteRefreshAction, upperLevelAction, selectAllAction});

    QMenu *local = menuBar()->addMenu(qf::tr("tmainform.menu.local", "&Local"));
    local->setObjectName(QStringLiteral("LocalMenu"));
    local->addActions({uploadAction, newLocalFolderAction, localRefreshAction});

    QMenu *help = menuBar()->addMenu(qf::tr("tmainform.menu.help", "&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(aboutAction);
}

} // namespace qf
