// What the remote pane shows and what its actions hit, for names that servers and the
// client treat in their own ways: punctuation in folder names, blanks at the edges,
// "#", "%", letters beyond ASCII; a folder that cannot be listed; a server that never
// answers. Runs against each server of the test matrix.

#include "davserver.h"
#include "listingparse.h"
#include "mainwindow.h"
#include "remotelistmodel.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace qf;
using namespace qf::test;

class TestRemoteNames : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void entersFolderNamedWithPunctuation_data();
    void entersFolderNamedWithPunctuation();
    void listsAwkwardFileNamesExactly();
    void deletesAndRenamesFoldersWithPunctuation();
    void failedListingShowsNothingAndSaysWhy();
    void escapeEndsAListingOfAServerThatNeverAnswers();

private:
    TestHome m_home;
    DavServer m_server;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_form;
    int m_serial = 0;
};

void TestRemoteNames::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
}

void TestRemoteNames::init()
{
    m_prompter = ScriptedPrompter();
    m_form = std::make_unique<MainWindow>(nullptr, &m_prompter);
}

void TestRemoteNames::entersFolderNamedWithPunctuation_data()
{
    QTest::addColumn<QString>("name");
    for (const char *name : {"Photos (2023)", "it's mine", "Q&A", "a+b=c; d,e", "x!y$z@w:v"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

// Changing into such a folder fails inside the client on some servers, which then listed
// the start folder's entries under the new caption; the list must show the folder's own.
void TestRemoteNames::entersFolderNamedWithPunctuation()
{
    QFETCH(QString, name);
    const QString top = QStringLiteral("enter%1").arg(++m_serial);
    QVERIFY(m_server.makeFile(top + "/decoy.txt", "d"));
    QVERIFY(m_server.makeFile(top + '/' + name + "/inner.txt", "i"));
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + top));
    QCOMPARE(form.remotePane()->entryNames(), (QStringList{'/' + name, "decoy.txt"}));
    QVERIFY(selectRemote(form, {'/' + name}));
    form.openCurrentRemoteEntry();
    QCOMPARE(form.remotePane()->currentFolder(), "./" + top + '/' + name);
    QVERIFY(waitIdle(form));
    QCOMPARE(form.remotePane()->entryNames(), QStringList{"inner.txt"});
    QVERIFY(form.remotePane()->showsCurrentFolder());
}

void TestRemoteNames::listsAwkwardFileNamesExactly()
{
    const QStringList names{" lead.txt", "#hash.txt", "100%.txt", QStringLiteral("ünï.txt"),
                            "run.sh"};
    const QString top = QStringLiteral("awkward%1").arg(++m_serial);
    for (const QString &name : names)
        QVERIFY(m_server.makeFile(top + '/' + name, name.toUtf8(), name == "run.sh"));
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + top));
    QStringList listed = form.remotePane()->entryNames();
    listed.sort();
    QStringList expected = names;
    expected.sort();
    QCOMPARE(listed, expected);
    for (int row = 0; row < form.remotePane()->entryCount(); ++row) {
        const RemoteEntry &entry = form.remotePane()->entry(row);
        QVERIFY2(entry.isUsable(), qPrintable(entry.name));
        QCOMPARE(entry.size, quint64(entry.name.toUtf8().size()));
    }
    const QString why = m_server.limitation(DavServer::Feature::ExecutableProperty);
    const int run = form.remotePane()->entryNames().indexOf("run.sh");
    QCOMPARE(form.remotePane()->entry(run).executable, why.isEmpty());

    // The leading blank is part of the name: deleting it must not touch anything else.
    QVERIFY(selectRemote(form, {" lead.txt"}));
    m_prompter.answers << true;
    form.deleteSelection();
    QVERIFY(waitIdle(form));
    QVERIFY(!m_server.exists(top + "/ lead.txt"));
    QCOMPARE(m_server.list(top).size(), names.size() - 1);
}

