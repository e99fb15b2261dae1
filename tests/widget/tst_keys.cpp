// The commands of the main window: each key of a pane does what its button, its menu
// entry and its entry in the pane's context menu do (the same questions, the same scripts
// reaching the client, the same local changes), nothing while its toolbar is disabled
// except selecting all; the tooltips name the keys; Tab and Escape keep their meaning; the
// arrow keys move in the tree without opening folders, and Shift gathers the nodes an
// upload takes. The client is a stand-in that records every line it is fed.

#include "clientenvironment.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "recordedruns.h"
#include "remotelistmodel.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "toolbarpanel.h"
#include "windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace qf;
using namespace qf::test;

namespace {

// What the window has done after an action: compared between a key and its button.
struct Outcome
{
    QString caption;         // the remote folder right after the action
    QList<int> selected;     // the selected remote rows right after the action
    QStringList questions;   // what the window asked or told, in order
    QStringList runs;        // the lines that reached the clients, sorted
    QStringList tree;        // the local tree's nodes once every run has ended
    bool madeFolder = false; // the folder kNewName exists in the home folder
    bool operator==(const Outcome &) const = default;
};

// The name typed into every name input: a new folder on either side, a new name.
const QString kNewName = QStringLiteral("made-here");
// A folder that appears in the home folder after the window has read it; only a refresh
// of the tree shows it.
const QString kAppeared = QStringLiteral("appeared");
// Two folders of the home folder, each holding a file, for the keys that move in the tree.
const QString kAlbums = QStringLiteral("Albums");
const QString kBooks = QStringLiteral("Books");
// Counterparts of keys that have no button of their own.
const QString kDoubleClick = QStringLiteral("double click");
const QString kListing = QStringLiteral("listing of the current folder");

QStringList treeTexts(const MainWindow &form)
{
    QStringList texts;
    for (const QModelIndex &node : form.localPane()->nodes())
        texts << form.localPane()->nodeText(node);
    return texts;
}

} // namespace

class TestKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void keyDoesWhatItsButtonAndMenusDo_data();
    void keyDoesWhatItsButtonAndMenusDo();
    void disabledToolbarSwallowsKey_data();
    void disabledToolbarSwallowsKey();
    void selectAllWorksDuringCommandRun();
    void openFolderOnlyOnFolders();
    void contextMenuHoldsThePaneActions_data();
    void contextMenuHoldsThePaneActions();
    void treeKeysNeverDeleteLocalFiles_data();
    void treeKeysNeverDeleteLocalFiles();
    void escapeCancelsFromEitherPane_data();
    void escapeCancelsFromEitherPane();
    void tooltipNamesKey_data();
    void tooltipNamesKey();
    void tabMovesBetweenPanes_data();
    void tabMovesBetweenPanes();
    void treeArrowsMoveAndShiftGathersUpload_data();
    void treeArrowsMoveAndShiftGathersUpload();

private:
    enum class Action
    {
        None,
        Key,
        Counterpart,
        MenuBar,
        ContextMenu
    };

    void openFresh(MainWindow &form);
    void prepare(MainWindow &form);
    void perform(Outcome &outcome, Action action, Pane pane, int key,
                 Qt::KeyboardModifiers modifiers, const QString &counterpart,
                 const QString &command = {}, const QString &menu = {});
    enum class Rows
    {
        All,
        ToolbarOnly
    };
    void addKeyRows(Rows rows);
    void removeMadeFolders();
    QString homeEntry(const QString &name) const { return m_home.path() + '/' + name; }

    TestHome m_home;
    StandInClients m_clients;
};

