#include "shellcommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;

// The server address is read from ~/.netrc through bash, grep and sed, with HOME pointing
// at a temporary folder for every row.
class TestServerAddress : public QObject
{
    Q_OBJECT
private slots:
    void readsAddress_data();
    void readsAddress();
};

void TestServerAddress::readsAddress_data()
{
    QTest::addColumn<QByteArray>("netrc"); // "-" for no file
    QTest::addColumn<QString>("address");
    QTest::newRow("no file") << QByteArray("-") << "";
    QTest::newRow("no server line") << QByteArray("default\nlogin a\npassword b\n") << "";
    QTest::newRow("trailing blanks") << QByteArray("default\n#server https://h/dav   \n")
                                     << "https://h/dav";
    QTest::newRow("two lines") << QByteArray("#server https://a/\n#server https://b/\n")
                               << "https://a/\nhttps://b/";
    QTest::newRow("no blank after the word") << QByteArray("#server\n") << "";
    QTest::newRow("anywhere in the line") << QByteArray("x #server https://c/ \n")
                                          << "x https://c/";
}

void TestServerAddress::readsAddress()
{
    QFETCH(QByteArray, netrc);
    QFETCH(QString, address);
    QTemporaryDir home;
    if (netrc != "-") {
        QFile file(home.filePath(".netrc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(netrc);
    }
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    const QString read = readServerAddress();
    qputenv("HOME", savedHome);
    QCOMPARE(read, address);
}

QTEST_APPLESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
