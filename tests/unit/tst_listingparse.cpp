/*
 * Feeds text in the printed layout of a WebDAV client's folder listing to the parser and compares
 * what comes back. Single lines go through parseEntryLine(), whole outputs through
 * readListingOutput(), which also takes the path the listing must be for, and listedPath() works
 * out such a path from a server address and a folder. Most single-line rows build their input with
 * line() and, where parsing should succeed, the expected result with entry(), so the column layout
 * is written down in one place. Inputs are byte arrays throughout, since the client pads and
 * prints bytes, not characters.
 */
#include "listingparse.h"
#include "rawtext.h"

#include <QTest>

using namespace qf;

// Lets RemoteEntry be the type of a test data column, as parsesEntryLine_data() uses it. The macro
// belongs at global scope, outside namespace qf, hence the qualified name.
Q_DECLARE_METATYPE(qf::RemoteEntry)

namespace {

// Builds the expected side of a row. `unusable` is left as constructed, because parsesEntryLine()
// asks isUsable() of the parsed entry and not of this one. A folder's name has to be given with
// its leading slash.
RemoteEntry entry(const QString &name, quint64 size, const QString &date, bool executable = false)
{
    RemoteEntry e;
    e.name = name;
    e.size = size;
    e.date = date;
    e.executable = executable;
    return e;
}

// A line as the client prints it: printf("%5s %c%c%-29s %10lu  %s").
QByteArray line(const char *type, char vcr, char exec, const QByteArray &name, const char *size,
                const char *date)
{
    // With a type of at most five bytes, the marks sit at bytes 6 and 7 and the name starts at
    // byte 8. A name of up to 29 bytes puts the size in bytes 38 to 47 and the date at byte 50.
    // leftJustified() and rightJustified() do not cut here, so a longer name or size pushes the
    // rest to the right, just as printf does.
    QByteArray out = QByteArray(type).leftJustified(5, ' ') + ' ' + vcr + exec +
                     name.leftJustified(29, ' ') + ' ' + QByteArray(size).rightJustified(10, ' ') +
                     "  " + date;
    return out;
}

} // namespace

// QTest runs the private slots in the order declared and calls a slot ending in _data first to
// supply the rows of its namesake. Renaming one of a pair without the other leaves the test
// without its rows.
class TestListingParse : public QObject
{
    Q_OBJECT
private slots:
    void parsesEntryLine_data();
    void parsesEntryLine();
    void rejectsMalformedLine_data();
    void rejectsMalformedLine();
    void parsesRealListing();
    void keepsBytesThatAreNotUtf8();
    void marksEntriesThatCannotBeToldApart();
    void acceptsOnlyTheFolderAskedFor_data();
    void acceptsOnlyTheFolderAskedFor();
    void computesListedPath_data();
    void computesListedPath();
    void parsesLargeListingInOrder();
};

