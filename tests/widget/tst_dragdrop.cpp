// Dragging between the panes and from the desktop, as Qt delivers a drag to the pane under
// the pointer: each drop sends the client what the toolbar's button sends for the same
// objects, after the same questions; a drop during a command run, onto a file node or of
// something the pane does not take is refused, and so is a desktop drop of the home folder
// (as the button refuses it) or of a URL that names no local file exactly. Also: the tree
// expands a folder that the person clicks, and only then; an arrow key moving onto it opens
// nothing. The client is a stand-in that records what it is fed.

#include "clientenvironment.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "recordedruns.h"
#include "remotelistmodel.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace qf;
using namespace qf::test;

namespace {

enum class Source
{
    Tree,
    List,
    Desktop,
    OtherList
};

// Enter, move and drop at `pos` of the viewport, as a drag in progress arrives; true when
// the pane took the drop as a copy.
bool drop(QWidget *viewport, const QMimeData *data, const QPoint &pos)
{
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(viewport, &leave);
        return false;
    }
    QDropEvent dropped(pos, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &dropped);
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
}

QModelIndex nodeNamed(const MainWindow &form, const QString &text)
{
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (form.localPane()->nodeText(node) == text)
            return node;
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Source)

class TestDragDrop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void dropSendsWhatItsButtonSends_data();
    void dropSendsWhatItsButtonSends();
    void dropIsRefused_data();
    void dropIsRefused();
    void homeFolderIsRefusedAsByTheButton();
    void desktopDropIsRefusedWithMessage_data();
    void desktopDropIsRefusedWithMessage();
    void dropDuringCommandRunIsRefused_data();
    void dropDuringCommandRunIsRefused();
    void treeDragCarriesSelectedFiles();
    void clickExpandsFolderArrowKeyDoesNot_data();
    void clickExpandsFolderArrowKeyDoesNot();
    void localRefreshDoesNotExpandItsSelection();

private:
    struct Outcome
    {
        bool taken = false;
        QStringList questions;
        QStringList runs;
    };
    // A shown window with the remote folder ./docs listed ("/sub", "a.txt", "up.txt"; the
    // last two selected) and the local file up.txt selected.
    void openPrepared(MainWindow &form);
    void perform(Outcome &outcome, Source source, bool byButton);
    QMimeData *dragData(MainWindow &form, Source source);
    // Drops the URLs, as a file manager's text/uri-list, onto the remote list.
    void dropFromDesktop(MainWindow &form, const QStringList &urls);
    QString homeEntry(const QString &name) const { return m_home.path() + '/' + name; }

    TestHome m_home;
    StandInClients m_clients;
};

void TestDragDrop::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_clients.create());
    m_home.activate();
    setClientProgram(m_clients.recorder());

    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Documents/inner")));
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Pictures")));
    for (const QString &name :
         {QStringLiteral("up.txt"), QStringLiteral("Documents/inner/deep.txt")}) {
        QFile file(homeEntry(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("local\n");
    }
}

void TestDragDrop::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestDragDrop::cleanup()
{
    setClientProgram(m_clients.recorder());
    m_clients.clearRecords();
}

void TestDragDrop::openPrepared(MainWindow &form)
{
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    m_clients.clearRecords();
    form.setCurrentRemoteFolder(QStringLiteral("./docs"));
    form.listingFillList(QStringLiteral("./docs"), form.remotePane()->lastListingSerial(),
                         listingOf({"/sub", "a.txt", "up.txt"}));
    selectRemoteRows(form, {2, 1}); // "a.txt" stays the current entry
    const QModelIndex upload = nodeNamed(form, QStringLiteral("up.txt"));
    QVERIFY(upload.isValid());
    form.localPane()->selectAlone(upload);
}

QMimeData *TestDragDrop::dragData(MainWindow &form, Source source)
{
    switch (source) {
    case Source::Tree:
        return localDragData(form);
    case Source::List:
        return remoteDragData(form);
    case Source::Desktop: {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(homeEntry(QStringLiteral("up.txt")))});
        return data;
    }
    case Source::OtherList: {
        RemoteListModel other;
        other.setEntries(listingOf({"a.txt"}).entries);
        return other.mimeData({other.index(0)});
    }
    }
    return nullptr;
}

