// Reading a listing from the server's own answer, as the client relays it on its error
// output after `set debug httpbody`. The fixtures in tests/data/answers are what the
// client wrote against Apache 2.4: a folder whose name holds punctuation (the client's own
// `ls` shows one of its six entries) and a folder with names the columns cannot carry.

#include "listinganswer.h"
#include "rawtext.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace qf;

namespace {

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/answers/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixtures were listed on 15 Dec 2026 at 19:31 UTC.
const QDateTime kListedAt(QDate(2026, 12, 15), QTime(19, 45), QTimeZone::utc());

QByteArray relayed(const QByteArray &body)
{
    return "Body block (5 bytes):\n[<x/>\n]\nRead block (" + QByteArray::number(body.size()) +
           " bytes):\n[" + body + "]\n";
}

QByteArray response(const QByteArray &href, const QByteArray &props)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
}

QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n" +
           response("/dav/x/", "<D:resourcetype><D:collection/></D:resourcetype>") + responses +
           "</D:multistatus>\n";
}

QByteArray file(const QByteArray &href)
{
    return response(href, "<D:getcontentlength>3</D:getcontentlength><D:resourcetype/>");
}

struct Shown
{
    QString name;
    bool usable;
};

QList<Shown> shown(const ListingAnswer &answer)
{
    QList<Shown> list;
    for (const RemoteEntry &entry : answer.entries())
        list.append({entry.name, entry.isUsable()});
    return list;
}

QStringList names(const QList<RemoteEntry> &entries)
{
    QStringList list;
    for (const RemoteEntry &entry : entries)
        list << entry.name;
    return list;
}

} // namespace

Q_DECLARE_METATYPE(QList<QByteArray>)

class TestListingAnswer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsEveryEntryTheClientLeftOut();
    void readsNamesTheColumnsCannotCarry();
    void piecesMayEndAnywhere();
    void keepsOnlyChildrenAndMarksNamesNoLineCanAddress_data();
    void keepsOnlyChildrenAndMarksNamesNoLineCanAddress();
    void takesPropertiesOfSuccessfulPropstatsOnly();
    void anAnswerThatCannotBeUsedSaysWhy_data();
    void anAnswerThatCannotBeUsedSaysWhy();
    void splitsHrefsIntoRawSegments_data();
    void splitsHrefsIntoRawSegments();
    void formatsDatesAsTheClientDoes_data();
    void formatsDatesAsTheClientDoes();
    void countsTheNameLengthTheClientDrops_data();
    void countsTheNameLengthTheClientDrops();
    void columnsStandInAndSayWhatTheyMayLack_data();
    void columnsStandInAndSayWhatTheyMayLack();
};

void TestListingAnswer::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    QVERIFY(!fixture("apache-punctuation.stderr").isEmpty());
}

void TestListingAnswer::readsEveryEntryTheClientLeftOut()
{
    ListingAnswer answer("/dav/Tom & Jerry's (2023)/", kListedAt);
    answer.feed(fixture("apache-punctuation.stderr"));
    QVERIFY(answer.relayed());
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    const QList<RemoteEntry> entries = answer.entries();
    // The client's order: folders first, then files by href.
    QCOMPARE(names(entries),
             QStringList({"/sub", "1.jpg", "IMG1.jpg", "IMG12.jpg", "a.md", "ab.md"}));
    QCOMPARE(entries.at(3).size, 10u);
    QCOMPARE(entries.at(3).date, QStringLiteral("Dec 15 19:31"));
    QCOMPARE(entries.at(0).size, 0u);
    for (const RemoteEntry &entry : entries) {
        QVERIFY(entry.isUsable());
        QVERIFY(!entry.executable);
    }
}

void TestListingAnswer::readsNamesTheColumnsCannotCarry()
{
    ListingAnswer answer("/dav/", kListedAt);
    answer.feed(fixture("apache-odd-names.stderr"));
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    QCOMPARE(names(answer.entries()),
             QStringList({"/Tom & Jerry's (2023)", "/plain", "a.txt ", "b\ndav: x", "c.txt"}));
    for (const RemoteEntry &entry : answer.entries())
        QVERIFY2(entry.isUsable(), qPrintable(entry.name));
}