void TestKeys::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_clients.create());
    m_home.activate(); // before the first window asks for the home folder
    setClientProgram(m_clients.recorder());

    QFile file(homeEntry(QStringLiteral("up.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("to be uploaded\n");
}

void TestKeys::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestKeys::cleanup()
{
    setClientProgram(m_clients.recorder());
    removeMadeFolders();
    m_clients.clearRecords();
}

void TestKeys::removeMadeFolders()
{
    for (const QString &name : {kNewName, kAppeared, kAlbums, kBooks})
        QDir(homeEntry(name)).removeRecursively();
    QFile::remove(homeEntry(QStringLiteral("b.txt"))); // a download that the stand-in "did"
}

// Shown and active, its first listing ended, no record left of it.
void TestKeys::openFresh(MainWindow &form)
{
    QVERIFY(openForm(form));
    m_clients.clearRecords();
}

// Remote folder ./docs listed, its entries "/sub" (current) and "b.txt" selected; the
// local file up.txt the only selected node; a folder the tree has not read yet.
void TestKeys::prepare(MainWindow &form)
{
    form.setCurrentRemoteFolder(QStringLiteral("./docs"));
    form.listingFillList(QStringLiteral("./docs"), form.remotePane()->lastListingSerial(),
                         listingOf({"/sub", "a.txt", "b.txt"}));
    selectRemoteRows(form, {2, 0}); // "/sub" stays the current entry
    QCOMPARE(form.remotePane()->selectedRows(), (QList<int>{0, 2}));

    QModelIndex upload;
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (form.localPane()->nodeText(node) == QLatin1String("up.txt"))
            upload = node;
    }
    QVERIFY(upload.isValid());
    form.localPane()->selectAlone(upload);
    QVERIFY(QDir(m_home.path()).mkdir(kAppeared));
    QVERIFY(!treeTexts(form).contains(kAppeared));
}

// One window from start to end: prepared, then the key, its counterpart or nothing.
void TestKeys::perform(Outcome &outcome, Action action, Pane pane, int key,
                       Qt::KeyboardModifiers modifiers, const QString &counterpart,
                       const QString &command, const QString &menu)
{
    ScriptedPrompter prompter;
    prompter.answers.enqueue(true);
    prompter.inputs.enqueue(kNewName);
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    if (QTest::currentTestFailed())
        return;
    prepare(form);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(focusPane(form, pane));

    switch (action) {
    case Action::None:
        break;
    case Action::Key:
        QTest::keyClick(paneView(form, pane), Qt::Key(key), modifiers);
        break;
    case Action::Counterpart:
        if (counterpart == kListing) {
            form.listRemoteFolder();
        } else if (counterpart == kDoubleClick) {
            const QRect item = remoteRowRect(form, form.remotePane()->currentRow());
            QVERIFY(item.isValid());
            // As a person's double click arrives: a click, then the second press.
            QTest::mouseClick(remoteSurface(form), Qt::LeftButton, {}, item.center());
            QTest::mouseDClick(remoteSurface(form), Qt::LeftButton, {}, item.center());
        } else {
            auto *button = form.findChild<QToolButton *>(counterpart);
            QVERIFY(button);
            button->click();
        }
        break;
    case Action::MenuBar: {
        auto *bar = form.menuBar()->findChild<QMenu *>(menu);
        QVERIFY2(bar, qPrintable(menu));
        QAction *entry = findAction(bar->actions(), command);
        QVERIFY2(entry, qPrintable(command));
        QVERIFY(entry->isEnabled());
        entry->trigger();
        break;
    }
    case Action::ContextMenu:
        QVERIFY2(pickFromContextMenu(paneView(form, pane), command), qPrintable(command));
        break;
    }
    outcome.caption = form.remotePane()->currentFolder();
    outcome.selected = form.remotePane()->selectedRows();

    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    outcome.questions = prompter.shown;
    outcome.runs = m_clients.recordedLines();
    outcome.tree = treeTexts(form);
    outcome.madeFolder = QFileInfo(homeEntry(kNewName)).isDir();
    removeMadeFolders();
    m_clients.clearRecords();
}

// pane, key, modifiers, the button whose handler the key runs (its object name) or what
// else the key stands for, the action behind both and the menu of the menu bar that
// holds it (none for entering a folder, which is the list's own).
void TestKeys::addKeyRows(Rows rows)
{
    QTest::addColumn<Pane>("pane");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("counterpart");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("menu");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const QString local = QStringLiteral("LocalMenu");
    const QString remote = QStringLiteral("RemoteMenu");
    QTest::newRow("tree F5 uploads") << Pane::Tree << int(Qt::Key_F5) << none << "CopyFromPC"
                                     << "UploadAction" << local;
    QTest::newRow("tree F7 makes a local folder")
        << Pane::Tree << int(Qt::Key_F7) << none << "MkPCDirBtn"
        << "NewLocalFolderAction" << local;
    QTest::newRow("tree Ctrl+R updates") << Pane::Tree << int(Qt::Key_R) << ctrl << "UpdateBtn"
                                         << "LocalRefreshAction" << local;
    QTest::newRow("list F5 downloads") << Pane::List << int(Qt::Key_F5) << none << "CopyFromBucket"
                                       << "DownloadAction" << remote;
    QTest::newRow("list F7 makes a remote folder")
        << Pane::List << int(Qt::Key_F7) << none << "AddBtn"
        << "NewRemoteFolderAction" << remote;
    QTest::newRow("list F8 deletes") << Pane::List << int(Qt::Key_F8) << none << "DelBtn"
                                     << "DeleteAction" << remote;
    QTest::newRow("list Delete deletes") << Pane::List << int(Qt::Key_Delete) << none << "DelBtn"
                                         << "DeleteAction" << remote;
    QTest::newRow("list F2 renames") << Pane::List << int(Qt::Key_F2) << none << "RenameBtn"
                                     << "RenameAction" << remote;
    QTest::newRow("list Backspace goes up")
        << Pane::List << int(Qt::Key_Backspace) << none << "UpBtn"
        << "UpperLevelAction" << remote;
    QTest::newRow("list Ctrl+R lists again")
        << Pane::List << int(Qt::Key_R) << ctrl << kListing << "RemoteRefreshAction" << remote;
    if (rows == Rows::ToolbarOnly)
        return; // selecting all and entering a folder stay usable during command runs
    QTest::newRow("list Ctrl+A selects all")
        << Pane::List << int(Qt::Key_A) << ctrl << "SelectAllBtn"
        << "SelectAllAction" << remote;
    QTest::newRow("list Return enters") << Pane::List << int(Qt::Key_Return) << none << kDoubleClick
                                        << "OpenFolderAction" << QString();
    QTest::newRow("list keypad Enter enters")
        << Pane::List << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier)
        << kDoubleClick << "OpenFolderAction" << QString();
}