void TestRemoteNames::deletesAndRenamesFoldersWithPunctuation()
{
    const QString top = QStringLiteral("punct%1").arg(++m_serial);
    QVERIFY(m_server.makeFile(top + "/B (2)/b.txt", "b"));
    QVERIFY(m_server.makeFile(top + "/R (1)/sub (2)/q.txt", "q"));
    QVERIFY(m_server.makeFile(top + "/plain/p.txt", "p"));
    QVERIFY(m_server.makeFile(top + "/Q&A/deep/q.txt", "q"));
    QVERIFY(m_server.makeFile(top + "/x+y=z/f.txt", "f"));
    MainWindow &form = *m_form;
    QVERIFY(openRemote(form, "./" + top));

    QVERIFY(selectRemote(form, {"/R (1)"}));
    m_prompter.inputs << QString("R2 (renamed)");
    form.renameRemoteEntry();
    QVERIFY(waitIdle(form));
    QCOMPARE(m_server.readFile(top + "/R2 (renamed)/sub (2)/q.txt"), QByteArray("q"));
    QVERIFY(!m_server.exists(top + "/R (1)"));

    QVERIFY(selectRemote(form, {"/plain"}));
    m_prompter.answers << true;
    form.deleteSelection();
    QVERIFY(waitIdle(form));
    QVERIFY(!m_server.exists(top + "/plain"));

    // Servers differ in which of these names they escape in their answers; whichever
    // they are, the folder goes, with all it holds, and the summary counts one deletion.
    QVERIFY(selectRemote(form, {"/B (2)", "/Q&A", "/x+y=z"}));
    m_prompter.answers << true;
    form.deleteSelection();
    QVERIFY(waitIdle(form));
    const QString log = form.runPanel()->logText();
    for (const QString &name : QStringList{"B (2)", "Q&A", "x+y=z"})
        QVERIFY2(!m_server.exists(top + "/" + name), qPrintable(name + "\n" + log));
    QCOMPARE(form.runPanel()->statusText(), QStringLiteral("Quillfold: 3 of 3 done"));
}

void TestRemoteNames::failedListingShowsNothingAndSaysWhy()
{
    MainWindow &form = *m_form;
    QVERIFY(waitIdle(form));
    form.setCurrentRemoteFolder("./no such folder");
    form.listRemoteFolder();
    QVERIFY(waitIdle(form));
    QCOMPARE(form.remotePane()->entryCount(), 0);
    QVERIFY(!form.remotePane()->showsCurrentFolder());
    const QString log = form.runPanel()->logText();
    QVERIFY2(log.contains("Quillfold: the folder ./no such folder could not be listed:"),
             qPrintable(log));
    QVERIFY2(log.contains("404 Not Found"), qPrintable(log));
}

void TestRemoteNames::escapeEndsAListingOfAServerThatNeverAnswers()
{
    QTcpServer silent; // accepts and then says nothing at all
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket *> held;
    connect(&silent, &QTcpServer::newConnection, &silent,
            [&] { held << silent.nextPendingConnection(); });
    MainWindow &form = *m_form;
    QVERIFY(waitIdle(form));
    form.serverAddress = QStringLiteral("http://127.0.0.1:%1/dav/").arg(silent.serverPort());
    form.listRemoteFolder();
    QVERIFY(QTest::qWaitFor([&] { return !held.isEmpty(); }, 5000));
    // The window has counted the listing in: it is under way, and only Escape ends it.
    QTRY_COMPARE(form.runsUnderWay(), 1);
    QCOMPARE(form.runHub()->liveRuns(), 1);
    form.handleWindowKey(Qt::Key_Escape);
    QVERIFY(waitIdle(form, 5000));
    QCOMPARE(form.remotePane()->entryCount(), 0);
    QVERIFY(button(form, "CopyFromBucket")->isEnabled());
    QVERIFY2(form.runPanel()->logText().contains("listing of . was cancelled"),
             qPrintable(form.runPanel()->logText()));
}

QTEST_MAIN(TestRemoteNames)
#include "tst_remotenames.moc"
