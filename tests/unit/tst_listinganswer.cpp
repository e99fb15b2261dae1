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

// An unreadable or absent file comes back as an empty array, not as a failure, so a caller has to
// check the result. initTestCase does that for the punctuation fixture.
QByteArray fixture(const char *name)
{
    // QUILLFOLD_SOURCE_DIR has to be a string literal, since the compiler joins it to the folder
    // name after it. The path is fixed at build time and does not depend on the directory the test
    // runs in.
    QFile file(QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/answers/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The server the fixtures come from, as the window's address names it.
const QString kServer = QStringLiteral("http://127.0.0.1:8080/dav/");
// The fixtures were listed on 15 Dec 2026 at 19:31 UTC.
const QDateTime kListedAt(QDate(2026, 12, 15), QTime(19, 45), QTimeZone::utc());

// Wraps a body the way the client prints one: first a "Body block" of five bytes ("<x/>" and a
// line break), which the reader has to pass over, then the "Read block" with the answer. The byte
// count comes from the body as passed in, so any change to the body has to be made before this
// call.
QByteArray relayed(const QByteArray &body)
{
    return "Body block (5 bytes):\n[<x/>\n]\nRead block (" + QByteArray::number(body.size()) +
           " bytes):\n[" + body + "]\n";
}

// Builds one response with a single successful propstat. Both arguments go into the XML as they
// stand: a row that wants an ampersand in a name has to write "&amp;" itself, and one that wants
// an undeclared entity can simply write it.
QByteArray response(const QByteArray &href, const QByteArray &props)
{
    return "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
}

// Puts the folder's own response, always /dav/x/, before the given ones, as a listing names the
// folder along with its children. Tests using it therefore ask for /dav/x/, and the folder itself
// is not expected among the entries.
QByteArray multistatus(const QByteArray &responses)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n" +
           response("/dav/x/", "<D:resourcetype><D:collection/></D:resourcetype>") + responses +
           "</D:multistatus>\n";
}

// The empty resourcetype is what makes this a file; a folder carries a collection element there.
QByteArray file(const QByteArray &href)
{
    return response(href, "<D:getcontentlength>3</D:getcontentlength><D:resourcetype/>");
}

// The two things the href rows compare: the decoded name, and whether the entry may be addressed
// at all. An entry can be listed and still not be usable.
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

// Folder names carry a leading slash in RemoteEntry, so "/sub" in an expected list is a folder
// called "sub" and "sub" would be a file.
QStringList names(const QList<RemoteEntry> &entries)
{
    QStringList list;
    for (const RemoteEntry &entry : entries)
        list << entry.name;
    return list;
}

} // namespace

// The segments column of splitsHrefsIntoRawSegments_data holds this type, and QTest stores column
// values by their metatype.
Q_DECLARE_METATYPE(QList<QByteArray>)

class TestListingAnswer : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs the private slots as tests, this one before the others. A slot ending in _data is
    // not a test: it fills the rows for the slot of the same name, so the two have to be renamed
    // together.
    void initTestCase();
    void readsEveryEntryTheClientLeftOut();
    void readsNamesTheColumnsCannotCarry();
    void piecesMayEndAnywhere();
    void keepsOnlyChildrenAndMarksNamesNoLineCanAddress_data();
    void keepsOnlyChildrenAndMarksNamesNoLineCanAddress();
    void takesPropertiesOfSuccessfulPropstatsOnly();
    void anAnswerThatCannotBeUsedSaysWhy_data();
    void anAnswerThatCannotBeUsedSaysWhy();
    void anUndeclaredEntityIsNamed_data();
    void anUndeclaredEntityIsNamed();
    void aFileAndAFolderOfOneNameAreBothRefused_data();
    void aFileAndAFolderOfOneNameAreBothRefused();
    void readsTheServersDates_data();
    void readsTheServersDates();
    void splitsHrefsIntoRawSegments_data();
    void splitsHrefsIntoRawSegments();
    void formatsDatesAsTheClientDoes_data();
    void formatsDatesAsTheClientDoes();
    void countsTheNameLengthTheClientDrops_data();
    void countsTheNameLengthTheClientDrops();
    void columnsStandInAndSayWhatTheyMayLack_data();
    void columnsStandInAndSayWhatTheyMayLack();
    void emptyColumnsSayEverythingMayBeMissing_data();
    void emptyColumnsSayEverythingMayBeMissing();
};

