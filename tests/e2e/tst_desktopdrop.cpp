// A file of the desktop's file manager, outside the home folder, dropped onto the remote
// list reaches the real client and server: it is stored in the current remote folder with
// its content and shows in the list that follows.

#include "davserver.h"
#include "mainwindow.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

using namespace qf;
using namespace qf::test;

class TestDesktopDrop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void droppedFileIsUploaded();

private:
    TestHome m_home;
    DavServer m_server{DavServer::Kind::Apache};
};

void TestDesktopDrop::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
}

void TestDesktopDrop::droppedFileIsUploaded()
{
    QTemporaryDir desktop; // not below the home folder: the tree does not show it
    QVERIFY(desktop.isValid());
    const QString path = desktop.filePath(QStringLiteral("dropped file #1.txt"));
    const QByteArray content("from the desktop\n\0\xff", 19);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(content.size()));
    file.close();
    QVERIFY(m_server.makeFolder(QStringLiteral("inbox")));

    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(openRemote(form, QStringLiteral("./inbox")));

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint pos(20, 20);
    QWidget *list = remoteSurface(form);
    QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(pos, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(list, &drop);
    QVERIFY(drop.isAccepted());

    // The upload starts once the drop has ended; the listing that follows shows the file.
    QTRY_VERIFY_WITH_TIMEOUT(!form.remotePane()->entryNames().isEmpty() && idle(form), kRunTimeout);
    QCOMPARE(prompter.shown, QStringList());
    QCOMPARE(m_server.readFile(QStringLiteral("inbox/dropped file #1.txt")), content);
    QCOMPARE(form.remotePane()->entryNames(), QStringList{QStringLiteral("dropped file #1.txt")});
}

QTEST_MAIN(TestDesktopDrop)
#include "tst_desktopdrop.moc"