void TestListingParse::parsesEntryLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<RemoteEntry>("expected");
    // The "Coll:" type is what turns "docs" into "/docs"; files keep their bare name.
    QTest::newRow("folder") << line("Coll:", ' ', ' ', "docs", "0", "Mar 12 10:12")
                            << entry("/docs", 0, "Mar 12 10:12");
    QTest::newRow("file with an old date")
        << line("", ' ', ' ', "report.pdf", "512", "Jan  5  2023")
        << entry("report.pdf", 512, "Jan  5  2023");
    QTest::newRow("blanks inside the name")
        << line("", ' ', ' ', "my report final.txt", "1", "Dec 15 09:36")
        << entry("my report final.txt", 1, "Dec 15 09:36");
    // The placeholder fills the same 12 bytes as a real date, with two blanks before it and one
    // after. Those outer blanks are dropped, while the inner ones of "Jan  5  2023" stay.
    QTest::newRow("no date from the server")
        << line("", ' ', ' ', "my report final.txt", "1", "  (unknown) ")
        << entry("my report final.txt", 1, "(unknown)");
    // Blanks in both the name and the date field: splitting the line at white space could not tell
    // where one ends, so the columns must decide.
    QTest::newRow("folder of three words, no date")
        << line("Coll:", ' ', ' ', "A B C", "0", "  (unknown) ") << entry("/A B C", 0, "(unknown)");
    // The name starts at byte 8 whatever is there, so a blank at that place belongs to it and must
    // not be trimmed with the padding.
    QTest::newRow("leading blank kept") << line("", ' ', ' ', " lead.txt", "2", "Dec 15 09:36")
                                        << entry(" lead.txt", 2, "Dec 15 09:36");
    QTest::newRow("punctuation") << line("Coll:", ' ', ' ', "Photos (2023)", "0", "Dec 15 09:36")
                                 << entry("/Photos (2023)", 0, "Dec 15 09:36");
    // The star at byte 7 is the executable mark and is not part of the name.
    QTest::newRow("executable file") << line("", ' ', '*', "exec.sh", "2", "Mar  5  2020")
                                     << entry("exec.sh", 2, "Mar  5  2020", true);
    QTest::newRow("checked-out executable") << line("", '<', '*', "run.sh", "2", "Mar  5  2020")
                                            << entry("run.sh", 2, "Mar  5  2020", true);
    // The counterpart of the mark: here byte 7 is blank and the star is at byte 8, so it stays in
    // the name and the file is not executable.
    QTest::newRow("name starting with a star")
        << line("", ' ', ' ', "*star.txt", "2", "Mar  5  2020")
        << entry("*star.txt", 2, "Mar  5  2020");
    QTest::newRow("name of digits")
        << line("", ' ', ' ', "2024", "7", "Mar  5  2020") << entry("2024", 7, "Mar  5  2020");
    // The longest name that fits the field: no padding follows, just the one separating blank
    // before the size field.
    QTest::newRow("exactly 29 bytes")
        << line("", ' ', ' ', "exactly-29-characters-long.tx", "4", "Dec 15 02:24")
        << entry("exactly-29-characters-long.tx", 4, "Dec 15 02:24");
    // Past 29 bytes a name is followed by exactly one blank: its own trailing blanks stay.
    QTest::newRow("long name with trailing blanks")
        << line("", ' ', ' ', "a long name that ends in two blanks  ", "3", "Dec 15 02:24")
        << entry("a long name that ends in two blanks  ", 3, "Dec 15 02:24");
    // The name is 39 bytes long, so the size field starts ten bytes later than usual. The digits
    // that end the name must not be read as part of the size 5.
    QTest::newRow("long name ending in digits")
        << line("", ' ', ' ', "a very long file name ending in 1234567", "5", "Dec 15 02:24")
        << entry("a very long file name ending in 1234567", 5, "Dec 15 02:24");
    // Eleven digits overflow the ten-byte field and move the date one byte to the right. The value
    // is also above 4294967295, so it needs the 64-bit size.
    QTest::newRow("size of more than ten digits")
        << line("", ' ', ' ', "huge.img", "12345678901", "Jan  1  2030")
        << entry("huge.img", 12345678901ULL, "Jan  1  2030");
    QTest::newRow("tab inside the name")
        << line("", ' ', ' ', "a\tb", "1", "Dec 15 02:24") << entry("a\tb", 1, "Dec 15 02:24");
    // The name has 11 characters but 15 bytes in UTF-8, so 14 blanks of padding follow, not 18.
    // Decoding the line before cutting it into columns would shift everything after the name by
    // four.
    QTest::newRow("non-ASCII name, padded by bytes")
        << line("Coll:", ' ', ' ', QStringLiteral("ünïcödé-dir").toUtf8(), "0", "Dec 15 02:24")
        << entry(QStringLiteral("/ünïcödé-dir"), 0, "Dec 15 02:24");
}

