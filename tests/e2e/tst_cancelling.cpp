// Cancelling command runs of the real client: Escape during a slow download, and the
// question when the window is closed during a run.

#include "childprocesses.h"
#include "davserver.h"
#include "mainwindow.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "testhome.h"
#include "toolbarpanel.h"
#include "windowdriver.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace qf;
using namespace qf::test;

namespace {

bool treeShows(const MainWindow &form, const QString &name)
{
    for (const QModelIndex &node : form.localPane()->nodes())
        if (form.localPane()->nodeText(node) == name)
            return true;
    return false;
}

} // namespace

class TestCancelling : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void escapeEndsSlowDownload();
    void closeQuestionDuringRun();

private:
    void startSlowDownload(MainWindow &form, const QString &target);
    TestHome m_home;
    DavServer m_server;
};

void TestCancelling::initTestCase()
{
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    // About 30 s at the slow location's rate.
    QVERIFY(m_server.makeSlowFile("big.bin", QByteArray(2 * 1024 * 1024, 'x')));
}

void TestCancelling::startSlowDownload(MainWindow &form, const QString &target)
{
    form.serverAddress = m_server.slowUrl();
    form.refreshLocalAfterCommand = true;
    form.commandScript = "get './big.bin' '" + target + "'";
    form.startCommandRun();
    QTRY_VERIFY_WITH_TIMEOUT(form.runPanel()->logText().contains("Downloading"), 10000);
}

void TestCancelling::escapeEndsSlowDownload()
{
    MainWindow form;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    const QString target = m_home.path() + "/partial.bin";
    startSlowDownload(form, target);
    QVERIFY(!form.remotePane()->toolbarEnabled());

    QWidget *focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &form ? focus : &form, Qt::Key_Escape);
    QVERIFY(
        form.runPanel()->logText().contains("Quillfold: Esc - Cancellation of the operation..."));
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 10000);
    QVERIFY2(QFile(target).size() < 2 * 1024 * 1024, "the download was not cut short");
    QVERIFY(!childProcessNames().contains("cadaver"));
    // A cut-short download leaves no file behind, and the run still ends with the local
    // refresh: the toolbars are back.
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!treeShows(form, "partial.bin"));
    QVERIFY(form.remotePane()->toolbarEnabled() && form.localPane()->toolbarEnabled());
}

void TestCancelling::closeQuestionDuringRun()
{
    ScriptedPrompter prompter;
    auto *form = new MainWindow(nullptr, &prompter);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(*form), 20000);
    const QString target = m_home.path() + "/second.bin";
    startSlowDownload(*form, target);

    prompter.answers.enqueue(false); // Keep running
    QVERIFY(!form->close());
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY2(prompter.shown.first().startsWith("Cadaver is active! Finish the process?\nThe "
                                               "client is still at work."),
             qPrintable(prompter.shown.first()));
    QVERIFY(form->isVisible());
    QVERIFY(childProcessNames().contains("cadaver"));
    QVERIFY(!form->commandScript.isEmpty());

    prompter.answers.enqueue(true); // Stop and quit
    QVERIFY(form->close());
    QVERIFY(!form->isVisible());
    QVERIFY(!childProcessNames().contains("cadaver"));
    // The download was ended, not waited for: a finished one would have taken its place.
    QVERIFY(!QFileInfo::exists(target));
}

QTEST_MAIN(TestCancelling)
#include "tst_cancelling.moc"