// The same window state each time; a drop of `source` onto the pane that takes it, or a
// click on the button that does the same.
void TestDragDrop::perform(Outcome &outcome, Source source, bool byButton)
{
    ScriptedPrompter prompter;
    prompter.overwriteAnswers.enqueue(Prompter::OverwriteAnswer::Overwrite);
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    if (QTest::currentTestFailed())
        return;
    const QModelIndex documents = nodeNamed(form, QStringLiteral("Documents"));
    if (source == Source::List) {
        // A local file the download would overwrite: the download asks first too.
        QFile old(homeEntry(QStringLiteral("Documents/up.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.close();
        if (byButton) {
            form.localPane()->selectAlone(documents);
            button(form, "CopyFromBucket")->click();
        } else {
            std::unique_ptr<QMimeData> data(dragData(form, source));
            outcome.taken = drop(localSurface(form), data.get(), localNodeCentre(form, documents));
        }
    } else if (byButton) {
        button(form, "CopyFromPC")->click();
    } else {
        std::unique_ptr<QMimeData> data(dragData(form, source));
        outcome.taken = drop(remoteSurface(form), data.get(), QPoint(10, 10));
    }
    // The drop's work waits until the drag has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!m_clients.recordedRuns().isEmpty() && idle(form), 20000);
    outcome.questions = prompter.shown;
    outcome.runs = m_clients.recordedLines();
    m_clients.clearRecords();
    // What the stand-in "downloaded" would collide with the next download.
    for (const QString &name : {QStringLiteral("a.txt"), QStringLiteral("up.txt")})
        QFile::remove(homeEntry(QStringLiteral("Documents/") + name));
}

void TestDragDrop::dropSendsWhatItsButtonSends_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("line"); // a line the run must hold
    QTest::newRow("local node onto the list uploads") << Source::Tree << QStringLiteral("put ");
    QTest::newRow("file of the desktop onto the list uploads")
        << Source::Desktop << QStringLiteral("put ");
    QTest::newRow("remote entries onto a folder node download into it")
        << Source::List << QStringLiteral("get './docs/up.txt' '") + m_home.path() + "/Documents/";
}

void TestDragDrop::dropSendsWhatItsButtonSends()
{
    QFETCH(Source, source);
    QFETCH(QString, line);
    Outcome byButton;
    perform(byButton, source, true);
    Outcome byDrop;
    perform(byDrop, source, false);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(byDrop.taken);
    QVERIFY2(byDrop.runs.join('\n').contains(line), qPrintable(byDrop.runs.join('\n')));
    QCOMPARE(byDrop.runs, byButton.runs);
    QCOMPARE(byDrop.questions.join(" / "), byButton.questions.join(" / "));
    QCOMPARE(byDrop.questions.size(), 1);
    QVERIFY2(
        byDrop.questions.first().startsWith(QStringLiteral("Overwrite existing objects?\n1 file ")),
        qPrintable(byDrop.questions.first()));
}

void TestDragDrop::dropIsRefused_data()
{
    QTest::addColumn<Source>("source");
    QTest::addColumn<bool>("ontoList");
    QTest::addColumn<QString>("node"); // where on the tree; empty: below the last row
    QTest::newRow("remote entries onto a file node") << Source::List << false << "up.txt";
    QTest::newRow("remote entries below the nodes") << Source::List << false << QString();
    QTest::newRow("remote entries back onto the list") << Source::List << true << QString();
    QTest::newRow("local nodes onto the tree") << Source::Tree << false << "Documents";
    QTest::newRow("another window's entries") << Source::OtherList << false << "Documents";
}

void TestDragDrop::dropIsRefused()
{
    QFETCH(Source, source);
    QFETCH(bool, ontoList);
    QFETCH(QString, node);
    ScriptedPrompter prompter;
    prompter.answers.enqueue(true);
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());
    std::unique_ptr<QMimeData> data(dragData(form, source));
    QVERIFY(data);
    QPoint pos(10, localSurface(form)->height() - 2);
    if (!node.isEmpty())
        pos = localNodeCentre(form, nodeNamed(form, node));
    QWidget *target = ontoList ? remoteSurface(form) : localSurface(form);

    QVERIFY(!drop(target, data.get(), ontoList ? QPoint(10, 10) : pos));
    // A drop's work would follow as soon as the events queued by the drop have been handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(prompter.shown, QStringList());
    QVERIFY(idle(form));
    QCOMPARE(m_clients.recordedRuns(), QStringList());
}

void TestDragDrop::dropFromDesktop(MainWindow &form, const QStringList &urls)
{
    QByteArray list;
    for (const QString &url : urls)
        list += url.toUtf8() + "\r\n";
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"), list);
    drop(remoteSurface(form), &data, QPoint(10, 10));
}

void TestDragDrop::homeFolderIsRefusedAsByTheButton()
{
    ScriptedPrompter prompter;
    prompter.answers.enqueue(true);
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());
    form.localPane()->selectAlone(form.localPane()->rootNode());
    button(form, "CopyFromPC")->click();
    QCOMPARE(prompter.shown.size(), 1);

    dropFromDesktop(form, {QUrl::fromLocalFile(m_home.path()).toString()});
    // The message comes where the upload would start, once the drop has ended.
    QTRY_COMPARE(prompter.shown.size(), 2);
    const QStringList shown = prompter.shown;
    QCOMPARE(shown.value(1), shown.value(0));
    QVERIFY2(shown.value(1).startsWith("Nothing was copied: " + m_home.path() +
                                       " is your home folder or holds it."),
             qPrintable(shown.value(1)));
    QVERIFY(idle(form));
    QVERIFY(form.commandScript.isEmpty());
    QCOMPARE(m_clients.recordedRuns(), QStringList());
}

