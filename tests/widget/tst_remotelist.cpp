// The remote list as a person uses it. A click on a column header sorts by that column
// (names in natural order, sizes and dates by their value, not their text), a second click
// reverses, folders stay first either way, and the selection follows its entries. Typing
// the start of a name makes its entry current, a folder's found without its "/". Every
// action on an entry whose name no script line can address (read from the server's
// answer) is refused with a message naming it, and no client is started. The client is a
// stand-in that records every line it is fed.

#include "clientenvironment.h"
#include "listinganswer.h"
#include "mainwindow.h"
#include "rawtext.h"
#include "recordedruns.h"
#include "remotelistmodel.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace qf;
using namespace qf::test;

namespace {

const QString kFolder = QStringLiteral("./docs");

RemoteEntry entry(const QString &name, quint64 size, const QString &date)
{
    RemoteEntry made;
    made.name = name;
    made.size = size;
    made.date = date;
    return made;
}

// The names as the list shows them, top to bottom.
QString shown(const MainWindow &form)
{
    return form.remotePane()->entryNames().join(QLatin1Char(' '));
}

QStringList selectedNames(const MainWindow &form)
{
    const QStringList entries = form.remotePane()->entryNames();
    QStringList names;
    for (int row : form.remotePane()->selectedRows())
        names << entries.at(row);
    names.sort();
    return names;
}

QString currentName(const MainWindow &form)
{
    const int row = form.remotePane()->currentRow();
    return row < 0 ? QString() : form.remotePane()->entryNames().at(row);
}

// Types `text` as a person does, capitals with Shift held down.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar letter : text)
        QTest::keyClick(widget, letter.toLatin1(),
                        letter.isUpper() ? Qt::ShiftModifier : Qt::NoModifier);
}

// A click on the header of `column`, where a person clicks.
void clickHeader(MainWindow &form, int column)
{
    QHeaderView *header = remoteHeader(form);
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

// The client's relay of one answer on its error output.
QByteArray relayed(const QByteArray &body)
{
    return "Read block (" + QByteArray::number(body.size()) + " bytes):\n[" + body + "]\n";
}

QByteArray response(const QByteArray &href, bool collection)
{
    const QByteArray props = collection ? "<D:resourcetype><D:collection/></D:resourcetype>"
                                        : "<D:getcontentlength>3</D:getcontentlength>"
                                          "<D:resourcetype/>";
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
}

// The listing of ./docs as the window reads it from the server's answer: a usable folder
// and file, a file and a folder whose names hold "/" (%2F in their hrefs), and two files
// whose names come out equal.
ListingReport answeredListing()
{
    ListingAnswer answer("/dav/docs/", QStringLiteral("http://127.0.0.1:8080/dav/"));
    answer.feed(relayed("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                        "<D:multistatus xmlns:D=\"DAV:\">\n" +
                        response("/dav/docs/", true) + response("/dav/docs/okdir/", true) +
                        response("/dav/docs/x%2Fy/", true) + response("/dav/docs/ok.txt", false) +
                        response("/dav/docs/a%2Fb.txt", false) +
                        response("/dav/docs/twice.txt", false) +
                        response("/dav/docs/twic%65.txt", false) + "</D:multistatus>\n"));
    ListingReport report;
    report.listed = answer.usable();
    report.entries = answer.entries();
    return report;
}

// Enter, move and drop at `pos` of the viewport, as a drag in progress arrives.
void drop(QWidget *viewport, const QMimeData *data, const QPoint &pos)
{
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropped);
}

enum class Trigger
{
    Button,      // the toolbar button of this object name
    Key,         // the key, in the remote list
    MenuBar,     // the action of this object name in the Remote menu
    ContextMenu, // the action of this object name in the list's context menu
    DoubleClick, // on the current entry
    DragToTree,  // the selection dragged onto a folder of the local tree
};

} // namespace

Q_DECLARE_METATYPE(Trigger)

class TestRemoteList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void headerClicksSort_data();
    void headerClicksSort();
    void typingFindsEntries_data();
    void typingFindsEntries();
    void unusableEntriesAreRefused_data();
    void unusableEntriesAreRefused();

private:
    // Shown and active, its first listing ended, no record left of it.
    void openForm(MainWindow &form);

    TestHome m_home;
    StandInClients m_clients;
};

