// What the client's `propget` of one name says about the target of a copy: the output of
// cadaver 0.24 against Apache, nginx (dav-ext) and lighttpd, as each printed it.

#include "targetcheck.h"

#include <QTest>
#include <QTimeZone>

using namespace qf;

Q_DECLARE_METATYPE(qf::TargetCheck::Found)

class TestTargetCheck : public QObject
{
    Q_OBJECT
private slots:
    void readsAnswers_data();
    void readsAnswers();
    void namesListingsMayLeaveOut_data();
    void namesListingsMayLeaveOut();
};

void TestTargetCheck::readsAnswers_data()
{
    using Found = TargetCheck::Found;
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<Found>("found");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QDateTime>("modified"); // a file's date, as a listing would give it
    const QDateTime at(QDate(2026, 12, 18), QTime(5, 36, 46), QTimeZone::utc());
    const QString nginxFile = "Fetching properties for `./dotcheck/.dotfile':\n"
                              "DAV: displayname = .dotfile\n"
                              "DAV: getcontentlength = 2\n"
                              "DAV: getlastmodified = Fri, 18 Dec 2026 05:36:46 GMT\n"
                              "DAV: resourcetype = \n"
                              "DAV: lockdiscovery = \n"
                              "DAV: supportedlock = \n\n";
    QTest::newRow("nginx, a file")
        << nginxFile << "./dotcheck/.dotfile" << Found::File << QString() << at;
    QTest::newRow("nginx, a folder")
        << "Fetching properties for `./dotcheck/.hidden':\n"
           "DAV: displayname = .hidden\n"
           "DAV: getlastmodified = Fri, 18 Dec 2026 05:36:46 GMT\n"
           "DAV: resourcetype = <DAV:collection></DAV:collection>\n"
           "DAV: lockdiscovery = \n"
           "DAV: supportedlock = \n\n"
        << "./dotcheck/.hidden" << Found::Folder << QString() << QDateTime();
    QTest::newRow("apache, a file")
        << "Fetching properties for `./pct/a%b.txt':\n"
           "DAV: resourcetype = \n"
           "DAV: creationdate = 2026-12-18T05:37:07Z\n"
           "DAV: getcontentlength = 2\n"
           "http://apache.org/dav/props/ executable = F\n"
           "DAV: supportedlock = \n<DAV:lockentry>\n"
           "<DAV:lockscope><DAV:exclusive></DAV:exclusive></DAV:lockscope>\n"
           "</DAV:lockentry>\n\n"
           "DAV: lockdiscovery = \n"
           "DAV: getcontenttype = text/plain\n"
        << "./pct/a%b.txt" << Found::File << QString() << QDateTime();
    QTest::newRow("apache, a folder named without its slash")
        << "Fetching properties for `./dotcheck/.hidden': redirect to "
           "http://127.0.0.1:18932/dav/dotcheck/.hidden/\n"
        << "./dotcheck/.hidden" << Found::Folder << QString() << QDateTime();
    QTest::newRow("lighttpd, a folder")
        << "Fetching properties for `./dotcheck/.hidden':\n"
           "DAV: getcontentlength = 4096\n"
           "DAV: getcontenttype = httpd/unix-directory\n"
           "DAV: getetag = \"485049950\"\n"
           "DAV: resourcetype = <DAV:collection></DAV:collection>\n"
        << "./dotcheck/.hidden" << Found::Folder << QString() << QDateTime();
    QTest::newRow("not there") << "Fetching properties for `./dotcheck/nothere': failed:\n"
                                  "404 Not Found\n"
                               << "./dotcheck/nothere" << Found::Nothing << QString()
                               << QDateTime();
    QTest::newRow("carriage returns") << "Fetching properties for `./a/.b': failed:\r\n"
                                         "404 Not Found\r\n"
                                      << "./a/.b" << Found::Nothing << QString() << QDateTime();
    QTest::newRow("refused") << "Fetching properties for `./a/.b': failed:\n403 Forbidden\n"
                             << "./a/.b" << Found::Unknown << "403 Forbidden" << QDateTime();
    QTest::newRow("the server went away")
        << "Fetching properties for `./a/.b': could not connect to server.\n"
        << "./a/.b" << Found::Unknown << "could not connect to server." << QDateTime();
    QTest::newRow("a redirect elsewhere")
        << "Fetching properties for `./a/.b': redirect to http://elsewhere/x\n"
        << "./a/.b" << Found::Unknown << "redirect to http://elsewhere/x" << QDateTime();
    // A property's text never stands for the answer about another name.
    QTest::newRow("another name's answer")
        << nginxFile << "./dotcheck/.other" << Found::Unknown
        << "Fetching properties for `./dotcheck/.dotfile':" << QDateTime();
    QTest::newRow("nothing printed") << ""
                                     << "./a/.b" << Found::Unknown << QString() << QDateTime();
}

void TestTargetCheck::readsAnswers()
{
    QFETCH(QString, output);
    QFETCH(QString, argument);
    QFETCH(TargetCheck::Found, found);
    QFETCH(QString, reason);
    QFETCH(QDateTime, modified);
    const TargetCheck check = readTargetCheck(output, argument);
    QCOMPARE(check.found, found);
    QCOMPARE(check.reason, reason);
    QCOMPARE(check.modified, modified);
}

void TestTargetCheck::namesListingsMayLeaveOut_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("mayBeLeftOut");
    QTest::newRow("dot first") << ".dotfile" << true;
    QTest::newRow("dot folder") << ".hidden" << true;
    QTest::newRow("percent") << "50%.txt" << true;
    QTest::newRow("escape-like") << "%41" << true;
    QTest::newRow("plain") << "visible.txt" << false;
    QTest::newRow("dot inside") << "a.b.c" << false;
}

void TestTargetCheck::namesListingsMayLeaveOut()
{
    QFETCH(QString, name);
    QFETCH(bool, mayBeLeftOut);
    QCOMPARE(mayBeLeftOutOfListings(name), mayBeLeftOut);
}

QTEST_APPLESS_MAIN(TestTargetCheck)
#include "tst_targetcheck.moc"
