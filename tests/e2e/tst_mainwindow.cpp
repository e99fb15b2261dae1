// The main window against the real client and a private WebDAV share: the first listing,
// the toolbars, a failing server, and closing while a listing is under way.

#include "childprocesses.h"
#include "davserver.h"
#include "faultyproxy.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "remotelistmodel.h"
#include "remotepane.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "serveraddress.h"
#include "testhome.h"
#include "toolbarpanel.h"
#include "windowdriver.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace qf;
using namespace qf::test;

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstListingShowsTheShare();
    void staleListingDoesNotReplaceTheList();
    void serverDownIsReportedInTheLog();
    void closingDuringListingEndsItsClient();
    void geometryIsSavedOnClose();

private:
    TestHome m_home;
    DavServer m_server;
};

void TestMainWindow::initTestCase()
{
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    QVERIFY(m_server.makeFolder("docs/2023"));
    QVERIFY(m_server.makeFolder("My Files"));
    QVERIFY(m_server.makeFile("a.txt", "a"));
    QVERIFY(m_server.makeFile("run.sh", "#!/bin/sh\n", true));
    QVERIFY(m_server.makeFile("Z upper.txt", "z"));
}

void TestMainWindow::firstListingShowsTheShare()
{
    MainWindow form;
    QCOMPARE(form.serverAddress, m_server.url());
    QCOMPARE(form.windowTitle(), QStringLiteral("Quillfold"));
    form.show();
    // The title names the folder, the login and the host.
    const QString host = serverHost(m_server.url());
    QVERIFY2(form.windowTitle().endsWith(QStringLiteral("@") + host +
                                         QStringLiteral(" \u2014 Quillfold")),
             qPrintable(form.windowTitle()));
    QCOMPARE(toolbar(form, "Panel3")->height(), button(form, "CopyFromPC")->height() + 14);
    QCOMPARE(toolbar(form, "Panel4")->height(), toolbar(form, "Panel3")->height());
    QTRY_VERIFY_WITH_TIMEOUT(idle(form) && form.remotePane()->entryCount() > 0, 20000);
    // The client's order: folders, then files, each by the escaped name's bytes.
    QCOMPARE(form.remotePane()->entryNames(),
             (QStringList{"/My Files", "/docs", "Z upper.txt", "a.txt", "run.sh"}));
    // A folder newly shown starts at its first entry.
    QCOMPARE(form.remotePane()->currentRow(), 0);
    QCOMPARE(form.remotePane()->selectedRows(), QList<int>{0});
    QCOMPARE(form.remotePane()->currentFolder(), QStringLiteral("."));
    QVERIFY(form.remotePane()->toolbarEnabled() && form.localPane()->toolbarEnabled());
    QTRY_COMPARE(form.runPanel()->barMaximum(), 100);
    QVERIFY(form.runPanel()->logText().isEmpty()); // a listing writes nothing to the log

    // Entering a folder whose name holds a blank lists it.
    QVERIFY(selectRemote(form, {"/My Files"}));
    form.openCurrentRemoteEntry();
    QCOMPARE(form.remotePane()->currentFolder(), QStringLiteral("./My Files"));
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QVERIFY(form.remotePane()->entryNames().isEmpty());
    QVERIFY(form.runPanel()->logText().isEmpty());
    form.goUpperLevel();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form) && form.remotePane()->entryCount() == 5, 20000);
    // Back up, the folder just left is the one selected, not the first row.
    QVERIFY(selectRemote(form, {"/docs"}));
    form.openCurrentRemoteEntry();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form) && form.remotePane()->showsCurrentFolder(), 20000);
    form.goUpperLevel();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form) && form.remotePane()->entryCount() == 5, 20000);
    QCOMPARE(form.remotePane()->selectedRows(), QList<int>{1});
    QCOMPARE(form.remotePane()->currentRow(), 1);
}

void TestMainWindow::staleListingDoesNotReplaceTheList()
{
    MainWindow form;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form) && form.remotePane()->entryCount() == 5, 20000);
    // Two listings started in quick succession, the pane moving on in between: only the
    // listing of the folder the caption names may fill the list.
    form.setCurrentRemoteFolder("./docs");
    form.listRemoteFolder();
    form.setCurrentRemoteFolder(".");
    form.listRemoteFolder();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QCOMPARE(form.remotePane()->currentFolder(), QStringLiteral("."));
    QCOMPARE(form.remotePane()->entryCount(), 5);
    QVERIFY(form.remotePane()->toolbarEnabled());
    QCOMPARE(form.runPanel()->barMaximum(), 100);
}

void TestMainWindow::serverDownIsReportedInTheLog()
{
    MainWindow form;
    form.serverAddress = QStringLiteral("http://127.0.0.1:%1/dav/").arg(DavServer::freePort());
    form.listRemoteFolder();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QVERIFY(form.remotePane()->entryNames().isEmpty());
    const QString log = form.runPanel()->logText();
    QVERIFY2(log.contains("could not be listed") && log.contains("Could not connect"),
             qPrintable(log));
    QVERIFY(form.remotePane()->toolbarEnabled());
}

void TestMainWindow::closingDuringListingEndsItsClient()
{
    // The proxy holds the listing's request unanswered: a close that waited for the
    // listing would never return.
    FaultyProxy proxy(m_server.port());
    QString error;
    QVERIFY2(proxy.start(&error), qPrintable(error));
    QVERIFY(m_server.makeFolder("held"));
    proxy.addRule({"PROPFIND", "/dav/held/", FaultyProxy::Fault::Stall});
    ScriptedPrompter prompter;
    auto *form = new MainWindow(nullptr, &prompter);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->serverAddress = proxy.url();
    form->setCurrentRemoteFolder("./held");
    form->show();
    QTRY_VERIFY2_WITH_TIMEOUT(proxy.faultsServed("PROPFIND", "/dav/held/") == 1,
                              proxy.requests().join(", ").constData(), 10000);
    QVERIFY(childProcessNames().contains("cadaver"));
    QVERIFY(form->close()); // no question: a listing is not a command run
    QVERIFY(prompter.shown.isEmpty());
    QVERIFY(!childProcessNames().contains("cadaver"));
}

void TestMainWindow::geometryIsSavedOnClose()
{
    QFile::remove(m_home.path() + "/.config/quillfold.conf");
    {
        MainWindow form;
        form.show();
        QCOMPARE(form.localPane()->width(), 500);
        QCOMPARE(form.runPanel()->height(), 76);
        QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
        QVERIFY(form.close());
    }
    QFile conf(m_home.path() + "/.config/quillfold.conf");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = conf.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("[TApplication.MainForm]"));
    QCOMPARE(lines.value(1), QByteArray("GroupBox1_Width=500"));
    QCOMPARE(lines.value(2), QByteArray("Panel1_Height=76"));
    QVERIFY(lines.value(3).startsWith("MainForm_Left="));
    QVERIFY(lines.value(4).startsWith("MainForm_Top="));
    QCOMPARE(lines.value(5), QByteArray("MainForm_Width=1005"));
    QCOMPARE(lines.value(6), QByteArray("MainForm_Height=694"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