void TestRemoteList::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_clients.create());
    m_home.activate(); // before the first window asks for the home folder
    QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Documents")));
    setClientProgram(m_clients.recorder());
}

void TestRemoteList::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestRemoteList::cleanup()
{
    m_clients.clearRecords();
}

void TestRemoteList::openForm(MainWindow &form)
{
    QVERIFY(qf::test::openForm(form));
    m_clients.clearRecords();
}

void TestRemoteList::headerClicksSort_data()
{
    QTest::addColumn<QList<int>>("clicks"); // the columns clicked, in order
    QTest::addColumn<QString>("order");     // the names shown after the last click

    // The client's order is neither: see the test. By the size's text "2.0 KiB" would
    // come first, by the date's text "(unknown)", "Dec", "Jan", "Mar".
    const int name = RemoteListModel::NameColumn;
    const int size = RemoteListModel::SizeColumn;
    const int date = RemoteListModel::DateColumn;
    QTest::newRow("name: natural order, folders first")
        << QList<int>{name} << "/Dir2 /dir10 a.txt File1 file2 file10";
    QTest::newRow("name twice: reversed, folders first")
        << QList<int>{name, name} << "/dir10 /Dir2 file10 file2 File1 a.txt";
    QTest::newRow("name three times: as the first")
        << QList<int>{name, name, name} << "/Dir2 /dir10 a.txt File1 file2 file10";
    QTest::newRow("size: by bytes, folders first")
        << QList<int>{size} << "/Dir2 /dir10 file2 a.txt File1 file10";
    QTest::newRow("size twice: reversed, folders first")
        << QList<int>{size, size} << "/dir10 /Dir2 file10 File1 a.txt file2";
    QTest::newRow("date: by the moment, folders first")
        << QList<int>{date} << "/dir10 /Dir2 a.txt file10 file2 File1";
    QTest::newRow("date twice: reversed, folders first")
        << QList<int>{date, date} << "/Dir2 /dir10 File1 file2 file10 a.txt";
    QTest::newRow("another column after a reversed one: ascending")
        << QList<int>{name, name, size} << "/Dir2 /dir10 file2 a.txt File1 file10";
}

void TestRemoteList::headerClicksSort()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QString, order);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openForm(form);
    QVERIFY(!QTest::currentTestFailed());
    form.setCurrentRemoteFolder(kFolder);
    ListingReport report;
    report.listed = true;
    // A folder larger than every file and one smaller: neither may leave the top.
    report.entries = {entry("/dir10", 4096, "Jan  2  2021"), entry("/Dir2", 0, "Dec 15 10:05"),
                      entry("file10", 2048, "Mar  5  2020"), entry("a.txt", 10, "(unknown)"),
                      entry("File1", 100, "Dec 15 09:36"),   entry("file2", 9, "Jan  2  2021")};
    form.listingFillList(kFolder, form.remotePane()->lastListingSerial(), report);
    QCOMPARE(shown(form), QStringLiteral("/dir10 /Dir2 file10 a.txt File1 file2"));
    QVERIFY(selectRemote(form, {"/dir10", "file2"}));

    for (int column : clicks)
        clickHeader(form, column);

    QCOMPARE(shown(form), order);
    const Qt::SortOrder direction =
        form.remotePane()->sortOrder(); // what the header shows agrees with the list
    QCOMPARE(remoteHeader(form)->sortIndicatorSection(), clicks.last());
    QCOMPARE(remoteHeader(form)->sortIndicatorOrder(), direction);
    // The same entries stay selected, and the current one stays current.
    QCOMPARE(selectedNames(form), (QStringList{"/dir10", "file2"}));
    QCOMPARE(currentName(form), QStringLiteral("file2"));
    QCOMPARE(prompter.shown, QStringList());
    QCOMPARE(m_clients.recordedRuns(), QStringList()); // sorting asks the client nothing
}

