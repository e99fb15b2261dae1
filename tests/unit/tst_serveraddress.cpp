#include "netrcfile.h"
#include "serveraddress.h"

#include <QTest>

using namespace qf;

// The server address: read from ~/.netrc through bash, grep and sed (with HOME pointing at a
// temporary folder for every row), checked and encoded for the client when typed, and taken
// apart as the client does when it looks for its credentials.
class TestServerAddress : public QObject
{
    Q_OBJECT
private slots:
    void readsAddress_data();
    void readsAddress();

    void checksTypedAddress_data();
    void checksTypedAddress();
    void checkedAddressIsStable_data();
    void checkedAddressIsStable();

    void hostAsTheClientSeesIt_data();
    void hostAsTheClientSeesIt();
    void httpsEndpoint_data();
    void httpsEndpoint();
};

void TestServerAddress::readsAddress_data()
{
    QTest::addColumn<QByteArray>("netrc");
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("no server line") << QByteArray("default\nlogin a\npassword b\n") << "";
    QTest::newRow("trailing blanks")
        << QByteArray("default\n#server https://h/dav   \n") << "https://h/dav";
    QTest::newRow("two lines") << QByteArray("#server https://a/\n#server https://b/\n")
                               << "https://a/\nhttps://b/";
    QTest::newRow("no blank after the word") << QByteArray("#server\n") << "";
    // Only a line that begins with the key names the server.
    QTest::newRow("later in a line") << QByteArray("x #server https://c/ \n") << "";
    QTest::newRow("indented") << QByteArray("  #server https://c/\n") << "";
    QTest::newRow("password holding the key")
        << QByteArray("default\nlogin alice\npassword \"pa#server ss\"\n#server https://h/dav/\n")
        << "https://h/dav/";
    QTest::newRow("password holding the key, server line first")
        << QByteArray("#server https://h/dav/\ndefault login alice password 'pa#server ss'\n")
        << "https://h/dav/";
    QTest::newRow("CRLF line") << QByteArray("#server https://h/dav/\r\n") << "https://h/dav/";
    // A macro's body is the macro's text, up to its first empty line.
    QTest::newRow("server line in a macro body")
        << QByteArray("#server https://h/dav/\nmachine m login u password p\nmacdef init\n"
                      "#server https://evil/\n\n")
        << "https://h/dav/";
    QTest::newRow("server line after the macro's end")
        << QByteArray("machine m login u macdef init\n#server https://evil/\n\n"
                      "#server https://h/dav/\n")
        << "https://h/dav/";
}

void TestServerAddress::readsAddress()
{
    QFETCH(QByteArray, netrc);
    QFETCH(QString, address);
    // "-": the file is missing, which reads as empty.
    const QString read =
        netrcServerAddress(netrc == "-" ? QByteArray() : netrc).value_or(QString());
    QCOMPARE(read, address);
}