void TestDragDrop::desktopDropIsRefusedWithMessage_data()
{
    // "@" stands for the home folder; the message names each item of `named` ("@" too).
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("named");
    QTest::addColumn<QString>("reason");
    const QString home = QStringLiteral("is your home folder or holds it.");
    const QString notPath = QStringLiteral("(not the full path of a file on this computer)");
    const QString badName = QStringLiteral("(a name holds \"/\" or a zero byte)");
    QTest::newRow("the home folder beside a file of it")
        << QStringList{"file://@/", "file://@/up.txt"} << QStringList{"@"} << home;
    const QString above = QFileInfo(m_home.path()).absolutePath();
    QTest::newRow("the folder above the home folder")
        << QStringList{QUrl::fromLocalFile(above).toString()} << QStringList{above} << home;
    QTest::newRow("the home folder written with \"..\"")
        << QStringList{"file://@/Documents/.."} << QStringList{"file://@/Documents/.."} << notPath;
    QTest::newRow("the file system root") << QStringList{"file:///"} << QStringList{"/"} << home;
    QTest::newRow("a relative path")
        << QStringList{"file:up.txt"} << QStringList{"file:up.txt"} << notPath;
    QTest::newRow("a path that climbs")
        << QStringList{"file:../up.txt"} << QStringList{"file:../up.txt"} << notPath;
    // Read whole, the path would name Documents/inner/deep.txt, which exists.
    QTest::newRow("a slash inside a name")
        << QStringList{"file://@/Documents%2Finner%2Fdeep.txt"}
        << QStringList{"file://@/Documents%2Finner%2Fdeep.txt"} << badName;
    QTest::newRow("a zero byte inside a name") << QStringList{"file://@/up.txt%00.pdf"}
                                               << QStringList{"file://@/up.txt%00.pdf"} << badName;
    QTest::newRow("a good file beside a refused one: nothing is copied")
        << QStringList{"file://@/up.txt", "file:notes.txt"} << QStringList{"file:notes.txt"}
        << notPath;
}

void TestDragDrop::desktopDropIsRefusedWithMessage()
{
    QFETCH(QStringList, urls);
    QFETCH(QStringList, named);
    QFETCH(QString, reason);
    urls.replaceInStrings(QStringLiteral("@"), m_home.path());
    named.replaceInStrings(QStringLiteral("@"), m_home.path());
    ScriptedPrompter prompter;
    prompter.answers.enqueue(true);
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());

    dropFromDesktop(form, urls);
    QTRY_COMPARE(prompter.shown.size(), 1);
    const QString message = prompter.shown.value(0);
    QVERIFY2(message.startsWith(QStringLiteral("Nothing was copied")), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
    for (const QString &item : named)
        QVERIFY2(message.contains(item), qPrintable(message));
    QVERIFY(idle(form));
    QVERIFY(form.commandScript.isEmpty());
    QCOMPARE(m_clients.recordedRuns(), QStringList());
}

void TestDragDrop::dropDuringCommandRunIsRefused_data()
{
    QTest::addColumn<Source>("source");
    QTest::newRow("onto the list") << Source::Desktop;
    QTest::newRow("onto the tree") << Source::List;
}

void TestDragDrop::dropDuringCommandRunIsRefused()
{
    QFETCH(Source, source);
    ScriptedPrompter prompter;
    prompter.answers.enqueue(true);
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());
    std::unique_ptr<QMimeData> data(dragData(form, source));
    setClientProgram(m_clients.silent());
    form.commandScript = QStringLiteral("ls");
    form.refreshLocalAfterCommand = false;
    form.startCommandRun();
    QTRY_COMPARE(form.commandRunsUnderWay(), 1);
    const QPoint pos = source == Source::List
                           ? localNodeCentre(form, nodeNamed(form, QStringLiteral("Documents")))
                           : QPoint(10, 10);
    QWidget *target = source == Source::List ? localSurface(form) : remoteSurface(form);

    QVERIFY(!drop(target, data.get(), pos)); // taken from the desktop, but nothing copied
    QTRY_COMPARE(prompter.shown.size(), 1);
    QVERIFY2(prompter.shown.first().contains(QStringLiteral("a command is running")),
             qPrintable(prompter.shown.first()));
    QCOMPARE(form.commandScript, QStringLiteral("ls")); // the run goes on, alone
    QCOMPARE(form.commandRunsUnderWay(), 1);

    form.endAllClients();
    QTRY_VERIFY_WITH_TIMEOUT(form.commandScript.isEmpty(), 10000);
    form.endAllClients();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 10000);
    QCOMPARE(prompter.shown.size(), 1);
}