// The list: /Music /Photos /Zeta (no action may touch it) notes.txt photo.jpg zebra.txt,
// "/Music" current and "zebra.txt" selected with it. Each string of `typed` is typed at once;
// a new string starts a new search.
void TestRemoteList::typingFindsEntries_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("selected"); // the entry found alone, whatever key is held
    const auto row = [](const char *name, const QStringList &typed, const QString &current) {
        QTest::newRow(name) << typed << current << QStringList{current};
    };
    row("a folder without its slash", {"pho"}, "/Photos");
    row("in capitals, with Shift", {"PHO"}, "/Photos");
    row("a folder with its slash", {"/pho"}, "/Photos");
    row("a file after a folder of the same start", {"photo."}, "photo.jpg");
    row("a folder above, by wrapping around", {"p", "mu"}, "/Music");
    row("the same letter steps on", {"ppp"}, "/Photos");
    row("the same letter twice", {"pp"}, "photo.jpg");
    row("a new search from the entry found", {"pho", "p"}, "photo.jpg");
    row("an unusable folder only by its shown text", {"z"}, "zebra.txt");
    row("an unusable folder by its slash", {"/z"}, "/Zeta");
    QTest::newRow("no match leaves the entries as they were")
        << QStringList{"q"} << "/Music" << QStringList{"/Music", "zebra.txt"};
}

void TestRemoteList::typingFindsEntries()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, current);
    QFETCH(QStringList, selected);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openForm(form);
    QVERIFY(!QTest::currentTestFailed());
    form.setCurrentRemoteFolder(kFolder);
    ListingReport report;
    report.listed = true;
    report.entries = {entry("/Music", 0, "Jan  2  2021"),    entry("/Photos", 0, "Jan  2  2021"),
                      entry("/Zeta", 0, "Jan  2  2021"),     entry("notes.txt", 1, "Jan  2  2021"),
                      entry("photo.jpg", 2, "Jan  2  2021"), entry("zebra.txt", 3, "Jan  2  2021")};
    report.entries[2].unusable = QStringLiteral("It stands twice in the folder.");
    form.listingFillList(kFolder, form.remotePane()->lastListingSerial(), report);
    QVERIFY(selectRemote(form, {"zebra.txt", "/Music"}));
    remoteView(form)->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), remoteView(form));
    // The letters of one string belong together however slowly the machine runs; the next
    // string starts afresh, as after a pause (an empty search ends the one under way).
    const int interval = QApplication::keyboardInputInterval();
    QApplication::setKeyboardInputInterval(24 * 3600 * 1000);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        if (i > 0)
            remoteView(form)->keyboardSearch(QString());
        typeText(remoteView(form), typed.at(i));
    }
    QApplication::setKeyboardInputInterval(interval);

    QCOMPARE(currentName(form), current);
    QCOMPARE(selectedNames(form), selected);
    QCOMPARE(prompter.shown, QStringList());
    QCOMPARE(m_clients.recordedRuns(), QStringList()); // typing opens nothing
}

void TestRemoteList::unusableEntriesAreRefused_data()
{
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("what"); // object name of the button or action
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("selected"); // the last one named is the current entry
    QTest::addColumn<QString>("refused");      // the entry the message names

    const QString slashFile = QStringLiteral("a/b.txt");
    const QString slashFolder = QStringLiteral("/x/y");
    const QString twice = QStringLiteral("twice.txt");
    const auto row = [](const char *name, Trigger trigger, const QString &what, int key,
                        const QStringList &selected, const QString &refused) {
        QTest::newRow(name) << trigger << what << key << selected << refused;
    };
    row("Copy to computer button", Trigger::Button, "CopyFromBucket", 0, {slashFile}, slashFile);
    row("F5, with a usable file", Trigger::Key, {}, Qt::Key_F5, {"ok.txt", slashFile}, slashFile);
    row("Download in the Remote menu, a folder", Trigger::MenuBar, "DownloadAction", 0,
        {slashFolder}, slashFolder);
    row("Download in the context menu, a name that stands twice", Trigger::ContextMenu,
        "DownloadAction", 0, {twice}, twice);
    row("drag onto a folder of the tree, with a usable folder", Trigger::DragToTree, {}, 0,
        {"/okdir", slashFile}, slashFile);
    row("Delete button", Trigger::Button, "DelBtn", 0, {slashFile}, slashFile);
    row("Delete key, a folder", Trigger::Key, {}, Qt::Key_Delete, {slashFolder}, slashFolder);
    row("F8, with a usable folder", Trigger::Key, {}, Qt::Key_F8, {"/okdir", twice}, twice);
    row("Delete in the context menu", Trigger::ContextMenu, "DeleteAction", 0, {slashFile},
        slashFile);
    row("Rename button", Trigger::Button, "RenameBtn", 0, {slashFile}, slashFile);
    row("F2, a folder", Trigger::Key, {}, Qt::Key_F2, {slashFolder}, slashFolder);
    row("Rename in the Remote menu, a name that stands twice", Trigger::MenuBar, "RenameAction", 0,
        {twice}, twice);
    row("Return on a folder", Trigger::Key, {}, Qt::Key_Return, {slashFolder}, slashFolder);
    row("double click on a folder", Trigger::DoubleClick, {}, 0, {slashFolder}, slashFolder);
    row("Open Folder in the context menu", Trigger::ContextMenu, "OpenFolderAction", 0,
        {slashFolder}, slashFolder);
}