// The client writes its error output as it reads the answer; the pieces reach us cut
// anywhere, inside a frame's header, its bytes or its closing bracket.
void TestListingAnswer::piecesMayEndAnywhere()
{
    const QByteArray output = fixture("apache-punctuation.stderr");
    ListingAnswer whole("/dav/Tom & Jerry's (2023)/", kListedAt);
    whole.feed(output);
    for (qsizetype size : {1, 2, 7, 23, 500, 4000}) {
        ListingAnswer pieces("/dav/Tom & Jerry's (2023)/", kListedAt);
        for (qsizetype at = 0; at < output.size(); at += size)
            pieces.feed(QByteArrayView(output).sliced(at, std::min(size, output.size() - at)));
        QVERIFY2(pieces.usable(), qPrintable(QString::number(size)));
        QCOMPARE(pieces.entries(), whole.entries());
    }
    RelayedBodies bodies;
    QCOMPARE(bodies.feed("Body block (3 bytes):\n[abc]\nsome other line\n"), QByteArray());
    QVERIFY(!bodies.relayed());
    QCOMPARE(bodies.feed("Read block (4 bytes):\n[a]\nb]\nRead block (0 bytes):\n[]\n"),
             QByteArray("a]\nb"));
    QVERIFY(bodies.relayed());
}

void TestListingAnswer::keepsOnlyChildrenAndMarksNamesNoLineCanAddress_data()
{
    QTest::addColumn<QByteArray>("responses");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    QTest::newRow("escape upwards")
        << file("/dav/x/..%2F..%2Fvictim.txt") << "../../victim.txt" << false;
    QTest::newRow("slash inside") << file("/dav/x/a%2Fb") << "a/b" << false;
    QTest::newRow("dot dot") << file("/dav/x/%2E%2E") << ".." << false;
    QTest::newRow("dot") << file("/dav/x/%2e") << "." << false;
    QTest::newRow("zero byte") << file("/dav/x/a%00b") << QStringLiteral("a") + QChar(0) + "b"
                               << false;
    QTest::newRow("absolute url") << file("http://127.0.0.1:8080/dav/x/u.txt") << "u.txt" << true;
    QTest::newRow("relative href") << file("v.txt") << "v.txt" << true;
    QTest::newRow("trailing blank") << file("/dav/x/a.txt%20") << "a.txt " << true;
    QTest::newRow("entities and raw punctuation")
        << file("/dav/x/Tom%20&amp;%20Jerry's%20(1).md") << "Tom & Jerry's (1).md" << true;
    // Not children of the folder: another folder, a grandchild, an empty segment.
    QTest::newRow("another folder") << file("/dav/y/z.txt") << QString() << false;
    QTest::newRow("grandchild") << file("/dav/x/sub/deeper.txt") << QString() << false;
    QTest::newRow("double slash") << file("/dav/x//evil") << QString() << false;
    QTest::newRow("escape by segments") << file("/dav/x/../../etc") << QString() << false;
}

void TestListingAnswer::keepsOnlyChildrenAndMarksNamesNoLineCanAddress()
{
    QFETCH(QByteArray, responses);
    QFETCH(QString, name);
    QFETCH(bool, usable);
    ListingAnswer answer("/dav/x/", kListedAt);
    answer.feed(relayed(multistatus(file("/dav/x/good.txt") + responses)));
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    QList<Shown> expected{{"good.txt", true}};
    if (!name.isEmpty())
        expected.append({name, usable});
    const QList<Shown> got = shown(answer);
    QCOMPARE(got.size(), expected.size());
    for (const Shown &entry : expected) {
        const auto found = std::find_if(got.begin(), got.end(),
                                        [&](const Shown &s) { return s.name == entry.name; });
        QVERIFY2(found != got.end(), qPrintable(entry.name));
        QCOMPARE(found->usable, entry.usable);
    }
}