void TestServerAddress::checksTypedAddress_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("address"); // when accepted
    QTest::addColumn<QString>("says");    // a word of the refusal

    // Accepted, and put into the form the client parses.
    QTest::newRow("empty: no server yet") << " \t" << true << ""
                                          << "";
    QTest::newRow("plain https") << "https://nas.example/dav/" << true << "https://nas.example/dav/"
                                 << "";
    QTest::newRow("trimmed") << "  http://127.0.0.1:8080/dav \n"
                             << true << "http://127.0.0.1:8080/dav"
                             << "";
    QTest::newRow("no path") << "https://nas.example" << true << "https://nas.example"
                             << "";
    QTest::newRow("scheme in capitals")
        << "HTTPS://Nas.Example/Dav/" << true << "https://Nas.Example/Dav/"
        << "";
    QTest::newRow("blank in the path") << "https://h/My Files/" << true << "https://h/My%20Files/"
                                       << "";
    QTest::newRow("non-ASCII in the path") << QStringLiteral("https://h/dav/Bücher ü/") << true
                                           << "https://h/dav/B%C3%BCcher%20%C3%BC/"
                                           << "";
    QTest::newRow("already encoded stays")
        << "https://h/My%20Files/%c3%bc" << true << "https://h/My%20Files/%c3%bc"
        << "";
    QTest::newRow("lone percent") << "https://h/100%/x%2" << true << "https://h/100%25/x%252"
                                  << "";
    QTest::newRow("sub-delims stay raw") << "https://h/it's (1)/a&b+c=d;e,f!$*@:~" << true
                                         << "https://h/it's%20(1)/a&b+c=d;e,f!$*@:~"
                                         << "";
    QTest::newRow("characters a path cannot hold")
        << "https://h/a\"b<c>d\\e^f`g{h}i|j\tk" << true
        << "https://h/a%22b%3Cc%3Ed%5Ce%5Ef%60g%7Bh%7Di%7Cj%09k"
        << "";
    QTest::newRow("port") << "https://h:8443/dav" << true << "https://h:8443/dav"
                          << "";
    QTest::newRow("port with leading zero") << "https://h:08443/" << true << "https://h:8443/"
                                            << "";
    QTest::newRow("IPv6 with port")
        << "https://[::1]:8443/dav/" << true << "https://[::1]:8443/dav/"
        << "";
    QTest::newRow("IPv6 without port") << "http://[fe80::1]/" << true << "http://[fe80::1]/"
                                       << "";
    QTest::newRow("non-ASCII host becomes punycode") << QStringLiteral("https://bücher.example/dav")
                                                     << true << "https://xn--bcher-kva.example/dav"
                                                     << "";

    // Refused, with the reason.
    QTest::newRow("no scheme") << "nas.example/dav" << false << ""
                               << "https://";
    QTest::newRow("host and port without scheme") << "nas.example:8443/dav" << false << ""
                                                  << "https://";
    QTest::newRow("other scheme") << "ftp://nas.example/" << false << ""
                                  << "https://";
    QTest::newRow("webdav scheme") << "davs://nas.example/" << false << ""
                                   << "https://";
    QTest::newRow("no host") << "https:///dav/" << false << ""
                             << "//";
    QTest::newRow("blank in the host") << "https://my nas/dav" << false << ""
                                       << "blanks";
    QTest::newRow("login in the address") << "https://alice:secret@nas.example/" << false << ""
                                          << "login";
    QTest::newRow("port not a number") << "https://h:abc/" << false << ""
                                       << "65535";
    QTest::newRow("empty port") << "https://h:/dav" << false << ""
                                << "65535";
    QTest::newRow("port too big") << "https://h:65536/" << false << ""
                                  << "65535";
    QTest::newRow("port zero") << "https://h:0/" << false << ""
                               << "65535";
    QTest::newRow("query") << "https://h/dav/?x=1" << false << ""
                           << "%3F";
    QTest::newRow("fragment") << "https://h/#/files" << false << ""
                              << "%23";
    QTest::newRow("broken IPv6") << "https://[::1/dav" << false << ""
                                 << "//";
    QTest::newRow("IPv6 with junk after") << "https://[::1]x/dav" << false << ""
                                          << "//";
    // Nothing typed can start a line of its own in the credentials file.
    QTest::newRow("line break inside")
        << "https://a/\nhttps://b/" << true << "https://a/%0Ahttps://b/"
        << "";
}

void TestServerAddress::checksTypedAddress()
{
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(QString, address);
    QFETCH(QString, says);

    const ServerAddressCheck check = checkServerAddress(typed);
    QCOMPARE(check.ok, ok);
    if (ok) {
        QCOMPARE(check.address, address);
        QVERIFY(check.message.isEmpty());
    } else {
        QVERIFY(check.address.isEmpty());
        QVERIFY2(check.message.contains(says), qPrintable(check.message));
    }
}

void TestServerAddress::checkedAddressIsStable_data()
{
    checksTypedAddress_data();
}

void TestServerAddress::checkedAddressIsStable()
{
    // What the dialog stored is shown again next time: checking it once more changes nothing.
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    if (!ok)
        return;
    const ServerAddressCheck once = checkServerAddress(typed);
    const ServerAddressCheck twice = checkServerAddress(once.address);
    QVERIFY(twice.ok);
    QCOMPARE(twice.address, once.address);
}

void TestServerAddress::hostAsTheClientSeesIt_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("host");
    QTest::newRow("with port and path") << "http://127.0.0.1:18080/dav/"
                                        << "127.0.0.1";
    QTest::newRow("no port") << "https://nas.example/dav"
                             << "nas.example";
    QTest::newRow("no path") << "https://nas.example:8443"
                             << "nas.example";
    QTest::newRow("case kept") << "https://NAS.example/"
                               << "NAS.example";
    QTest::newRow("user part left out") << "https://bob@nas.example/"
                                        << "nas.example";
    QTest::newRow("IPv6 keeps its brackets") << "https://[::1]:8443/"
                                             << "[::1]";
    QTest::newRow("no scheme, no host") << "nas.example/dav"
                                        << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestServerAddress::hostAsTheClientSeesIt()
{
    QFETCH(QString, address);
    QFETCH(QString, host);
    QCOMPARE(serverHost(address), host);
}

void TestServerAddress::httpsEndpoint_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("default port") << "https://nas.example/dav/" << true << "nas.example" << 443;
    QTest::newRow("own port") << "https://127.0.0.1:18443/dav/" << true << "127.0.0.1" << 18443;
    QTest::newRow("IPv6 without brackets") << "https://[::1]:8443/" << true << "::1" << 8443;
    QTest::newRow("http has none") << "http://nas.example/" << false << "" << 0;
    QTest::newRow("unusable address") << "https://h:x/" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TestServerAddress::httpsEndpoint()
{
    QFETCH(QString, address);
    QFETCH(bool, found);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<ServerEndpoint> endpoint = qf::httpsEndpoint(address);
    QCOMPARE(endpoint.has_value(), found);
    if (endpoint) {
        QCOMPARE(endpoint->host, host);
        QCOMPARE(int(endpoint->port), port);
    }
}

QTEST_APPLESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
