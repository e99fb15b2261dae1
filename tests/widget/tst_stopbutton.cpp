// The Stop button beside the busy bar, and Stop in the Remote menu, end the run under way
// as Escape does: a listing, a command run, or a copy of a folder while it is planned; they
// rest while nothing runs. The client is a stand-in that never answers, so a run with it
// lasts until it is stopped.

#include "clientenvironment.h"
#include "mainwindow.h"
#include "recordedruns.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptbuilders.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

using namespace qf;
using namespace qf::test;

class TestStopButton : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stopEndsTheRun_data();
    void stopEndsTheRun();

private:
    TestHome m_home;
    StandInClients m_clients;
};

void TestStopButton::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_clients.create());
    m_home.activate();
}

void TestStopButton::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestStopButton::stopEndsTheRun_data()
{
    QTest::addColumn<QString>("run");  // what runs when Stop is chosen
    QTest::addColumn<QString>("how");  // the button beside the busy bar, or the Remote menu
    QTest::addColumn<QString>("note"); // what the log says of the stop
    const QString cancelled = QStringLiteral("Quillfold: Esc - Cancellation of the operation...");
    const QString listing = QStringLiteral("Quillfold: Esc - the listing of . was cancelled.");
    for (const char *how : {"button", "menu"}) {
        QTest::addRow("a command run, %s", how) << "command" << how << cancelled;
        QTest::addRow("a listing, %s", how) << "listing" << how << listing;
        QTest::addRow("a folder upload being planned, %s", how) << "plan" << how << cancelled;
    }
}

void TestStopButton::stopEndsTheRun()
{
    QFETCH(QString, run);
    QFETCH(QString, how);
    QFETCH(QString, note);
    setClientProgram(m_clients.recorder());
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QToolButton *stop = button(form, "StopButton");
    QVERIFY(!stop->isEnabled()); // nothing runs

    setClientProgram(m_clients.silent());
    if (run == QLatin1String("command")) {
        form.commandScript = newFolderScript(QStringLiteral("."), QStringLiteral("never made"));
        form.startCommandRun();
    } else if (run == QLatin1String("listing")) {
        form.listRemoteFolder();
    } else {
        // Uploading a folder plans the copy first, with a listing of the remote folder.
        const QString folder = m_home.path() + QStringLiteral("/tree");
        QVERIFY(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/f.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(selectFreshLocalNode(form, folder));
        button(form, "CopyFromPC")->click();
        QVERIFY(!form.commandScript.isEmpty()); // the copy is active from its planning on
    }
    QTRY_VERIFY_WITH_TIMEOUT(form.runsUnderWay() == 1, 10000);
    QVERIFY(stop->isEnabled());
    setClientProgram(m_clients.recorder()); // for the listing that follows the run

    if (how == QLatin1String("button")) {
        stop->click();
    } else {
        auto *remote = form.menuBar()->findChild<QMenu *>(QStringLiteral("RemoteMenu"));
        QVERIFY(remote);
        QAction *entry = findAction(remote->actions(), QStringLiteral("StopAction"));
        QVERIFY(entry && entry->isEnabled());
        entry->trigger();
    }
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 10000); // not the stand-in's 60 s
    QVERIFY2(form.runPanel()->logText().contains(note), qPrintable(form.runPanel()->logText()));
    QVERIFY(form.remotePane()->toolbarEnabled());
    QTRY_VERIFY(!stop->isEnabled());
}

QTEST_MAIN(TestStopButton)
#include "tst_stopbutton.moc"