void TestListingAnswer::initTestCase()
{
    // The expected texts, such as "Dec 15 18:45", are hours in UTC. With TZ set, a conversion to
    // local time gives the same hours on every machine; tzset makes the C library take up the new
    // value.
    qputenv("TZ", "UTC");
    tzset();
    // A failure here stops the whole run at once, instead of letting an empty fixture show up
    // later as an answer that was never relayed.
    QVERIFY(!fixture("apache-punctuation.stderr").isEmpty());
}

void TestListingAnswer::readsEveryEntryTheClientLeftOut()
{
    // The folder is given as its plain path, with blanks and punctuation unencoded, while the
    // hrefs in an answer may be percent-encoded. Both have to be brought to the same form before
    // children can be recognised.
    ListingAnswer answer("/dav/Tom & Jerry's (2023)/", kServer, kListedAt);
    answer.feed(fixture("apache-punctuation.stderr"));
    // relayed() and usable() are separate questions: the first is whether the client passed on an
    // answer, the second whether that answer could be read as this folder's listing.
    QVERIFY(answer.relayed());
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    // The order is by byte, not by a locale's rules: "IMG1.jpg" comes before "IMG12.jpg" because
    // '.' (0x2E) is less than '2' (0x32), and capitals come before small letters.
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

// These names break a listing in columns: the blank ending "a.txt " looks like padding, and the
// line break in "b\ndav: x" starts a new line that resembles the client's prompt. Read from the
// XML they are ordinary names and have to stay usable.
void TestListingAnswer::readsNamesTheColumnsCannotCarry()
{
    ListingAnswer answer("/dav/", kServer, kListedAt);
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
    ListingAnswer whole("/dav/Tom & Jerry's (2023)/", kServer, kListedAt);
    whole.feed(output);
    // Size 1 cuts at every position there is; the larger sizes leave several frame parts in one
    // piece and cut at varying places. The last piece is usually shorter, hence the std::min:
    // sliced() must not reach past the end of the output.
    for (qsizetype size : {1, 2, 7, 23, 500, 4000}) {
        ListingAnswer pieces("/dav/Tom & Jerry's (2023)/", kServer, kListedAt);
        for (qsizetype at = 0; at < output.size(); at += size)
            pieces.feed(QByteArrayView(output).sliced(at, std::min(size, output.size() - at)));
        QVERIFY2(pieces.usable(), qPrintable(QString::number(size)));
        // Compares whole entries with those from the undivided output, so sizes and dates have to
        // survive the cuts as well as names.
        QCOMPARE(pieces.entries(), whole.entries());
    }
    // Tests the frame reader alone. What the client sent ("Body block") and lines outside a frame
    // yield nothing and do not count as relayed.
    RelayedBodies bodies;
    QCOMPARE(bodies.feed("Body block (3 bytes):\n[abc]\nsome other line\n"), QByteArray());
    QVERIFY(!bodies.relayed());
    // The count in the header ends the block, not the first closing bracket: "a]\nb" is four
    // bytes, and its bracket and line break belong to the content. A block of zero bytes adds
    // nothing.
    QCOMPARE(bodies.feed("Read block (4 bytes):\n[a]\nb]\nRead block (0 bytes):\n[]\n"),
             QByteArray("a]\nb"));
    QVERIFY(bodies.relayed());
}

// Each row has one of three outcomes. An empty name means the response is dropped; a name with
// false means it is listed but marked as not usable; a name with true means it is an ordinary
// entry.
void TestListingAnswer::keepsOnlyChildrenAndMarksNamesNoLineCanAddress_data()
{
    QTest::addColumn<QByteArray>("responses");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("usable");
    // The path is split at its slashes before "%2F" is decoded. "..%2F..%2Fvictim.txt" is
    // therefore one segment directly below /dav/x/, which makes it a child, but its decoded name
    // would lead elsewhere if it were put into a path.
    QTest::newRow("escape upwards")
        << file("/dav/x/..%2F..%2Fvictim.txt") << "../../victim.txt" << false;
    QTest::newRow("slash inside") << file("/dav/x/a%2Fb") << "a/b" << false;
    QTest::newRow("dot dot") << file("/dav/x/%2E%2E") << ".." << false;
    QTest::newRow("dot") << file("/dav/x/%2e") << "." << false;
    // The name is put together with QChar(0) because a plain C string literal would end at the
    // zero byte.
    QTest::newRow("zero byte") << file("/dav/x/a%00b") << QStringLiteral("a") + QChar(0) + "b"
                               << false;
    // Scheme, host and port all equal those of kServer, so only the path decides.
    QTest::newRow("absolute url") << file("http://127.0.0.1:8080/dav/x/u.txt") << "u.txt" << true;
    // An href without a leading slash is taken relative to the listed folder, here as
    // /dav/x/v.txt.
    QTest::newRow("relative href") << file("v.txt") << "v.txt" << true;
    QTest::newRow("trailing blank") << file("/dav/x/a.txt%20") << "a.txt " << true;
    QTest::newRow("entities and raw punctuation")
        << file("/dav/x/Tom%20&amp;%20Jerry's%20(1).md") << "Tom & Jerry's (1).md" << true;
    // Not children of the folder: another folder, a grandchild, an empty segment.
    QTest::newRow("another folder") << file("/dav/y/z.txt") << QString() << false;
    // Two segments below the folder, not one. Depth is counted in segments, so the shared
    // beginning /dav/x/ is not enough.
    QTest::newRow("grandchild") << file("/dav/x/sub/deeper.txt") << QString() << false;
    QTest::newRow("double slash") << file("/dav/x//evil") << QString() << false;
    QTest::newRow("escape by segments") << file("/dav/x/../../etc") << QString() << false;
    // Another server's resources, however their paths read, are nothing of this folder.
    QTest::newRow("another port") << file("http://127.0.0.1:1/dav/x/x") << QString() << false;
    QTest::newRow("another host") << file("http://evil.example:8080/dav/x/e") << QString() << false;
    QTest::newRow("another scheme") << file("https://127.0.0.1:8080/dav/x/s") << QString() << false;
    // An href starting with two slashes names a host and takes over only the scheme. Read as a
    // plain path it would have "evil.example" as its first segment.
    QTest::newRow("a host without a scheme")
        << file("//evil.example/dav/x/n") << QString() << false;
    // The scheme is compared without regard to case, so this is still the server of kServer.
    QTest::newRow("this server in capitals")
        << file("HTTP://127.0.0.1:8080/dav/x/w.txt") << "w.txt" << true;
}

void TestListingAnswer::keepsOnlyChildrenAndMarksNamesNoLineCanAddress()
{
    QFETCH(QByteArray, responses);
    QFETCH(QString, name);
    QFETCH(bool, usable);
    // good.txt goes along in every row: an odd neighbour must neither make the answer unusable nor
    // push out the ordinary entries.
    ListingAnswer answer("/dav/x/", kServer, kListedAt);
    answer.feed(relayed(multistatus(file("/dav/x/good.txt") + responses)));
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    QList<Shown> expected{{"good.txt", true}};
    if (!name.isEmpty())
        expected.append({name, usable});
    const QList<Shown> got = shown(answer);
    // Comparing the count first catches an entry that should have been dropped; the loop below
    // only looks for those expected.
    QCOMPARE(got.size(), expected.size());
    for (const Shown &entry : expected) {
        // Looked up by name because the position changes with the row: ".." sorts before
        // "good.txt", "v.txt" after it.
        const auto found = std::find_if(got.begin(), got.end(),
                                        [&](const Shown &s) { return s.name == entry.name; });
        QVERIFY2(found != got.end(), qPrintable(entry.name));
        QCOMPARE(found->usable, entry.usable);
    }
}

void TestListingAnswer::takesPropertiesOfSuccessfulPropstatsOnly()
{
    // The length of 99 stands in a propstat with status 404, so it is not a property the folder
    // has, and the size has to stay 0. The collection element in the 200 propstat still counts.
    const QByteArray folder =
        "<D:response><D:href>/dav/x/sub/</D:href>"
        "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
        "<D:propstat><D:prop><D:getcontentlength>99</D:getcontentlength></D:prop>"
        "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response>\n";
    // The length is larger than 4294967295, the most that 32 bits hold, so a narrower size
    // anywhere on the way would show. The entry has no resourcetype and is still read as a file,
    // and its executable mark is in Apache's namespace, not in DAV's.
    const QByteArray executable =
        "<D:response xmlns:A=\"http://apache.org/dav/props/\"><D:href>/dav/x/run.sh</D:href>"
        "<D:propstat><D:prop><D:getcontentlength>12345678901</D:getcontentlength>"
        "<D:getlastmodified>Thu, 05 Mar 2020 10:00:00 GMT</D:getlastmodified>"
        "<A:executable>T</A:executable></D:prop>"
        "<D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    // Here the status belongs to the response itself, with no propstat at all. A 404 at this level
    // means the resource is not there, and the entry is left out.
    const QByteArray gone = "<D:response><D:href>/dav/x/gone.txt</D:href>"
                            "<D:status>HTTP/1.1 404 Not Found</D:status></D:response>\n";
    ListingAnswer answer("/dav/x/", kServer, kListedAt);
    answer.feed(relayed(multistatus(folder + executable + gone)));
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    const QList<RemoteEntry> entries = answer.entries();
    QCOMPARE(names(entries), QStringList({"/sub", "run.sh"}));
    QCOMPARE(entries.at(0).size, 0u);
    QCOMPARE(entries.at(1).size, 12345678901u);
    QCOMPARE(entries.at(1).date, QStringLiteral("Mar  5  2020"));
    QVERIFY(entries.at(1).executable);
    // The folder's response carries no modification date, which gives the placeholder text and
    // leaves the entry in the list.
    QCOMPARE(entries.at(0).date, QStringLiteral("(unknown)"));
}

void TestListingAnswer::anAnswerThatCannotBeUsedSaysWhy_data()
{
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<bool>("relayed");
    const QByteArray whole = relayed(multistatus(file("/dav/x/a.txt")));
    QTest::newRow("no answer relayed") << QByteArray("some warning\n") << false;
    // The last 30 bytes take away the closing bracket, the end of the multistatus element and most
    // of the last "</D:response>". The header still announces the full count, so the block counts
    // as relayed but never completes.
    QTest::newRow("cut short") << whole.left(whole.size() - 30) << true;
    QTest::newRow("not well formed")
        << relayed("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response></D:x>")
        << true;
    QTest::newRow("an error page")
        << relayed("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head>"
                   "<title>404 Not Found</title></head></html>")
        << true;
    // Written out by hand because multistatus() would add a response for /dav/x/. Without one for
    // the folder asked for, the answer belongs to some other listing, even though it is well
    // formed.
    QTest::newRow("another folder's answer")
        << relayed("<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">" + file("/dav/y/") +
                   file("/dav/y/a.txt") + "</D:multistatus>")
        << true;
    // The element names are right but have no namespace. Matching by local name alone would accept
    // this as a listing.
    QTest::newRow("not the DAV namespace")
        << relayed("<?xml version=\"1.0\"?><multistatus><response><href>/dav/x/</href>"
                   "</response></multistatus>")
        << true;
}

void TestListingAnswer::anAnswerThatCannotBeUsedSaysWhy()
{
    QFETCH(QByteArray, errorOutput);
    QFETCH(bool, relayed);
    ListingAnswer answer("/dav/x/", kServer, kListedAt);
    answer.feed(errorOutput);
    QCOMPARE(answer.relayed(), relayed);
    QVERIFY(!answer.usable());
    // The reason has to be there for every unusable answer, including the one that was never
    // relayed, since an empty problem would leave nothing to tell the user.
    QVERIFY(!answer.problem().isEmpty());
}

// An entity the answer does not declare cannot be resolved: the name would come out short
// of it ("ab.txt" for "a&x;b.txt") and name another entry.
void TestListingAnswer::anUndeclaredEntityIsNamed_data()
{
    QTest::addColumn<QByteArray>("responses");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QByteArray>("doctype");
    const QByteArray external = "<!DOCTYPE D:multistatus SYSTEM \"multistatus.dtd\">\n";
    const QByteArray internal = "<!DOCTYPE D:multistatus [<!ENTITY ok \"fine\">]>\n";
    // With a document type the entity may be declared elsewhere: the reader passes it on.
    QTest::newRow("in a file's name, an outside declaration")
        << file("/dav/x/a&x;b.txt") << "x" << external;
    QTest::newRow("an HTML entity in a folder's name, an outside declaration")
        << response("/dav/x/caf&eacute;/", "<D:resourcetype><D:collection/></D:resourcetype>")
        << "eacute" << external;
    // The internal subset declares "ok" only. Having some declarations does not make other
    // entities known, and the harmless ok.txt in the same answer does not rescue it.
    QTest::newRow("another entity declared inside")
        << file("/dav/x/ok.txt") + file("/dav/x/&nbsp;lead") << "nbsp" << internal;
    // Without one it is an error of the document.
    QTest::newRow("in a file's name, no document type")
        << file("/dav/x/a&x;b.txt") << "x" << QByteArray();
}

void TestListingAnswer::anUndeclaredEntityIsNamed()
{
    QFETCH(QByteArray, responses);
    QFETCH(QString, named);
    QFETCH(QByteArray, doctype);
    ListingAnswer answer("/dav/x/", kServer, kListedAt);
    QByteArray body = multistatus(responses);
    // A document type has to stand after the XML declaration and before the root element, which is
    // the place found here. An empty doctype leaves the body as it was. The insertion comes before
    // relayed(), so that the byte count in the frame includes it.
    body.insert(body.indexOf("<D:multistatus"), doctype);
    answer.feed(relayed(body));
    QVERIFY(answer.relayed());
    // On failure the names are printed, so that one shortened by the lost entity can be seen.
    QVERIFY2(!answer.usable(), qPrintable(names(answer.entries()).join(" | ")));
    QVERIFY2(answer.problem().contains(named), qPrintable(answer.problem()));
}

// A file and a folder of one name are one path to the client: neither can be addressed
// apart from the other, in the answer and in the columns alike.
void TestListingAnswer::aFileAndAFolderOfOneNameAreBothRefused_data()
{
    QTest::addColumn<bool>("fromAnswer");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("answer") << true << QByteArray("same");
    QTest::newRow("answer, a name with a blank") << true << QByteArray("two words");
    QTest::newRow("columns") << false << QByteArray("same");
}

void TestListingAnswer::aFileAndAFolderOfOneNameAreBothRefused()
{
    QFETCH(bool, fromAnswer);
    QFETCH(QByteArray, name);
    QList<RemoteEntry> entries;
    if (fromAnswer) {
        // The answer carries the name encoded ("two words" becomes "two%20words"), the columns
        // carry it plain. Both have to end up as the same name in the entries.
        const QByteArray href = "/dav/x/" + name.toPercentEncoding();
        ListingAnswer answer("/dav/x/", kServer, kListedAt);
        answer.feed(relayed(
            multistatus(file("/dav/x/zz.txt") + file(href) +
                        response(href + '/', "<D:resourcetype><D:collection/></D:resourcetype>"))));
        QVERIFY2(answer.usable(), qPrintable(answer.problem()));
        entries = answer.entries();
    } else {
        // Follows the client's columns: five characters of type, three blanks, the name padded to
        // 29, a blank, the size set right in 10, then the date. Both types passed in are five
        // characters long, so the name starts at the ninth character in either case.
        const auto line = [](const char *type, const QByteArray &entry) {
            return QByteArray(type) + "   " + entry.leftJustified(29) + ' ' +
                   QByteArray("0").rightJustified(10) + "  Dec 15 19:31\n";
        };
        const QByteArray output = "Listing collection `/dav/x/': succeeded.\n" +
                                  line("Coll:", name) + line("     ", name) +
                                  line("     ", "zz.txt") + "dav:/dav/x/> \n";
        entries = readListingOutput(output, "/dav/x/").entries;
    }
    const QString text = QString::fromUtf8(name);
    // Both entries stay in the list, the folder first. They are marked, not dropped or merged, so
    // the user can still see that they exist.
    QCOMPARE(names(entries), QStringList({'/' + text, text, "zz.txt"}));
    QVERIFY(entries.at(2).isUsable());
    for (int i = 0; i < 2; ++i) {
        QVERIFY2(!entries.at(i).isUsable(), qPrintable(entries.at(i).name));
        // The reason is text for the user and has to quote the name both share, without the
        // folder's leading slash.
        QVERIFY2(entries.at(i).unusable.contains('"' + text + '"'),
                 qPrintable(entries.at(i).unusable));
    }
}

// Dates as servers write them: the HTTP form, and ISO 8601, which some servers send.
void TestListingAnswer::readsTheServersDates_data()
{
    QTest::addColumn<QByteArray>("modified");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QDateTime>("exact"); // the moment, compared when dates decide a copy
    // The moment most rows describe. The shown text stops at minutes, so the exact column is what
    // tells 04:20:50 from 04:20:00.
    const QDateTime at(QDate(2026, 12, 15), QTime(4, 20, 50), QTimeZone::utc());
    QTest::newRow("HTTP date") << QByteArray("Tue, 15 Dec 2026 04:20:50 GMT") << "Dec 15 04:20"
                               << at;
    QTest::newRow("ISO 8601 in UTC") << QByteArray("2026-12-15T04:20:50Z") << "Dec 15 04:20" << at;
    // The quarter second has to be kept: 250 ms are added to the expected moment although the text
    // shown is the same.
    QTest::newRow("ISO 8601 with fractions")
        << QByteArray("2026-12-15T04:20:50.250Z") << "Dec 15 04:20" << at.addMSecs(250);
    // 06:20:50 at two hours ahead of UTC is 04:20:50 UTC, the same moment as in the rows above.
    QTest::newRow("ISO 8601 with an offset")
        << QByteArray("2026-12-15T06:20:50+02:00") << "Dec 15 04:20" << at;
    QTest::newRow("ISO 8601, an old date")
        << QByteArray("2020-03-05T10:00:00Z") << "Mar  5  2020"
        << QDateTime(QDate(2020, 3, 5), QTime(10, 0), QTimeZone::utc());
    QTest::newRow("ISO 8601 without an offset")
        << QByteArray("2026-12-15T04:20:50") << "Dec 15 04:20" << at;
    // A date that cannot be read costs only the date: the entry stays in the list with an invalid
    // moment, and the answer stays usable.
    QTest::newRow("nothing that reads as a date")
        << QByteArray("yesterday") << "(unknown)" << QDateTime();
}

void TestListingAnswer::readsTheServersDates()
{
    QFETCH(QByteArray, modified);
    QFETCH(QString, shown);
    QFETCH(QDateTime, exact);
    ListingAnswer answer("/dav/x/", kServer, kListedAt);
    answer.feed(relayed(multistatus(
        response("/dav/x/d.txt", "<D:getlastmodified>" + modified + "</D:getlastmodified>"))));
    QVERIFY2(answer.usable(), qPrintable(answer.problem()));
    const QList<RemoteEntry> entries = answer.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).date, shown);
    // Validity is compared first, because an invalid date has no moment to compare. The
    // milliseconds since the epoch then compare the moment itself, whatever time zone the value is
    // kept in.
    QCOMPARE(entries.at(0).modified.isValid(), exact.isValid());
    if (exact.isValid())
        QCOMPARE(entries.at(0).modified.toMSecsSinceEpoch(), exact.toMSecsSinceEpoch());
}

