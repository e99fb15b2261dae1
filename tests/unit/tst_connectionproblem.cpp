// What the client's own words say about a folder it could not list: the lines are the
// client's as it prints them for each failure.

#include "connectionproblem.h"

#include <QTest>

using namespace qf;

// Lets the enum be stored in a column of the test table and fetched from it again.
Q_DECLARE_METATYPE(ConnectionProblem)

class TestConnectionProblem : public QObject
{
    Q_OBJECT
private slots:
    void readsTheClientsWords_data();
    void readsTheClientsWords();
    void everyProblemIsExplained();
    void namesWhatIsWrongWithTheAddress_data();
    void namesWhatIsWrongWithTheAddress();
};

void TestConnectionProblem::readsTheClientsWords_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<ConnectionProblem>("problem");
    // The line about the `ls' command appears in later rows too, next to a line that names a
    // cause. It stands for a missing address when no such line is there.
    QTest::newRow("no server address")
        << QStringList{"The `ls' command can only be used when connected to the server.",
                       "Try running `open' first (see `help open' for more details)."}
        << ConnectionProblem::NoServer;
    // Here the refusal is spelled out in the last line. The next row has just the login question
    // and the end of the client, and must lead to the same problem.
    QTest::newRow("login refused at the start")
        << QStringList{"Authentication required for Test Realm on server `127.0.0.1':",
                       "Username: ", "Could not open collection:",
                       "Could not authenticate to server: rejected Basic challenge"}
        << ConnectionProblem::LoginRefused;
    QTest::newRow("login refused in a listing")
        << QStringList{"Listing collection `/auth/': Authentication required for Test Realm on "
                       "server `127.0.0.1':",
                       "Username: Terminated by signal 15."}
        << ConnectionProblem::LoginRefused;
    // The last line alone would mean that no server is set up, as in the first row. The failed
    // connection named before it has to win.
    QTest::newRow("server down")
        << QStringList{"Could not connect to `127.0.0.1' on port 18999:",
                       "Could not connect to server: Connection refused",
                       "The `ls' command can only be used when connected to the server."}
        << ConnectionProblem::Unreachable;
    // In the middle of a session the client writes "could not connect" in lower case and behind
    // the name of the listing, so the words must be found inside a line as well.
    QTest::newRow("server died mid-session")
        << QStringList{"Listing collection `/dav/docs/': could not connect to server."}
        << ConnectionProblem::Unreachable;
    QTest::newRow("unknown host")
        << QStringList{"Could not resolve hostname `no-such-host.invalid': Temporary failure "
                       "in name resolution"}
        << ConnectionProblem::HostUnknown;
    QTest::newRow("certificate refused")
        << QStringList{"WARNING: Untrusted server certificate presented for `127.0.0.1':",
                       "Could not open collection:",
                       "Server certificate verification failed: issuer is not trusted"}
        << ConnectionProblem::CertificateRefused;
    QTest::newRow("no WebDAV at the address")
        << QStringList{"Could not access / (not WebDAV-enabled?):", "405 Method Not Allowed"}
        << ConnectionProblem::NotWebDav;
    // The two lines after the first are those of the "no server address" row, so the parse failure
    // must take precedence over them.
    QTest::newRow("an address the client cannot parse")
        << QStringList{"Could not parse URL `http://127.0.0.1:1/dav/my folder#1/'",
                       "The `ls' command can only be used when connected to the server.",
                       "Try running `open' first (see `help open' for more details)."}
        << ConnectionProblem::AddressUnreadable;
    // The listing failed, but the server answered. A 404 concerns the folder, so the connection is
    // not blamed.
    QTest::newRow("a folder that is not there is no connection problem")
        << QStringList{"Listing collection `/dav/nonexistent/': failed:", "404 Not Found"}
        << ConnectionProblem::None;
    QTest::newRow("nothing said") << QStringList{} << ConnectionProblem::None;
}

void TestConnectionProblem::readsTheClientsWords()
{
    QFETCH(QStringList, lines);
    QFETCH(ConnectionProblem, problem);
    QCOMPARE(connectionProblemOf(lines), problem);
}

void TestConnectionProblem::everyProblemIsExplained()
{
    // Without a problem the text is empty even though a host is given, so a caller can test the
    // text itself.
    QVERIFY(connectionProblemText(ConnectionProblem::None, "nas.local").isEmpty());
    // The values are listed by hand. A new value of the enum has to be added here, or its text
    // goes unchecked by this loop.
    for (ConnectionProblem problem :
         {ConnectionProblem::NoServer, ConnectionProblem::LoginRefused,
          ConnectionProblem::HostUnknown, ConnectionProblem::Unreachable,
          ConnectionProblem::CertificateRefused, ConnectionProblem::NotWebDav,
          ConnectionProblem::AddressUnreadable}) {
        const QString text = connectionProblemText(problem, QStringLiteral("nas.local"));
        QVERIFY(!text.isEmpty());
        // A "%1" left in the text would mean that the host was not filled in.
        QVERIFY2(!text.contains(QLatin1String("%1")), qPrintable(text));
        // These two problems are exempt from naming the host; the texts of the other five must
        // contain it.
        if (problem != ConnectionProblem::NoServer &&
            problem != ConnectionProblem::AddressUnreadable)
            QVERIFY2(text.contains(QLatin1String("nas.local")), qPrintable(text));
    }
}

// The address as ~/.netrc gave it to the client, which refused to parse it: the text says
// what is wrong with it, in the words the connection settings use.
void TestConnectionProblem::namesWhatIsWrongWithTheAddress_data()
{
    // The second column holds a part that the text must contain, not the whole text.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("named");
    // This address has a raw blank as well as a "#". The "#" must be named, so it is not enough to
    // ask for "%20" in place of the blank.
    QTest::newRow("blanks and a \"#\"") << "http://127.0.0.1:1/dav/my folder#1/"
                                        << "cannot hold \"?\" or \"#\"";
    QTest::newRow("raw blanks only") << "http://127.0.0.1:1/dav/my folder/"
                                     << "%20";
    QTest::newRow("raw UTF-8 only") << "http://127.0.0.1:1/dav/ünï/"
                                    << "%20";
    // The path also holds a blank, yet the text has to point to the login, which belongs in fields
    // of its own.
    QTest::newRow("a login in it") << "http://alice@127.0.0.1:1/dav/a b/"
                                   << "own fields";
    // The line feed must appear as the replacement character: "a", the character, then "b". Kept
    // as it is, it would break the text in two, which the last check of the test rules out.
    QTest::newRow("a line break in it") << "http://127.0.0.1:1/dav/a\nb #/"
                                        << QString("a") + QChar(QChar::ReplacementCharacter) + "b";
}

void TestConnectionProblem::namesWhatIsWrongWithTheAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, named);
    // The address is an optional third argument; the test above calls the same function without
    // it.
    const QString text =
        connectionProblemText(ConnectionProblem::AddressUnreadable, "127.0.0.1", address);
    // An address was given, if a bad one, so the text must not claim that there is none.
    QVERIFY2(!text.contains(QLatin1String("No server is set up")), qPrintable(text));
    QVERIFY2(text.contains(named), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1Char('\n')), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestConnectionProblem)
#include "tst_connectionproblem.moc"