void TestKeys::keyDoesWhatItsButtonAndMenusDo_data()
{
    addKeyRows(Rows::All);
}

void TestKeys::keyDoesWhatItsButtonAndMenusDo()
{
    QFETCH(Pane, pane);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, counterpart);
    QFETCH(QString, command);
    QFETCH(QString, menu);

    Outcome idle;
    perform(idle, Action::None, pane, key, modifiers, counterpart);
    Outcome byButton;
    perform(byButton, Action::Counterpart, pane, key, modifiers, counterpart);
    QList<std::pair<const char *, Action>> others{{"key", Action::Key},
                                                  {"context menu", Action::ContextMenu}};
    if (!menu.isEmpty())
        others.append({"menu bar", Action::MenuBar});
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!(byButton == idle), "the prepared window gives the button nothing to do");

    for (const auto &[how, action] : others) {
        Outcome outcome;
        perform(outcome, action, pane, key, modifiers, counterpart, command, menu);
        if (QTest::currentTestFailed())
            return;
        const QByteArray context = QByteArray("by ") + how;
        QVERIFY2(outcome.caption == byButton.caption, context);
        QVERIFY2(outcome.selected == byButton.selected, context);
        QVERIFY2(outcome.questions == byButton.questions, context);
        QCOMPARE(outcome.runs, byButton.runs);
        QVERIFY2(outcome.tree == byButton.tree, context);
        QVERIFY2(outcome.madeFolder == byButton.madeFolder, context);
    }
}

void TestKeys::disabledToolbarSwallowsKey_data()
{
    addKeyRows(Rows::ToolbarOnly);
}