void TestListingAnswer::splitsHrefsIntoRawSegments_data()
{
    QTest::addColumn<QByteArray>("href");
    QTest::addColumn<QList<QByteArray>>("segments");
    // The slash at the end does not produce an empty last segment, so a folder gives the same
    // segments with or without it.
    QTest::newRow("folder") << QByteArray("/dav/a%20b/") << QList<QByteArray>{"dav", "a b"};
    QTest::newRow("encoded slash stays inside")
        << QByteArray("/dav/a%2Fb") << QList<QByteArray>{"dav", "a/b"};
    // Scheme, host and port are cut off before splitting. The hex digits may be small letters, and
    // "%c3%bc" gives the two bytes of one UTF-8 character.
    QTest::newRow("url") << QByteArray("https://nas.local:8443/dav/%c3%bc")
                         << QList<QByteArray>{"dav", "\xc3\xbc"};
    // Segments are bytes, not text: turned into a QString, these two would become replacement
    // characters, and different names could then look equal.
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

// Dates from about half a year back to about an hour ahead show the time, all others the year. The
// rows lie on both sides of each limit: 179 and 181 days back, 30 minutes and two hours ahead. The
// year has an extra blank before it, so both forms are 12 characters wide.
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

// The length grows by two for each of the punctuation characters in these paths, counted over the
// whole path and not just its last folder; blanks and slashes add nothing. "Tom & Jerry's (2023)"
// has &, ', ( and ), which makes 8. In the punctuation fixture that drops "IMG1.jpg" with its 8
// characters and leaves only "IMG12.jpg" with 9.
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
    // The first 120 bytes hold the frame's header and only the beginning of the body, so an answer
    // has started but cannot be parsed.
    const QByteArray cut = relayed(multistatus(file("/dav/x/a.txt"))).left(120);
    // The path is 1406 bytes, still under the 2 KB of the expected note. The doubt has to come
    // before the folder reaches the limit, because each entry adds its own name to the path.
    const QByteArray deep = "/dav/" + QByteArray(1400, 'd') + "/";
    // The columns always offer "col.txt". Its absence from the expected names shows that a usable
    // answer replaces the columns and is not mixed with them.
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
    // A plain folder gives no doubt when nothing was relayed, but an answer that came and could
    // not be read is worth a note in any folder.
    QTest::newRow("answer cut short")
        << QByteArray("/dav/x/") << cut << QStringList{"col.txt"}
        << "the server's answer could not be read (the answer ended before its end)";
}

