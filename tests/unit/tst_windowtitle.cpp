// The main window's title names the folder, the login and the host.

#include "appinfo.h"
#include "windowtitle.h"

#include <QTest>

using namespace qf;

// Checks how windowTitle builds the title from the server's address, the current folder and the
// login. Each row holds these three strings and the whole title expected, so a change in the order
// of the parts, in the dash between them or in what is left out shows up as a failed comparison.
// Only plain strings go in and out, so no window is opened.
class TestWindowTitle : public QObject
{
    Q_OBJECT
private slots:
    void namesFolderLoginAndHost_data();
    void namesFolderLoginAndHost();
};

void TestWindowTitle::namesFolderLoginAndHost_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("title");
    const QString dash = QStringLiteral(" \u2014 ");
    QTest::newRow("a folder below the start")
        << "https://nas.local/dav/"
        << "./Photos"
        << "alice"
        << "Photos" + dash + "alice@nas.local" + dash + "Quillfold";
    QTest::newRow("deeper, a trailing slash")
        << "https://nas.local/dav/"
        << "./Photos/2024/"
        << "alice"
        << "2024" + dash + "alice@nas.local" + dash + "Quillfold";
    // The folder "." has no name of its own, so the path's last segment stands first. The port
    // 8080 does not appear in the title.
    QTest::newRow("the start folder takes the address's last segment")
        << "http://127.0.0.1:8080/remote.php/dav/files/alice/"
        << "."
        << "alice"
        << "alice" + dash + "alice@127.0.0.1" + dash + "Quillfold";
    QTest::newRow("an encoded segment reads as its name")
        << "https://nas.local/My%20Files/"
        << "."
        << "bob"
        << "My Files" + dash + "bob@nas.local" + dash + "Quillfold";
    // An empty path gives no folder name, and the dash that would follow it goes too.
    QTest::newRow("the server's root has no name") << "https://nas.local/"
                                                   << "."
                                                   << "alice"
                                                   << "alice@nas.local" + dash + "Quillfold";
    // Without a login the "@" is dropped as well, leaving the bare host.
    QTest::newRow("no login known") << "https://nas.local/dav/"
                                    << "./x"
                                    << ""
                                    << "x" + dash + "nas.local" + dash + "Quillfold";
    // With no address the title is whatever applicationTitle() returns, so the row follows a
    // change there.
    QTest::newRow("no server") << ""
                               << "."
                               << "" << applicationTitle();
}

void TestWindowTitle::namesFolderLoginAndHost()
{
    QFETCH(QString, address);
    QFETCH(QString, folder);
    QFETCH(QString, login);
    QFETCH(QString, title);
    QCOMPARE(windowTitle(address, folder, login), title);
}

QTEST_GUILESS_MAIN(TestWindowTitle)
#include "tst_windowtitle.moc"