void TestListingAnswer::takesPropertiesOfSuccessfulPropstatsOnly()
{
    const QByteArray folder =
        "<D:response><D:href>/dav/x/sub/</D:href>"
        "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "<D:propstat><D:prop><D:getcontentlength>99</D:getcontentlength></D:prop>"
        "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>\n";
    const QByteArray executable =
        "<D:response xmlns:A=\"http://apache.org/dav/props/\"><D:href>/dav/x/run.sh</D:href>"
        "<D:propstat><D:prop><D:getcontentlength>12345678901</D:getcontentlength>"
        "<D:getlastmodified>Thu, 05 Mar 2020 10:00:00 GMT</D:getlastmodified>"
        "<A:executable>T</A:executable></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    const QByteArray gone = "<D:response><D:href>/dav/x/gone.txt</D:href>"
                            "<D:status>HTTP/1.1 404 Not Found</D:status></D:response>\n";
    ListingAnswer answer("/dav/x/", kListedAt);
    answer.feed(relayed(multistatus(folder + executable + gone)));
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    const QList<RemoteEntry> entries = answer.entries();
    QCOMPARE(names(entries), QStringList({"/sub", "run.sh"}));
    QCOMPARE(entries.at(0).size, 0u);
    QCOMPARE(entries.at(1).size, 12345678901u);
    QCOMPARE(entries.at(1).date, QStringLiteral("Mar  5  2020"));
    QVERIFY(entries.at(1).executable);
    QCOMPARE(entries.at(0).date, QStringLiteral("(unknown)"));
}

void TestListingAnswer::anAnswerThatCannotBeUsedSaysWhy_data()
{
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<bool>("relayed");
    const QByteArray whole = relayed(multistatus(file("/dav/x/a.txt")));
    QTest::newRow("no answer relayed") << QByteArray("some warning\n") << false;
    QTest::newRow("cut short") << whole.left(whole.size() - 30) << true;
    QTest::newRow("not well formed")
        << relayed("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response></D:x>")
        << true;
    QTest::newRow("an error page")
        << relayed("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head>"
                   "<title>404 Not Found</title></head></html>")
        << true;
    QTest::newRow("another folder's answer")
        << relayed("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + file("/dav/y/") +
                   file("/dav/y/a.txt") + "</D:multistatus>")
        << true;
    QTest::newRow("not the DAV namespace")
        << relayed("<?xml version=\"1.0\"?><multistatus><response><href>/dav/x/</href>"
                   "</response></multistatus>")
        << true;
}

void TestListingAnswer::anAnswerThatCannotBeUsedSaysWhy()
{
    QFETCH(QByteArray, errorOutput);
    QFETCH(bool, relayed);
    ListingAnswer answer("/dav/x/", kListedAt);
    answer.feed(errorOutput);
    QCOMPARE(answer.relayed(), relayed);
    QVERIFY(!answer.usable());
    QVERIFY(!answer.problem().isEmpty());
}

void TestListingAnswer::splitsHrefsIntoRawSegments_data()
{
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::newRow("folder") << QByteArray("/dav/a%20b/") << QList<QByteArray>{"dav", "a b"};
    QTest::newRow("encoded slash stays inside")
        << QByteArray("/dav/a%2Fb") << QList<QByteArray>{"dav", "a/b"};
    QTest::newRow("url") << QByteArray("https://nas.local:8443/dav/%c3%bc")
                         << QList<QByteArray>{"dav", "\xc3\xbc"};
    QTest::newRow("bytes that are not UTF-8")
        << QByteArray("/dav/%ff%fe") << QList<QByteArray>{"dav", "\xff\xfe"};
    QTest::newRow("root") << QByteArray("/") << QList<QByteArray>{};
}

void TestListingAnswer::splitsHrefsIntoRawSegments()
{
    QFETCH(QByteArray, href);
    QFETCH(QList<QByteArray>, segments);
    QCOMPARE(hrefSegments(href), segments);
}