void TestListingParse::parsesEntryLine()
{
    // Inside this function the fetched `line` hides the helper of the same name. The names and
    // types given to QFETCH must match the columns added in the data function.
    QFETCH(QByteArray, line);
    QFETCH(RemoteEntry, expected);
    const RemoteEntry parsed = parseEntryLine(line);
    // Checked before the fields, so that a refused line fails with the text of `unusable` instead
    // of a puzzling difference in the name.
    QVERIFY2(parsed.isUsable(), qPrintable(parsed.unusable));
    QCOMPARE(parsed.name, expected.name);
    QCOMPARE(parsed.size, expected.size);
    QCOMPARE(parsed.date, expected.date);
    QCOMPARE(parsed.executable, expected.executable);
}

void TestListingParse::rejectsMalformedLine_data()
{
    QTest::addColumn<QByteArray>("line");
    // A carriage return makes the line unusable although its columns are right; a tab in the same
    // place is accepted by parsesEntryLine().
    QTest::newRow("carriage return in the name")
        << line("", ' ', ' ', "cr\rx", "2", "Dec 15 02:24");
    QTest::newRow("first half of a name broken by a line feed") << QByteArray("        n");
    QTest::newRow("four fields after a short name") << QByteArray("  name\t 1 2 3 4");
    QTest::newRow("Coll: and a tab") << QByteArray("Coll:\tdocs 0 Mar 12 10:12");
    // The empty size still prints as ten blanks, so the columns line up and just the number is
    // absent.
    QTest::newRow("no size") << line("", ' ', ' ', "x", "", "Dec 15 02:24");
    // This date also has 12 bytes: the right width is not enough, its form counts too.
    QTest::newRow("date of another form") << line("", ' ', ' ', "x", "1", "2024-12-15 1");
    // "short" is followed directly by the separating blank and the ten-byte size field. A
    // five-byte name should have been padded to 29, so the line cannot have come from the client's
    // format.
    QTest::newRow("name field shorter than the padding")
        << QByteArray("        short          1  Dec 15 02:24");
    QTest::newRow("unknown mark") << line("", '?', ' ', "x", "1", "Dec 15 02:24");
    QTest::newRow("error entry") << QByteArray(
        "Error: /dav/x                          404 Not Found");
    // Names the client decoded from a hostile href: no script line can name them, and a
    // download would write them outside its folder.
    QTest::newRow("name that climbs") << line("", ' ', ' ', "../../.bashrc", "2", "Dec 15 02:24");
    // As in the row before, the layout is correct and the name alone is the ground for refusal.
    // The slash that the parser itself puts before a folder's name is a different matter from one
    // inside it.
    QTest::newRow("slash inside") << line("Coll:", ' ', ' ', "a/b", "0", "Dec 15 02:24");
    QTest::newRow("dot dot") << line("Coll:", ' ', ' ', "..", "0", "Dec 15 02:24");
}

void TestListingParse::rejectsMalformedLine()
{
    QFETCH(QByteArray, line);
    QVERIFY(!parseEntryLine(line).isUsable());
}

// Output of cadaver 0.24 listing by path through a pipe, prompt and echo included.
void TestListingParse::parsesRealListing()
{
    const QByteArray output =
        "dav:/dav/> ls '.'\n"
        "Listing collection `/dav/': succeeded.\n" +
        QStringLiteral("Coll:   ünïcödé-dir                        0  Dec 15 02:24\n").toUtf8() +
        "Coll:   A B C                                  0  Dec 15 09:36\n"
        "Coll:   Photos (2023)                          0  Dec 15 09:36\n"
        "Coll:   it's mine                              0  Dec 15 09:36\n"
        "         lead.txt                              2  Dec 15 09:36\n"
        "        my report final.txt                    1  Dec 15 09:36\n"
        "       *exec.sh                                2  Mar  5  2020\n"
        "dav:/dav/> \n"
        "Connection to `127.0.0.1' closed.\n";
    // The path must equal the one quoted in the "Listing collection" line for the entries to
    // count.
    const ListingReport report = readListingOutput(output, "/dav/");
    QVERIFY(report.listed);
    QStringList names;
    for (const RemoteEntry &e : report.entries) {
        QVERIFY2(e.isUsable(), qPrintable(e.name));
        names << e.name;
    }
    // Compares the order as well: entries come back as printed, folders with their slash, the
    // blank before "lead.txt" kept and the star before "exec.sh" removed.
    QCOMPARE(names, (QStringList{QStringLiteral("/ünïcödé-dir"), "/A B C", "/Photos (2023)",
                                 "/it's mine", " lead.txt", "my report final.txt", "exec.sh"}));
    // The prompt, the echoed command and the closing message are ordinary output and must not be
    // reported as errors.
    QVERIFY(report.errorLines.isEmpty());
}