// Columns that show nothing stand in for a list that may lack every entry, not a few: the
// note says so, with why the answer could not be used.
void TestListingAnswer::emptyColumnsSayEverythingMayBeMissing_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("doubt");
    // The document type makes the reader pass the entity on by name instead of ending with a
    // syntax error. As above, it is inserted before the frame is put around the body, so that the
    // count fits.
    const auto entity = [](const QByteArray &href) {
        QByteArray body = multistatus(file(href));
        body.insert(body.indexOf("<D:multistatus"), "<!DOCTYPE D:multistatus SYSTEM \"m.dtd\">");
        return relayed(body);
    };
    QTest::newRow("an unreadable answer, punctuation")
        << QByteArray("/dav/Photos (2023)/") << entity("/dav/Photos (2023)/a&x;b")
        << "the client's own listing shows no entry at all here, so every entry may be "
           "missing: the server's answer could not be read (the answer uses the entity "
           "\"&x;\" without declaring it); the client's own listing leaves out entries whose "
           "names have up to 4 characters in this folder";
    QTest::newRow("an unreadable answer, plain folder")
        << QByteArray("/dav/x/") << entity("/dav/x/a&x;b")
        << "the client's own listing shows no entry at all here, so every entry may be "
           "missing: the server's answer could not be read (the answer uses the entity "
           "\"&x;\" without declaring it)";
    // The same two facts as in the first row, but with no answer to blame they come as one
    // sentence joined by "and", not as a reason followed by a semicolon.
    QTest::newRow("no answer, punctuation")
        << QByteArray("/dav/Photos (2023)/") << QByteArray()
        << "the client's own listing shows no entry at all here, so every entry may be "
           "missing: the client did not pass on the server's answer, and the client's own "
           "listing leaves out entries whose names have up to 4 characters in this folder";
    // With no answer and no punctuation in the path there is no ground for doubt, and an empty
    // listing is taken as an empty folder.
    QTest::newRow("no answer, plain folder: the client's word stands")
        << QByteArray("/dav/x/") << QByteArray() << QString();
}