void TestListingAnswer::formatsDatesAsTheClientDoes_data()
{
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("shown");
    const QDateTime now = kListedAt;
    QTest::newRow("today") << now.addSecs(-3600) << "Dec 15 18:45";
    QTest::newRow("single-digit day")
        << QDateTime(QDate(2026, 12, 5), QTime(8, 3), QTimeZone::utc()) << "Dec  5 08:03";
    QTest::newRow("179 days ago") << now.addDays(-179) << "Jun 19 19:45";
    QTest::newRow("181 days ago") << now.addDays(-181) << "Jun 17  2026";
    QTest::newRow("half an hour ahead") << now.addSecs(1800) << "Dec 15 20:15";
    QTest::newRow("two hours ahead") << now.addSecs(7200) << "Dec 15  2026";
    QTest::newRow("none") << QDateTime() << "(unknown)";
}

void TestListingAnswer::formatsDatesAsTheClientDoes()
{
    QFETCH(QDateTime, modified);
    QFETCH(QString, shown);
    QCOMPARE(listingDate(modified, kListedAt), shown);
}

void TestListingAnswer::countsTheNameLengthTheClientDrops_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("length");
    QTest::newRow("plain") << QByteArray("/dav/Photos 2023/") << 0;
    QTest::newRow("parentheses") << QByteArray("/dav/Photos (2023)/") << 4;
    QTest::newRow("four kinds") << QByteArray("/dav/Tom & Jerry's (2023)/") << 8;
    QTest::newRow("along the path") << QByteArray("/dav/a(b)/x,v2=@home/") << 10;
}

void TestListingAnswer::countsTheNameLengthTheClientDrops()
{
    QFETCH(QByteArray, path);
    QFETCH(int, length);
    QCOMPARE(droppedNameLength(path), length);
}

void TestListingAnswer::columnsStandInAndSayWhatTheyMayLack_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("doubt");
    const QByteArray none = "";
    const QByteArray cut = relayed(multistatus(file("/dav/x/a.txt"))).left(120);
    const QByteArray deep = "/dav/" + QByteArray(1400, 'd') + "/";
    QTest::newRow("answer read") << QByteArray("/dav/x/")
                                 << relayed(multistatus(file("/dav/x/a.txt") + file("/dav/x/b")))
                                 << QStringList{"a.txt", "b"} << QString();
    QTest::newRow("no answer, plain folder")
        << QByteArray("/dav/x/") << none << QStringList{"col.txt"} << QString();
    QTest::newRow("no answer, punctuation")
        << QByteArray("/dav/Photos (2023)/") << none << QStringList{"col.txt"}
        << "the client did not pass on the server's answer, and the client's own listing leaves "
           "out entries whose names have up to 4 characters in this folder";
    QTest::newRow("no answer, deep folder")
        << deep << none << QStringList{"col.txt"}
        << "the client did not pass on the server's answer, and the client's own listing leaves "
           "out entries whose paths are 2 KB or longer";
    QTest::newRow("answer cut short")
        << QByteArray("/dav/x/") << cut << QStringList{"col.txt"}
        << "the server's answer could not be read (the answer ended before its end)";
}

// Where the answer is not there or cannot be read, the client's columns are all there is;
// the listing then says what they may lack.
void TestListingAnswer::columnsStandInAndSayWhatTheyMayLack()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QStringList, names);
    QFETCH(QString, doubt);
    ListingAnswer answer(path, kListedAt);
    answer.feed(errorOutput);
    const QByteArray output = "Listing collection `" + path + "': succeeded.\n        " +
                              QByteArray("col.txt").leftJustified(29) + ' ' +
                              QByteArray("1").rightJustified(10) + "  Dec 15 19:31\n";
    QVERIFY(readListingOutput(output, path).listed);
    const ListingReport report = readListing(output, answer, path);
    QVERIFY(report.listed);
    QCOMPARE(::names(report.entries), names);
    QCOMPARE(report.doubt, doubt);

    // A folder the client did not list stays unlisted, whatever the answer says.
    const ListingReport failed = readListing(
        "Listing collection `" + path + "': failed:\n404 Not Found\n", answer, path);
    QVERIFY(!failed.listed);
    QVERIFY(failed.entries.isEmpty());
}

QTEST_GUILESS_MAIN(TestListingAnswer)
#include "tst_listinganswer.moc"