void TestListingParse::keepsBytesThatAreNotUtf8()
{
    const QByteArray output = "Listing collection `/dav/': succeeded.\n"
                              "        caf\xe9                                   1  Dec 15 09:36\n";
    const ListingReport report = readListingOutput(output, "/dav/");
    // A failed QCOMPARE leaves the function, so first() below is not reached with an empty list.
    QCOMPARE(report.entries.size(), 1);
    // The byte 0xE9 is not valid UTF-8 by itself, yet encodeRaw() must give it back unchanged from
    // the stored name. displayText() is for showing: it puts U+FFFD there, from which the byte
    // could not be recovered.
    QCOMPARE(encodeRaw(report.entries.first().name), QByteArray("caf\xe9"));
    QCOMPARE(displayText(report.entries.first().name), QStringLiteral("caf\uFFFD"));
}

void TestListingParse::marksEntriesThatCannotBeToldApart()
{
    // "trail" and "trail " print alike; a name broken by a line feed spans two lines.
    const QByteArray output = "Listing collection `/dav/': succeeded.\n"
                              "        trail                                  1  Dec 15 09:36\n"
                              "        trail                                  2  Dec 15 09:36\n"
                              "        n\n"
                              "l                                   11  Dec 15 02:24\n"
                              "        fine.txt                               3  Dec 15 09:36\n"
                              "dav:/dav/> \n";
    const ListingReport report = readListingOutput(output, "/dav/");
    QVERIFY(report.listed);
    // Doubtful lines are kept as entries and marked, not dropped: two for "trail", two for the
    // halves of the broken name, and "fine.txt".
    QCOMPARE(report.entries.size(), 5);
    // Both "trail" entries are marked, not just the second, since neither can be told from the
    // other by name.
    for (int i = 0; i < 4; ++i)
        QVERIFY2(!report.entries.at(i).isUsable(), qPrintable(report.entries.at(i).name));
    QVERIFY(report.entries.at(4).isUsable());
    QCOMPARE(report.entries.at(4).name, QStringLiteral("fine.txt"));
}

void TestListingParse::acceptsOnlyTheFolderAskedFor_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("expectedPath");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<int>("entries");
    QTest::addColumn<QStringList>("errors");
    const QByteArray photos = "Listing collection `/dav/Photos (2023)/': succeeded.\n"
                              "        p1.jpg                                 2  Dec 15 09:36\n"
                              "dav:/dav/> \n";
    QTest::newRow("the folder asked for")
        << photos << QByteArray("/dav/Photos (2023)/") << true << 1 << QStringList{};
    // A listing of some other folder yields no entries. Its heading and entry line turn up among
    // the errors instead, without their leading blanks, and the prompt is left out.
    QTest::newRow("another folder's entries")
        << photos << QByteArray("/dav/Photos/") << false << 0
        << QStringList{"Listing collection `/dav/Photos (2023)/': succeeded.",
                       "p1.jpg                                 2  Dec 15 09:36"};
    // An empty folder counts as listed. `listed` is what separates it from a failure, which has no
    // entries either.
    QTest::newRow("empty folder") << QByteArray("dav:/dav/> ls './e'\nListing collection "
                                                "`/dav/e/': collection is empty.\ndav:/dav/> \n")
                                  << QByteArray("/dav/e/") << true << 0 << QStringList{};
    // The prompt with a question mark, shown while there is no connection, is skipped like the
    // ordinary one, together with the command echoed after it.
    QTest::newRow("server down")
        << QByteArray("Could not connect to `127.0.0.1' on port 18999:\n"
                      "Could not connect to server: Connection refused\n"
                      "dav:/dav/? ls '.'\n"
                      "The `ls' command can only be used when connected to the server.\n"
                      "dav:/dav/? \n")
        << QByteArray("/dav/") << false << 0
        << QStringList{"Could not connect to `127.0.0.1' on port 18999:",
                       "Could not connect to server: Connection refused",
                       "The `ls' command can only be used when connected to the server."};
    // The heading names the right folder, but its "failed:" ending keeps `listed` false. The
    // closing message is again no error.
    QTest::newRow("listing failed")
        << QByteArray("dav:/dav/> ls './x'\nListing collection "
                      "`/dav/x/': failed:\n404 Not Found\n"
                      "dav:/dav/> \nConnection to `127.0.0.1' closed.\n")
        << QByteArray("/dav/x/") << false << 0
        << QStringList{"Listing collection `/dav/x/': failed:", "404 Not Found"};
    QTest::newRow("nothing printed")
        << QByteArray() << QByteArray("/dav/") << false << 0 << QStringList{};
}

