// The Stop button beside the busy bar, and Stop in the Remote menu, end the run under way
// as Escape does; they rest while nothing runs. The client is a stand-in that never
// answers, so a run with it lasts until it is stopped.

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
    QTest::addColumn<QString>("how");
    QTest::newRow("the button beside the busy bar") << "button";
    QTest::newRow("Stop in the Remote menu") << "menu";
}

void TestStopButton::stopEndsTheRun()
{
    QFETCH(QString, how);
    setClientProgram(m_clients.recorder());
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QToolButton *stop = button(form, "StopButton");
    QVERIFY(!stop->isEnabled()); // nothing runs

    setClientProgram(m_clients.silent());
    form.commandScript = newFolderScript(QStringLiteral("."), QStringLiteral("never made"));
    form.startCommandRun();
    QTRY_VERIFY_WITH_TIMEOUT(form.commandRunsUnderWay() == 1, 10000);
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
    QVERIFY2(form.runPanel()->logText().contains(
                 QStringLiteral("Quillfold: Esc - Cancellation of the operation...")),
             qPrintable(form.runPanel()->logText()));
    QVERIFY(form.remotePane()->toolbarEnabled());
    QTRY_VERIFY(!stop->isEnabled());
}

QTEST_MAIN(TestStopButton)
#include "tst_stopbutton.moc"