void TestListingAnswer::emptyColumnsSayEverythingMayBeMissing()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, doubt);
    // The client can report an empty result in two ways, as a success with no lines after it or in
    // words. Both have to lead to the same note.
    for (const QByteArray &result : {QByteArray("succeeded.\ndav:/dav/> \n"),
                                     QByteArray("collection is empty.\ndav:/dav/> \n")}) {
        ListingAnswer answer(path, kServer, kListedAt);
        answer.feed(errorOutput);
        const QByteArray output = "Listing collection `" + path + "': " + result;
        const ListingReport report = readListing(output, answer, path);
        QVERIFY(report.listed);
        QVERIFY(report.entries.isEmpty());
        QCOMPARE(report.doubt, doubt);
    }
}

// Where the answer is not there or cannot be read, the client's columns are all there is;
// the listing then says what they may lack.
void TestListingAnswer::columnsStandInAndSayWhatTheyMayLack()
{
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, errorOutput);
    // This local name hides the helper names(), which is why the comparison below calls it as
    // ::names.
    QFETCH(QStringList, names);
    QFETCH(QString, doubt);
    ListingAnswer answer(path, kServer, kListedAt);
    answer.feed(errorOutput);
    const QByteArray output = "Listing collection `" + path + "': succeeded.\n        " +
                              QByteArray("col.txt").leftJustified(29) + ' ' +
                              QByteArray("1").rightJustified(10) + "  Dec 15 19:31\n";
    // Makes sure that the made-up columns are readable by themselves, so that a failure below
    // points to how readListing combines them with the answer.
    QVERIFY(readListingOutput(output, path).listed);
    const ListingReport report = readListing(output, answer, path);
    QVERIFY(report.listed);
    QCOMPARE(::names(report.entries), names);
    QCOMPARE(report.doubt, doubt);

    // A folder the client did not list stays unlisted, whatever the answer says.
    const ListingReport failed =
        readListing("Listing collection `" + path + "': failed:\n404 Not Found\n", answer, path);
    // The same answer object is used again, and in the first row it is a usable one: the client's
    // own report of failure has to win over it.
    QVERIFY(!failed.listed);
    QVERIFY(failed.entries.isEmpty());
}

// Supplies a main() with a QCoreApplication, so the test needs no display. The include after it
// brings in moc's output, which is needed here because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestListingAnswer)
#include "tst_listinganswer.moc"