void TestDragDrop::treeDragCarriesSelectedFiles()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());
    form.localPane()->addToSelection(nodeNamed(form, QStringLiteral("Documents")));
    form.localPane()->addToSelection(form.localPane()->rootNode()); // the home folder stays home
    std::unique_ptr<QMimeData> data(localDragData(form));
    QVERIFY(data);
    // In tree order, folders first, as the upload button takes them.
    QCOMPARE(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(homeEntry("Documents")),
                                        QUrl::fromLocalFile(homeEntry("up.txt"))}));
    form.localPane()->selectAlone(form.localPane()->rootNode());
    QVERIFY(!localDragData(form));
    QVERIFY(
        !(localView(form)->model()->flags(form.localPane()->rootNode()) & Qt::ItemIsDragEnabled));
}

void TestDragDrop::clickExpandsFolderArrowKeyDoesNot_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::newRow("click opens") << true;
    QTest::newRow("arrow key only moves") << false;
}

void TestDragDrop::clickExpandsFolderArrowKeyDoesNot()
{
    QFETCH(bool, byClick);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());
    const QPersistentModelIndex documents = nodeNamed(form, QStringLiteral("Documents"));
    const QPersistentModelIndex pictures = nodeNamed(form, QStringLiteral("Pictures"));
    QVERIFY(!form.localPane()->isExpanded(documents));
    localView(form)->setFocus();
    if (byClick) {
        QTest::mouseClick(localSurface(form), Qt::LeftButton, {}, localNodeCentre(form, documents));
    } else {
        form.localPane()->selectAlone(form.localPane()->rootNode());
        QTest::keyClick(localView(form), Qt::Key_Down); // the first child: Documents
    }
    QCOMPARE(form.localPane()->currentNode(), QModelIndex(documents));
    QCOMPARE(form.localPane()->isExpanded(documents), byClick);
    // its folder read only when opened
    QCOMPARE(nodeNamed(form, QStringLiteral("inner")).isValid(), byClick);
    QVERIFY(!form.localPane()->isExpanded(pictures)); // the only folder expanded, Pictures empty

    if (byClick) {
        // The second click of a double click leaves it open.
        QTest::mouseDClick(localSurface(form), Qt::LeftButton, {},
                           localNodeCentre(form, documents));
        QVERIFY(form.localPane()->isExpanded(documents));
    }
    // A folder without entries does not expand; the file node below does not either.
    QTest::mouseClick(localSurface(form), Qt::LeftButton, {}, localNodeCentre(form, pictures));
    QCOMPARE(form.localPane()->currentNode(), QModelIndex(pictures));
    QVERIFY(!form.localPane()->isExpanded(pictures));
}

void TestDragDrop::localRefreshDoesNotExpandItsSelection()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    openPrepared(form);
    QVERIFY(!QTest::currentTestFailed());
    // Two folders appear before the selected file: the file stays the current node, found
    // by its path, and the folder Documents that now stands where the file stood, holding a
    // folder of its own, is neither selected nor read.
    const QStringList appeared{QStringLiteral("Archive"), QStringLiteral("Books")};
    for (const QString &name : appeared)
        QVERIFY(QDir(m_home.path()).mkpath(name + QStringLiteral("/kept")));
    form.refreshLocalTree();
    for (const QString &name : appeared)
        QVERIFY(QDir(homeEntry(name)).removeRecursively());

    const QModelIndex documents = nodeNamed(form, QStringLiteral("Documents"));
    QVERIFY(documents.isValid());
    QCOMPARE(form.localPane()->currentNode(), nodeNamed(form, QStringLiteral("up.txt")));
    QVERIFY(!form.localPane()->isSelected(documents));
    QVERIFY(!form.localPane()->isExpanded(documents));
    QVERIFY(!nodeNamed(form, QStringLiteral("inner")).isValid()); // Documents not read
}

QTEST_MAIN(TestDragDrop)
#include "tst_dragdrop.moc"