void TestKeys::disabledToolbarSwallowsKey()
{
    QFETCH(Pane, pane);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    ScriptedPrompter prompter;
    prompter.answers.enqueue(true);
    prompter.inputs.enqueue(kNewName);
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    prepare(form);
    QVERIFY(!QTest::currentTestFailed());
    form.setToolbarsEnabled(false);
    QVERIFY(focusPane(form, pane));
    const QString caption = form.remotePane()->currentFolder();
    const QList<int> selected = form.remotePane()->selectedRows();
    const QStringList tree = treeTexts(form);
    const QString log = form.runPanel()->logText();

    QTest::keyClick(paneView(form, pane), Qt::Key(key), modifiers);

    QCOMPARE(prompter.shown, QStringList());
    QVERIFY(form.commandScript.isEmpty());
    QCOMPARE(form.runHub()->liveRuns(), 0);
    QCOMPARE(form.remotePane()->currentFolder(), caption);
    QCOMPARE(form.remotePane()->selectedRows(), selected);
    QCOMPARE(treeTexts(form), tree);
    QCOMPARE(form.runPanel()->logText(), log);
    QVERIFY(!QFileInfo::exists(homeEntry(kNewName)));
    QCOMPARE(m_clients.recordedRuns(), QStringList());
}

void TestKeys::selectAllWorksDuringCommandRun()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    prepare(form);
    QVERIFY(!QTest::currentTestFailed());
    setClientProgram(m_clients.silent());
    form.commandScript = QStringLiteral("ls");
    form.refreshLocalAfterCommand = false;
    form.startCommandRun();
    QTRY_COMPARE(form.commandRunsUnderWay(), 1);
    QVERIFY(!form.remotePane()->toolbarEnabled());
    QVERIFY(!button(form, "SelectAllBtn")->isEnabled());
    QVERIFY(!action(form, "DownloadAction")->isEnabled()); // the other commands of the list rest
    QVERIFY(focusPane(form, Pane::List));

    QTest::keyClick(remoteView(form), Qt::Key_A, Qt::ControlModifier);

    QCOMPARE(form.remotePane()->selectedRows(), (QList<int>{0, 1, 2}));
    QCOMPARE(form.commandScript, QStringLiteral("ls")); // the run goes on untouched
    form.endAllClients();
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty(), 10000);
    form.endAllClients(); // the listing that follows meets the silent client too
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 10000);
    QCOMPARE(prompter.shown, QStringList());
}

// The list's Open Folder is offered for a folder only: on a file it would do nothing.
void TestKeys::openFolderOnlyOnFolders()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    prepare(form); // "/sub" is the current entry
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(action(form, "OpenFolderAction")->isEnabled());
    selectRemoteRows(form, {1});
    QVERIFY(!action(form, "OpenFolderAction")->isEnabled());
    form.listingFillList(QStringLiteral("./docs"), form.remotePane()->lastListingSerial(),
                         listingOf({}));
    QVERIFY(!action(form, "OpenFolderAction")->isEnabled());
    form.listingFillList(QStringLiteral("./docs"), form.remotePane()->lastListingSerial(),
                         listingOf({"/inner", "c.txt"}));
    QVERIFY(action(form, "OpenFolderAction")->isEnabled()); // a new list starts at its first entry
}

// The context menu of a pane holds the actions of its menu in the menu bar, the very same
// objects, and an action in none of the panes stays out of both.
void TestKeys::contextMenuHoldsThePaneActions_data()
{
    QTest::addColumn<Pane>("pane");
    QTest::addColumn<QString>("menu");
    QTest::newRow("tree") << Pane::Tree << "LocalMenu";
    QTest::newRow("list") << Pane::List << "RemoteMenu";
}

void TestKeys::contextMenuHoldsThePaneActions()
{
    QFETCH(Pane, pane);
    QFETCH(QString, menu);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    auto *bar = form.menuBar()->findChild<QMenu *>(menu);
    QVERIFY(bar);
    QWidget *widget = paneView(form, pane);
    QCOMPARE(widget->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction *> inPane = widget->actions();
    // Stop belongs to the window and is in the Remote menu: it ends whatever runs.
    QAction *stop = action(form, "StopAction");
    for (QAction *action : bar->actions()) {
        if (!action->isSeparator() && action != stop)
            QVERIFY2(inPane.contains(action), qPrintable(action->objectName()));
    }
    for (QAction *outside : {action(form, "SettingsAction"), action(form, "AboutAction"),
                             action(form, "QuitAction"), stop})
        QVERIFY(!inPane.contains(outside));
    // The button shows the action: its tooltip with the key, its accessible name bare.
    QCOMPARE(button(form, "CopyFromBucket")->defaultAction(), action(form, "DownloadAction"));
    QCOMPARE(button(form, "CopyFromPC")->defaultAction(), action(form, "UploadAction"));
}

void TestKeys::treeKeysNeverDeleteLocalFiles_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("F8") << int(Qt::Key_F8);
    QTest::newRow("Delete") << int(Qt::Key_Delete);
}