void TestRemoteList::unusableEntriesAreRefused()
{
    QFETCH(Trigger, trigger);
    QFETCH(QString, what);
    QFETCH(int, key);
    QFETCH(QStringList, selected);
    QFETCH(QString, refused);

    // Yes to every question and a new name for every input: only the refusal stops a run.
    ScriptedPrompter prompter;
    prompter.answers << true << true;
    prompter.inputs << QStringLiteral("renamed");
    prompter.overwriteAnswers << Prompter::OverwriteAnswer::Overwrite;
    MainWindow form(nullptr, &prompter);
    openForm(form);
    QVERIFY(!QTest::currentTestFailed());
    form.setCurrentRemoteFolder(kFolder);
    const ListingReport listing = answeredListing();
    QVERIFY(listing.listed);
    form.listingFillList(kFolder, form.remotePane()->lastListingSerial(), listing);
    const QStringList entries = form.remotePane()->entryNames();
    QCOMPARE(entries.join(' '), QStringLiteral("/okdir /x/y a/b.txt ok.txt twice.txt twice.txt"));
    const RemoteEntry &named = form.remotePane()->entry(int(entries.indexOf(refused)));
    QVERIFY2(!named.isUsable(), qPrintable(refused));
    QVERIFY(selectRemote(form, selected));
    remoteView(form)->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), remoteView(form));

    switch (trigger) {
    case Trigger::Button: {
        auto *button = form.findChild<QToolButton *>(what);
        QVERIFY2(button, qPrintable(what));
        button->click();
        break;
    }
    case Trigger::Key:
        QTest::keyClick(remoteView(form), Qt::Key(key));
        break;
    case Trigger::MenuBar: {
        auto *menu = form.menuBar()->findChild<QMenu *>(QStringLiteral("RemoteMenu"));
        QVERIFY(menu);
        QAction *action = findAction(menu->actions(), what);
        QVERIFY2(action && action->isEnabled(), qPrintable(what));
        action->trigger();
        break;
    }
    case Trigger::ContextMenu:
        QVERIFY2(pickFromContextMenu(remoteView(form), what), qPrintable(what));
        break;
    case Trigger::DoubleClick: {
        const QPoint at = currentRemoteCentre(form);
        QTest::mouseClick(remoteSurface(form), Qt::LeftButton, {}, at);
        QTest::mouseDClick(remoteSurface(form), Qt::LeftButton, {}, at);
        break;
    }
    case Trigger::DragToTree: {
        const QModelIndex documents = localNode(form, m_home.path() + "/Documents");
        QVERIFY(documents.isValid());
        const std::unique_ptr<QMimeData> data(remoteDragData(form));
        QVERIFY(data);
        drop(localSurface(form), data.get(), localNodeCentre(form, documents));
        break;
    }
    }

    // The drop's work waits until the drag has ended: the message comes then.
    QTRY_VERIFY_WITH_TIMEOUT(!prompter.shown.isEmpty(), 10000);
    const QString message = QStringLiteral("\"%1\" cannot be acted on: %2 Nothing was done.")
                                .arg(displayText(refused), named.unusable);
    QCOMPARE(prompter.shown, QStringList{message});
    QVERIFY(form.commandScript.isEmpty());
    QCOMPARE(form.runHub()->liveRuns(), 0);
    QVERIFY(waitIdle(form));
    QCOMPARE(m_clients.recordedRuns(), QStringList());
    QCOMPARE(form.remotePane()->currentFolder(), kFolder);
    QCOMPARE(form.remotePane()->entryNames(), entries);
}

QTEST_MAIN(TestRemoteList)
#include "tst_remotelist.moc"