void TestListingParse::acceptsOnlyTheFolderAskedFor()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, expectedPath);
    QFETCH(bool, listed);
    QFETCH(int, entries);
    QFETCH(QStringList, errors);
    const ListingReport report = readListingOutput(output, expectedPath);
    QCOMPARE(report.listed, listed);
    QCOMPARE(report.entries.size(), entries);
    QCOMPARE(report.errorLines, errors);
}

void TestListingParse::computesListedPath_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("start folder") << "http://127.0.0.1:8080/dav/"
                                  << "." << QByteArray("/dav/");
    // The missing slash is supplied between address and folder, and the result ends in one, as the
    // path in the client's heading does.
    QTest::newRow("address without a slash") << "http://127.0.0.1:8080/dav"
                                             << "./docs" << QByteArray("/dav/docs/");
    QTest::newRow("address without a path") << "https://example.org"
                                            << "." << QByteArray("/");
    // Escapes in the address are decoded, so "my%20share" becomes "my share", while the folder is
    // taken literally.
    QTest::newRow("encoded address, punctuation below")
        << "http://h/my%20share/"
        << "./Photos (2023)/it's" << QByteArray("/my share/Photos (2023)/it's/");
    // Decoding the joined path would treat this percent sign as the start of an escape; the folder
    // part has to stay out of the decoding.
    QTest::newRow("percent in a folder name") << "http://h/dav/"
                                              << "./100%" << QByteArray("/dav/100%/");
    QTest::newRow("non-ASCII folder")
        << "http://h/dav/" << QStringLiteral("./Ünï") << QStringLiteral("/dav/Ünï/").toUtf8();
    QTest::newRow("no server") << ""
                               << "." << QByteArray("/");
}

void TestListingParse::computesListedPath()
{
    QFETCH(QString, server);
    QFETCH(QString, folder);
    QFETCH(QByteArray, path);
    QCOMPARE(listedPath(server, folder), path);
}

void TestListingParse::parsesLargeListingInOrder()
{
    QByteArray output = "Listing collection `/dav/big/': succeeded.\n";
    const int count = 100000;
    // The zero-padded number gives each name the same 15 bytes and makes its position readable: i
    // = 0 gives "file_000000.txt" and the last, i = 99999, "file_099999.txt".
    for (int i = 0; i < count; ++i)
        output +=
            line("", ' ', ' ', "file_" + QByteArray::number(i).rightJustified(6, '0') + ".txt", "5",
                 "Dec 15 02:24") +
            '\n';
    const ListingReport report = readListingOutput(output, "/dav/big/");
    QCOMPARE(report.entries.size(), count);
    QCOMPARE(report.entries.first().name, QStringLiteral("file_000000.txt"));
    QCOMPARE(report.entries.last().name, QStringLiteral("file_099999.txt"));
}

// No application object is created, as the parsing needs no event loop. The moc output is included
// below because the Q_OBJECT class is defined in this source file and must be complete before it.
QTEST_APPLESS_MAIN(TestListingParse)
#include "tst_listingparse.moc"