void TestKeys::treeKeysNeverDeleteLocalFiles()
{
    QFETCH(int, key);
    ScriptedPrompter prompter;
    prompter.answers << true << true;
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    prepare(form); // remote entries are selected too: the list's delete would ask
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(focusPane(form, Pane::Tree));
    const QStringList tree = treeTexts(form);

    QTest::keyClick(localView(form), Qt::Key(key));

    QCOMPARE(prompter.shown, QStringList());
    QCOMPARE(form.runHub()->liveRuns(), 0);
    QVERIFY(form.commandScript.isEmpty());
    QCOMPARE(treeTexts(form), tree);
    QVERIFY(QFileInfo::exists(homeEntry(QStringLiteral("up.txt"))));
}

void TestKeys::escapeCancelsFromEitherPane_data()
{
    QTest::addColumn<Pane>("pane");
    QTest::newRow("tree") << Pane::Tree;
    QTest::newRow("list") << Pane::List;
}

void TestKeys::escapeCancelsFromEitherPane()
{
    QFETCH(Pane, pane);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    setClientProgram(m_clients.silent());
    form.commandScript = QStringLiteral("ls");
    form.refreshLocalAfterCommand = false;
    form.startCommandRun();
    QTRY_COMPARE(form.commandRunsUnderWay(), 1); // its start step has emptied the log
    QVERIFY(focusPane(form, pane));

    QTest::keyClick(paneView(form, pane), Qt::Key_Escape);

    QCOMPARE(form.runPanel()->logText().count(
                 QStringLiteral("Quillfold: Esc - Cancellation of the operation...")),
             1);
    // The silent client would keep the run going for a minute.
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty(), 10000);
    form.endAllClients(); // the listing that follows meets the silent client too
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 10000);
    QCOMPARE(prompter.shown, QStringList());
}

void TestKeys::tooltipNamesKey_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("tooltip");
    // The copy commands name where they copy to: the remote folder, the local one.
    QTest::newRow("upload") << "CopyFromPC"
                            << "Copy to Cloud"
                            << "Copy to Cloud: to . (F5)";
    QTest::newRow("local folder") << "MkPCDirBtn"
                                  << "Create new folder"
                                  << "Create new folder (F7)";
    QTest::newRow("update") << "UpdateBtn"
                            << "Update"
                            << "Update (Ctrl+R)";
    QTest::newRow("download") << "CopyFromBucket"
                              << "Copy to computer"
                              << "Copy to computer: to " + m_home.path() + "/ (F5)";
    QTest::newRow("up") << "UpBtn"
                        << "Upper level"
                        << "Upper level (Backspace)";
    QTest::newRow("select all") << "SelectAllBtn"
                                << "Select all"
                                << "Select all (Ctrl+A)";
    QTest::newRow("delete") << "DelBtn"
                            << "Delete Files/Folders"
                            << "Delete Files/Folders (F8)";
    QTest::newRow("remote folder") << "AddBtn"
                                   << "Create a new folder"
                                   << "Create a new folder (F7)";
    QTest::newRow("rename") << "RenameBtn"
                            << "Rename File/Folder"
                            << "Rename File/Folder (F2)";
    QTest::newRow("about has no key") << "InfoBtn"
                                      << "About"
                                      << "About";
    QTest::newRow("settings have no key") << "SettingsBtn"
                                          << "Connection Settings"
                                          << "Connection Settings";
}

void TestKeys::tooltipNamesKey()
{
    QFETCH(QString, button);
    QFETCH(QString, hint);
    QFETCH(QString, tooltip);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    auto *control = form.findChild<QToolButton *>(button);
    QVERIFY(control);
    QCOMPARE(control->toolTip(), tooltip);
    QCOMPARE(control->accessibleName(), hint);
}

void TestKeys::tabMovesBetweenPanes_data()
{
    QTest::addColumn<Pane>("from");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Pane>("to");
    QTest::newRow("Tab from the tree") << Pane::Tree << Qt::KeyboardModifiers() << Pane::List;
    QTest::newRow("Shift+Tab from the list")
        << Pane::List << Qt::KeyboardModifiers(Qt::ShiftModifier) << Pane::Tree;
    // The log is not on the way: Tab goes from pane to pane.
    QTest::newRow("Tab from the list") << Pane::List << Qt::KeyboardModifiers() << Pane::Tree;
    QTest::newRow("Shift+Tab from the tree")
        << Pane::Tree << Qt::KeyboardModifiers(Qt::ShiftModifier) << Pane::List;
}

void TestKeys::tabMovesBetweenPanes()
{
    QFETCH(Pane, from);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Pane, to);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    prepare(form);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(focusPane(form, from));

    QTest::keyClick(paneView(form, from), Qt::Key_Tab, modifiers);

    QCOMPARE(QApplication::focusWidget(), paneView(form, to));
    QCOMPARE(prompter.shown, QStringList());
    QCOMPARE(form.runHub()->liveRuns(), 0);
}

// The home folder holds Albums/ Books/ up.txt; each row starts on the top node.
void TestKeys::treeArrowsMoveAndShiftGathersUpload_data()
{
    QTest::addColumn<QList<QKeyCombination>>("keys");
    QTest::addColumn<QString>("current");      // below the home folder
    QTest::addColumn<QStringList>("expanded"); // below the home folder, "" the home folder
    QTest::addColumn<QStringList>("uploaded"); // what the upload takes, in tree order
    const QKeyCombination home(Qt::Key_Home);
    const QKeyCombination down(Qt::Key_Down);
    QTest::newRow("Home, Down, Down opens no folder")
        << QList<QKeyCombination>{home, down, down} << "/" + kBooks << QStringList{""}
        << QStringList{"/" + kBooks};
    QTest::newRow("Shift+Down gathers two folders")
        << QList<QKeyCombination>{home, down, Qt::SHIFT | Qt::Key_Down} << "/" + kBooks
        << QStringList{""} << QStringList{"/" + kAlbums, "/" + kBooks};
    QTest::newRow("Shift+End gathers the folders and the file")
        << QList<QKeyCombination>{home, down, Qt::SHIFT | Qt::Key_End} << "/up.txt"
        << QStringList{""} << QStringList{"/" + kAlbums, "/" + kBooks, "/up.txt"};
    QTest::newRow("Right opens, Down enters")
        << QList<QKeyCombination>{home, down, Qt::Key_Right, down} << "/" + kAlbums + "/a.txt"
        << QStringList{"", "/" + kAlbums} << QStringList{"/" + kAlbums + "/a.txt"};
}

void TestKeys::treeArrowsMoveAndShiftGathersUpload()
{
    QFETCH(QList<QKeyCombination>, keys);
    QFETCH(QString, current);
    QFETCH(QStringList, expanded);
    QFETCH(QStringList, uploaded);
    for (const QString &folder : {kAlbums, kBooks}) {
        QVERIFY(QDir(m_home.path()).mkdir(folder));
        QFile file(homeEntry(folder) + "/" + folder.left(1).toLower() + ".txt");
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openFresh(form);
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(focusPane(form, Pane::Tree));

    for (const QKeyCombination key : keys)
        QTest::keyClick(localView(form), key.key(), key.keyboardModifiers());

    LocalPane *pane = form.localPane();
    QCOMPARE(pane->nodePath(pane->currentNode()), m_home.path() + current);
    QStringList expandedNow;
    for (const QModelIndex &node : pane->nodes()) {
        if (pane->isExpanded(node))
            expandedNow << pane->nodePath(node).mid(m_home.path().size());
    }
    QCOMPARE(expandedNow, expanded);
    QStringList taken;
    for (const UploadNode &node : pane->selectedObjects())
        taken << node.textPath.mid(m_home.path().size());
    QCOMPARE(taken, uploaded);
    QCOMPARE(prompter.shown, QStringList());
    QCOMPARE(m_clients.recordedRuns(), QStringList()); // moving and selecting start no run
}

QTEST_MAIN(TestKeys)
#include "tst_keys.moc"
