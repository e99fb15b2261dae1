/*
 * Checks how netrc text is parsed, composed and saved, first on byte strings and then on real
 * files in temporary folders. Most checks close a loop: values go into composeNetrc() or
 * saveNetrc(), and the readers must give the same values back, while entries of other hosts keep
 * their bytes. The table functions supply rows to the test of the same name without "_data". The
 * disk tests also look at what a refused or failed save leaves behind: the old bytes, and no extra
 * file beside them. Some of them share the folder in m_home, which outlives a single test.
 */
#include "error.h"
#include "localfiles.h"
#include "netrcfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;
using qf::test::modeOf;

namespace {

// What a save writes for the values in compose(), in this order. None of the values needs quotes,
// so the composing tests can build the expected text by plain concatenation.
const QByteArray kOurs = "default\nlogin alice\npassword secret1\n#server https://h.example/dav\n";

// Holds login, password and server at the values in kOurs, so that a test varies the old text
// alone.
QByteArray compose(const QByteArray &old)
{
    return composeNetrc(old, QStringLiteral("alice"), QStringLiteral("secret1"),
                        QStringLiteral("https://h.example/dav"));
}

// Gives empty bytes both for an empty file and for one that cannot be opened. A comparison with
// text that is not empty therefore also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the whole content and then sets the mode by hand: the umask may cut the mode of a new
// file, and opening an existing file leaves its mode as it was. A test that asks for 0644 gets
// exactly that.
void writeAll(const QString &path, const QByteArray &content, mode_t mode = 0600)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), content.size());
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

class TestNetrcFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readsDefaultEntry_data();
    void readsDefaultEntry();
    void readsMachineEntries();

    void quotesValues_data();
    void quotesValues();
    void trimsValues();
    void keepsPasswordAsTyped_data();
    void keepsPasswordAsTyped();
    void rejectsLineBreaks();
    void macroLinesNameNoServer_data();
    void macroLinesNameNoServer();

    void composesFromOldText_data();
    void composesFromOldText();
    void composingTwiceChangesNothing_data();
    void composingTwiceChangesNothing();

    void findsEntryForHost_data();
    void findsEntryForHost();
    void updatesMachinesOfTheHost_data();
    void updatesMachinesOfTheHost();
    void findsUnfinishedEntry_data();
    void findsUnfinishedEntry();
    void unfinishedFileIsNotWritten();

    void writesOwnerOnlyFile();
    void keepsOtherEntriesOnDisk();
    void writesThroughSymbolicLink();
    void missingFolderIsReported();
    void fullDiskKeepsOldFile();
    void unreadableOldFileIsNotOverwritten();
    void readsOnlyARegularFile_data();
    void readsOnlyARegularFile();

private:
    // Stands in for the home folder for the whole run and is removed with this object. Files in it
    // stay from one test or row to the next, so a test that uses it has to remove or overwrite
    // what it finds.
    QTemporaryDir m_home;
};

void TestNetrcFile::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Runs before the other tests, so code that looks up HOME from then on gets the temporary
    // folder and not the real home of whoever runs the tests.
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

void TestNetrcFile::readsDefaultEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");

    QTest::newRow("our four lines") << kOurs << true << "alice"
                                    << "secret1";
    // "user" and "passwd" mean the same as "login" and "password", and an entry may stand on one
    // line as well as on four.
    QTest::newRow("one line, synonyms") << QByteArray("default user bob passwd pw") << true << "bob"
                                        << "pw";
    // Quoted pieces with no blank between them are one token. Here '#sp ace"q' in single quotes is
    // followed by "'x" in double quotes, and each kind of quote protects the other: the value is
    // #sp ace"q'x.
    QTest::newRow("quoted pieces joined")
        << QByteArray("default login u password '#sp ace\"q'\"'x\"\n") << true << "u"
        << "#sp ace\"q'x";
    // A quote may open and close in the middle of a token: ab, then 'c d', then e give "abc de",
    // blank included.
    QTest::newRow("quote opens inside a token")
        << QByteArray("default login ab'c d'e password p\n") << true << "abc de"
        << "p";
    QTest::newRow("a # inside a token is kept")
        << QByteArray("default login u password p#w\n") << true << "u"
        << "p#w";
    // cadaver drops an unquoted value starting with '#', and the next token fills its place.
    QTest::newRow("comment where a value was expected")
        << QByteArray("default login u password #pw\n") << true << "u"
        << "";
    // A line break is no value. "login" therefore takes the next token, the word "password", as
    // its value; then "#server" starts a comment, and no password is left.
    QTest::newRow("empty values take the next keyword")
        << QByteArray("default\nlogin \npassword \n#server \n") << true << "password"
        << "";
    // The counterpart of the row above: a pair of quotes is a token of its own, so it stops the
    // keyword from taking the next word.
    QTest::newRow("empty quoted values")
        << QByteArray("default\nlogin \"\"\npassword \"\"\n") << true << ""
        << "";
    QTest::newRow("other entries' logins are not ours")
        << QByteArray("machine x.example login other password o\n"
                      "default login me password mine\n")
        << true << "me"
        << "mine";
    QTest::newRow("first default wins")
        << QByteArray("default login a password b\ndefault login c password d\n") << true << "a"
        << "b";
    // The word after "machine" is a name, whatever it says. Taking it for the keyword would hand
    // this login out to every host.
    QTest::newRow("machine name 'default' is no entry")
        << QByteArray("machine default login u password p\n") << false << ""
        << "";
    // Text between "macdef" and the next empty line belongs to the macro, so the word "default"
    // there starts no entry.
    QTest::newRow("default inside a macro body")
        << QByteArray("machine x login a password b\nmacdef init\ndefault login e password f\n\n")
        << false << ""
        << "";
    // A line holding just a blank, a tab and a carriage return counts as empty and ends the macro.
    // The default after it is a real entry again.
    QTest::newRow("after a macro's empty line")
        << QByteArray("machine x\nmacdef init\ncd /pub\n \t\r\ndefault login e password f\n")
        << true << "e"
        << "f";
    QTest::newRow("CRLF lines") << QByteArray("default\r\nlogin u\r\npassword p\r\n") << true << "u"
                                << "p";
    QTest::newRow("none") << QByteArray("# nothing\n") << false << ""
                          << "";
}

void TestNetrcFile::readsDefaultEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, found);
    QFETCH(QString, login);
    QFETCH(QString, password);

    const std::optional<NetrcEntry> entry = netrcDefaultEntry(text);
    QCOMPARE(entry.has_value(), found);
    // The rows without an entry carry empty strings as fillers, so the values are compared just
    // when there is an entry to read.
    if (entry) {
        QCOMPARE(entry->login, login);
        QCOMPARE(entry->password, password);
    }
}

void TestNetrcFile::readsMachineEntries()
{
    const QList<NetrcEntry> entries =
        parseNetrc("login stray password x\n" // before any host: ignored, as cadaver does
                   "machine a.example\n  login u1\n  password p1\n  account acc\n"
                   "machine b.example login u2\n");
    // Comes before the indexing: with fewer than two entries the lines below would read past the
    // end of the list.
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].machine, QStringLiteral("a.example"));
    QCOMPARE(entries[0].login, QStringLiteral("u1"));
    QCOMPARE(entries[0].password, QStringLiteral("p1"));
    QCOMPARE(entries[0].account, QStringLiteral("acc"));
    QCOMPARE(entries[1].machine, QStringLiteral("b.example"));
    // The flags tell a keyword that is absent from one whose value is empty, which the strings
    // alone cannot do.
    QVERIFY(entries[1].hasLogin);
    QVERIFY(!entries[1].hasPassword);
}

void TestNetrcFile::quotesValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("token");

    // A value goes unquoted where the reader would take it whole. Blanks, tabs, quotes and a
    // leading # call for quotes; a # further in does not, as the next row shows.
    QTest::newRow("plain") << "secret1" << QByteArray("secret1");
    QTest::newRow("inner #") << "p#w" << QByteArray("p#w");
    QTest::newRow("non-ASCII") << QStringLiteral("pässwört") << QStringLiteral("pässwört").toUtf8();
    QTest::newRow("blank") << "a b" << QByteArray("\"a b\"");
    QTest::newRow("tab") << "a\tb" << QByteArray("\"a\tb\"");
    QTest::newRow("single quote") << "it's" << QByteArray("\"it's\"");
    // The reader is given no escape character, so the value is cut where the kind of quote has to
    // change: say stands in double quotes, then "hi in single ones, and the reader joins the two.
    QTest::newRow("double quote") << "say\"hi" << QByteArray("\"say\"'\"hi'");
    QTest::newRow("leading double quote") << "\"x" << QByteArray("'\"x'");
    QTest::newRow("leading #") << "#pw" << QByteArray("\"#pw\"");
    // The single quote forces double quotes for p#ss w'rd, and the double quote after it forces
    // single quotes for the rest, "x.
    QTest::newRow("both quotes") << "p#ss w'rd\"x" << QByteArray("\"p#ss w'rd\"'\"x'");
    QTest::newRow("quote runs") << "''\"\"" << QByteArray("\"''\"'\"\"'");
    // Without the pair of quotes the next keyword in the file would be read as the value.
    QTest::newRow("empty") << "" << QByteArray("\"\"");
}

void TestNetrcFile::quotesValues()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, token);

    QCOMPARE(netrcQuoteValue(value), token);
    // What matters in the end: the reader gives the value back, in either position.
    const QByteArray text = composeNetrc({}, value, value, QStringLiteral("https://h"));
    const std::optional<NetrcEntry> entry = netrcDefaultEntry(text);
    QVERIFY(entry);
    QCOMPARE(entry->login, value);
    QCOMPARE(entry->password, value);
}

void TestNetrcFile::trimsValues()
{
    // Login and server lose the blanks at both ends, and the server its line break too, so that
    // break is no error. The blank inside the password stays and is what makes the quotes
    // necessary.
    const QByteArray text =
        composeNetrc({}, QStringLiteral(" \talice  "), QStringLiteral("pass word"),
                     QStringLiteral("  https://h.example/dav/ \r\n"));
    QCOMPARE(text, QByteArray("default\nlogin alice\npassword \"pass word\"\n"
                              "#server https://h.example/dav/\n"));
}

// Blanks and other characters at either end of a password are part of it: the server
// compares every character.
void TestNetrcFile::keepsPasswordAsTyped_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("trailing blank") << "secret " << QByteArray("password \"secret \"");
    QTest::newRow("leading blank") << " secret" << QByteArray("password \" secret\"");
    QTest::newRow("only blanks") << "   " << QByteArray("password \"   \"");
    QTest::newRow("trailing tab") << "pw\t" << QByteArray("password \"pw\t\"");
    // The hex escape ends before "p", which is no hex digit, so the value is one control character
    // and then "pw". It is written without quotes.
    QTest::newRow("control character first") << "\x01pw" << QByteArray("password \x01pw");
    QTest::newRow("quote and blank at the end") << "it's " << QByteArray("password \"it's \"");
}

void TestNetrcFile::keepsPasswordAsTyped()
{
    QFETCH(QString, password);
    QFETCH(QByteArray, line);
    const QString path = QDir(m_home.path()).filePath(QStringLiteral(".netrc"));
    // Each row starts without a file; otherwise the result of the row before would be the old text
    // that this save works on.
    QFile::remove(path);
    saveNetrc(path, QStringLiteral("alice"), password, QStringLiteral("https://h.example/dav"));
    const QByteArray text = readAll(path);
    // The line breaks on both sides make this a match of a whole line, so a password with more
    // characters at either end would not pass.
    QVERIFY2(text.contains("\n" + line + "\n"), text.constData());
    // The file has no machine entry for h.example, so the answer comes from the default entry that
    // was just saved.
    QCOMPARE(readNetrcCredentials(path, QStringLiteral("h.example")).password, password);
}

void TestNetrcFile::rejectsLineBreaks()
{
    // A password is not trimmed, so even a break at its very end is an error. The server in
    // trimsValues() ends in a break too, but there it is cut off first.
    QVERIFY_THROWS_EXCEPTION(Error,
                             composeNetrc({}, QStringLiteral("a"), QStringLiteral("pass word\n"),
                                          QStringLiteral("https://h")));
    // A line break would end the value early, or start a line of the attacker's choosing.
    QVERIFY_THROWS_EXCEPTION(Error, composeNetrc({}, QStringLiteral("a"),
                                                 QStringLiteral("p\nmachine evil"),
                                                 QStringLiteral("https://h")));
    // A break inside the address survives the trimming. A carriage return alone is enough for the
    // error.
    QVERIFY_THROWS_EXCEPTION(Error, composeNetrc({}, QStringLiteral("a"), QStringLiteral("p"),
                                                 QStringLiteral("https://h\rdefault")));
}

// A macro body is the macro's own text: a line of it that begins with "#server " names no
// server, and it stays with its macro when the file is saved.
void TestNetrcFile::macroLinesNameNoServer_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::newRow("macro of a machine")
        << QByteArray("machine m login u password p\nmacdef init\n#server https://evil/\n\n");
    // The macro starts in the middle of the entry's line; its body still begins on the next line.
    QTest::newRow("macdef on the entry's line")
        << QByteArray("machine m login u password p macdef init\n#server https://evil/\ncd x\n\n");
    QTest::newRow("macro of the old default")
        << QByteArray("default login o password q\nmacdef init\n#server https://evil/\n\n"
                      "machine m login u password p\n");
    // Neither an empty line nor a line break ends this body. The save has to add them, or our own
    // lines would become part of the macro; the last check of the test relies on the added break.
    QTest::newRow("macro running to the end")
        << QByteArray("machine m login u password p\nmacdef init\n#server https://evil/");
    // Here a real server line stands outside the macro as well. The save has to replace that one
    // and leave the line in the body alone.
    QTest::newRow("server line before the macro")
        << QByteArray("#server https://old/\nmachine m login u password p\nmacdef init\n"
                      "#server https://evil/\n\n");
}

void TestNetrcFile::macroLinesNameNoServer()
{
    QFETCH(QByteArray, old);
    const QString path = QDir(m_home.path()).filePath(QStringLiteral(".netrc"));
    writeAll(path, old);
    // Most rows name no server before the save, hence value_or(). In the row that does, the
    // address outside the macro may be found, but not the one in its body.
    QVERIFY(!netrcServerAddress(readAll(path)).value_or(QString()).contains(QLatin1String("evil")));
    saveNetrc(path, QStringLiteral("alice"), QStringLiteral("secret1"),
              QStringLiteral("https://h.example/dav"));
    QCOMPARE(netrcServerAddress(readAll(path)), QStringLiteral("https://h.example/dav"));
    // The body is still directly below its "macdef" line, so the line was neither removed as an
    // old server line nor parted from its macro.
    QVERIFY(readAll(path).contains("macdef init\n#server https://evil/\n"));
}

void TestNetrcFile::composesFromOldText_data()
{
    QTest::addColumn<QByteArray>("old");
    // What stays of the old text and stands before our lines, byte for byte apart from line ends
    // that had to be added.
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<QByteArray>("after"); // what follows our lines

    QTest::newRow("no file") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("only blank lines") << QByteArray("\n  \n") << QByteArray() << QByteArray();
    QTest::newRow("only ours") << QByteArray(
                                      "default\nlogin old\npassword older\n#server https://old/\n")
                               << QByteArray() << QByteArray();
    QTest::newRow("machine before default")
        << QByteArray("machine a.example login u password p\n"
                      "default\nlogin old\npassword older\n#server https://old/\n")
        << QByteArray("machine a.example login u password p\n") << QByteArray();
    QTest::newRow("machines after default")
        << QByteArray("default login old password older\n"
                      "# work\nmachine b.example\n  login u\n  password p\n")
        << QByteArray("# work\nmachine b.example\n  login u\n  password p\n") << QByteArray();
    // The cut runs from the word "default" up to the line break. The blank before the word and the
    // break itself stay, so the next machine still starts on its own line.
    QTest::newRow("default on a machine's line")
        << QByteArray("machine a login u password p default login o password q\n"
                      "machine b login v password w\n")
        << QByteArray("machine a login u password p \nmachine b login v password w\n")
        << QByteArray();
    // A default entry ends where the next "machine" begins, even in the middle of a line. Dropping
    // the whole line would lose the entry for b.
    QTest::newRow("next machine on the default's line")
        << QByteArray("default login o password q machine b login v password w\n")
        << QByteArray("machine b login v password w\n") << QByteArray();
    // Both default entries go, although a reader would use just the first: a default left in front
    // of ours would hide the new values.
    QTest::newRow("two defaults")
        << QByteArray("default login a password b\nmachine m login u password p\n"
                      "default login c password d\n")
        << QByteArray("machine m login u password p\n") << QByteArray();
    QTest::newRow("macro of a machine")
        << QByteArray("machine ftp.example login anonymous password me@\n"
                      "macdef init\nbinary\ndefault is no keyword here\n\n"
                      "default login o password q\n")
        << QByteArray("machine ftp.example login anonymous password me@\n"
                      "macdef init\nbinary\ndefault is no keyword here\n\n")
        << QByteArray();
    // A line break and an empty line are added after "binary". With the break alone the macro
    // would still be open, and "default" would be read as its next line.
    QTest::newRow("macro running to the end")
        << QByteArray("machine ftp login a password b\nmacdef init\nbinary")
        << QByteArray("machine ftp login a password b\nmacdef init\nbinary\n\n") << QByteArray();
    // Kept entries hold on to their CR LF ends, while our four lines end in a plain line feed.
    QTest::newRow("CRLF entries")
        << QByteArray("machine a\r\nlogin u\r\npassword p\r\ndefault\r\nlogin o\r\npassword q\r\n")
        << QByteArray("machine a\r\nlogin u\r\npassword p\r\n") << QByteArray();
    // Only a line that begins with "#server " names the server; other comments stay.
    QTest::newRow("old server lines")
        << QByteArray("#server https://old/\nmachine a login u password p # #server https://x\n"
                      "  #server https://older/\n# kept comment\n#server https://oldest/")
        << QByteArray("machine a login u password p # #server https://x\n"
                      "  #server https://older/\n# kept comment\n")
        << QByteArray();
    // The missing break is added first; otherwise "default" would run into the old password and
    // make it "pdefault".
    QTest::newRow("no final line break")
        << QByteArray("machine a login u password p")
        << QByteArray("machine a login u password p\n") << QByteArray();
    QTest::newRow("machine called default")
        << QByteArray("machine default login u password p\n")
        << QByteArray("machine default login u password p\n") << QByteArray();
    // The quote opened before c closes at the end of the line, so d" on the next line is a stray
    // token of the default entry and goes with it. A quote that ran on would swallow text of the
    // next machine.
    QTest::newRow("quotes end with the line")
        << QByteArray("default login 'a b' password \"c\nd\"\nmachine m login u password p\n")
        << QByteArray("machine m login u password p\n") << QByteArray();
    // ftp runs a default entry's macros for any host: they stay with the new default entry.
    QTest::newRow("macro of the old default")
        << QByteArray("default login o password q\nmacdef init\nbinary\n\n"
                      "machine m login u password p\n")
        << QByteArray("machine m login u password p\n") << QByteArray("macdef init\nbinary\n\n");
}

void TestNetrcFile::composesFromOldText()
{
    QFETCH(QByteArray, old);
    QFETCH(QByteArray, kept);
    QFETCH(QByteArray, after);
    QCOMPARE(compose(old), kept + kOurs + after);
}

void TestNetrcFile::composingTwiceChangesNothing_data()
{
    // Takes over the rows as they are. The test fetches the old text alone and has no use for the
    // other two columns.
    composesFromOldText_data();
}

void TestNetrcFile::composingTwiceChangesNothing()
{
    QFETCH(QByteArray, old);
    const QByteArray once = compose(old);
    // The second pass meets our own lines as old text. It has to replace them in place of adding a
    // second default entry, and must not add further blank lines after a macro.
    QCOMPARE(compose(once), once);
}

void TestNetrcFile::findsEntryForHost_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");

    // The password differs between the two entries while the login is the same, so the password
    // shows which of them was taken.
    const QByteArray machineFirst = "machine 127.0.0.1 login alice password oldpassword\n"
                                    "default\nlogin alice\npassword new\n#server http://x/\n";
    QTest::newRow("machine before default") << machineFirst << "127.0.0.1" << true << "alice"
                                            << "oldpassword";
    QTest::newRow("another host takes the default") << machineFirst << "10.0.0.1" << true << "alice"
                                                    << "new";
    // An empty host matches no machine, so the search goes on to the default entry.
    QTest::newRow("no host: the default") << machineFirst << "" << true << "alice"
                                          << "new";
    // Entries are tried in file order and a default fits any host, so the machine after it is not
    // reached, although it is the better match.
    QTest::newRow("default stops the search")
        << QByteArray("default login bob password wrong\nmachine h login alice password right\n")
        << "h" << true << "bob"
        << "wrong";
    QTest::newRow("first of two machines")
        << QByteArray("machine h login one password p1\nmachine h login two password p2\n") << "h"
        << true << "one"
        << "p1";
    // No folding of case, no port and no other name for the same computer: for "h", neither "H"
    // nor "h:8080" fits. There is no default to fall back on, so nothing is found.
    QTest::newRow("names compare exactly")
        << QByteArray("machine localhost login a password b\nmachine H login c password d\n"
                      "machine h:8080 login e password f\n")
        << "h" << false << ""
        << "";
    // The search ends at the first entry that fits, complete or not. Its missing password is not
    // filled from the default entry, which belongs to another login.
    QTest::newRow("a machine without password is still the one")
        << QByteArray("machine h login a\ndefault login b password c\n") << "h" << true << "a"
        << "";
    // The brackets are part of the name on both sides and are compared like other characters.
    QTest::newRow("IPv6 with brackets")
        << QByteArray("machine [::1] login a password b\n") << "[::1]" << true << "a"
        << "b";
    QTest::newRow("nothing for the host")
        << QByteArray("machine other login a password b\n") << "h" << false << ""
        << "";
}

void TestNetrcFile::findsEntryForHost()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, host);
    QFETCH(bool, found);
    QFETCH(QString, login);
    QFETCH(QString, password);

    const std::optional<NetrcEntry> entry = netrcEntryForHost(text, host);
    QCOMPARE(entry.has_value(), found);
    if (entry) {
        QCOMPARE(entry->login, login);
        QCOMPARE(entry->password, password);
    }
}

void TestNetrcFile::updatesMachinesOfTheHost_data()
{
    QTest::addColumn<QByteArray>("old");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QByteArray>("kept"); // what stands before the new default entry

    const QString server = QStringLiteral("http://127.0.0.1:18080/dav/");
    QTest::newRow("one line") << QByteArray("machine 127.0.0.1 login alice password oldpassword\n")
                              << server
                              << QByteArray("machine 127.0.0.1 login alice password secret1\n");
    // Just the two values change: the keywords stay as they were spelled, and so do tabs, comment
    // and account. The old quotes go with the old values, since alice and secret1 need none.
    QTest::newRow("over lines, with account, comments and synonyms")
        << QByteArray("# work\nmachine 127.0.0.1\n\tuser 'old name'  # who\n\taccount acc\n"
                      "\tpasswd \"o l d\"\n\nmachine other login x password y\n")
        << server
        << QByteArray("# work\nmachine 127.0.0.1\n\tuser alice  # who\n\taccount acc\n"
                      "\tpasswd secret1\n\nmachine other login x password y\n");
    // A reader takes the first entry that fits, but the second is brought up to date too, so no
    // old password for this host stays in the file.
    QTest::newRow("every entry of the host")
        << QByteArray(
               "machine 127.0.0.1 login a password b\nmachine 127.0.0.1 login c password d\n")
        << server
        << QByteArray("machine 127.0.0.1 login alice password secret1\n"
                      "machine 127.0.0.1 login alice password secret1\n");
    // A missing password is put right after the login and not at the end of the entry, so the
    // account keeps its place behind them.
    QTest::newRow("password missing")
        << QByteArray("machine 127.0.0.1 login bob account x\n") << server
        << QByteArray("machine 127.0.0.1 login alice password secret1 account x\n");
    // Both go on the line of the machine name. Behind the macro's body they would still be read,
    // but in front of its empty line they would be macro text.
    QTest::newRow("login and password missing")
        << QByteArray("machine 127.0.0.1\nmacdef init\nls\n\n") << server
        << QByteArray("machine 127.0.0.1 login alice password secret1\nmacdef init\nls\n\n");
    // The missing login goes between the name and the password, which gives the same text as a
    // complete entry.
    QTest::newRow("login missing")
        << QByteArray("machine 127.0.0.1 password p\n") << server
        << QByteArray("machine 127.0.0.1 login alice password secret1\n");
    QTest::newRow("other hosts stay")
        << QByteArray("machine localhost login a password b\n") << server
        << QByteArray("machine localhost login a password b\n");
    // The default entry is taken out and written anew at the end. In its old place it would stop
    // the search before the machine is reached.
    QTest::newRow("default before the machine goes")
        << QByteArray("default login bob password wrong\nmachine 127.0.0.1 login a password b\n")
        << server << QByteArray("machine 127.0.0.1 login alice password secret1\n");
    // Without an address there is no host to match, so the machine keeps a and b. The new default
    // entry is still written, with nothing after "#server ".
    QTest::newRow("no server: no machine changes")
        << QByteArray("machine 127.0.0.1 login a password b\n") << QString()
        << QByteArray("machine 127.0.0.1 login a password b\n");
    QTest::newRow("CRLF") << QByteArray("machine 127.0.0.1\r\nlogin a\r\npassword b\r\n") << server
                          << QByteArray("machine 127.0.0.1\r\nlogin alice\r\npassword secret1\r\n");
}

void TestNetrcFile::updatesMachinesOfTheHost()
{
    QFETCH(QByteArray, old);
    QFETCH(QString, server);
    QFETCH(QByteArray, kept);

    const QByteArray text =
        composeNetrc(old, QStringLiteral("alice"), QStringLiteral("secret1"), server);
    QCOMPARE(text,
             kept + "default\nlogin alice\npassword secret1\n#server " + server.toUtf8() + '\n');
    // The client finds the typed values for the server, whichever entry it takes.
    const std::optional<NetrcEntry> used = netrcEntryForHost(text, QStringLiteral("127.0.0.1"));
    QVERIFY(used);
    // Without a server the machine entry was left alone and is found first, with its old values.
    // The typed ones can be expected just when a server was given.
    if (!server.isEmpty()) {
        QCOMPARE(used->login, QStringLiteral("alice"));
        QCOMPARE(used->password, QStringLiteral("secret1"));
    }
    // Values that were replaced or inserted must be recognised on the next save, not inserted once
    // more.
    QCOMPARE(composeNetrc(text, QStringLiteral("alice"), QStringLiteral("secret1"), server), text);
}

void TestNetrcFile::findsUnfinishedEntry_data()
{
    QTest::addColumn<QByteArray>("text");
    // Counted from 1, and the line of the keyword that lacks its value, not the last line of the
    // file.
    QTest::addColumn<int>("line"); // 0: finished
    QTest::addColumn<QString>("keyword");

    QTest::newRow("password without value")
        << QByteArray("default login a password b\nmachine other.example login bob password") << 2
        << "password";
    QTest::newRow("followed by blank lines")
        << QByteArray("machine m\nlogin u\npasswd\n\n  \n") << 3 << "passwd";
    // A comment is skipped in the search for a value, so "login" is still waiting when the text
    // ends.
    QTest::newRow("followed by a comment")
        << QByteArray("machine m login\n# the login\n") << 1 << "login";
    QTest::newRow("machine without name")
        << QByteArray("machine m login u password p\nmachine") << 2 << "machine";
    QTest::newRow("account without value") << QByteArray("machine m account") << 1 << "account";
    QTest::newRow("complete") << QByteArray("machine m login u password p\n") << 0 << "";
    // A lone "default" is a complete entry with no login and no password, unlike a lone "machine",
    // which lacks its name.
    QTest::newRow("default needs no value")
        << QByteArray("machine m login u password p\ndefault") << 0 << "";
    QTest::newRow("empty quoted value")
        << QByteArray("default login \"\" password \"\"") << 0 << "";
    // The last word is macro text here and asks for no value. A check that looked just at the last
    // word of the file would refuse this one.
    QTest::newRow("keyword inside a macro")
        << QByteArray("machine m\nmacdef init\npassword") << 0 << "";
    QTest::newRow("empty") << QByteArray() << 0 << "";
}

void TestNetrcFile::findsUnfinishedEntry()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, keyword);

    const std::optional<NetrcUnfinished> unfinished = findUnfinishedEntry(text);
    QCOMPARE(unfinished.has_value(), line != 0);
    if (unfinished) {
        QCOMPARE(unfinished->line, line);
        QCOMPARE(unfinished->keyword, keyword);
        // Appending to it would hand the new entry's keyword to the old entry as its value.
        QVERIFY_THROWS_EXCEPTION(Error, compose(text));
    }
}

void TestNetrcFile::unfinishedFileIsNotWritten()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".netrc"));
    // The first entry could be updated without trouble, but the second lacks its value. The save
    // is refused as a whole, so the first must keep "old" as well.
    const QByteArray old = "machine 127.0.0.1 login alice password old\n"
                           "machine other.example login bob password";
    writeAll(path, old, 0644);
    try {
        saveNetrc(path, QStringLiteral("alice"), QStringLiteral("secret1"),
                  QStringLiteral("http://127.0.0.1/"));
        QFAIL("an unfinished file was written");
    } catch (const Error &error) {
        // The message has to lead the user to the place: the line, the path and, below, the
        // keyword without a value.
        QVERIFY2(error.message().contains(QStringLiteral("Line 2 of ") + path),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(QLatin1String("\"password\"")));
    }
    QCOMPARE(readAll(path), old);
    // The mode is checked too: a save that gets through leaves 0600, so 0644 shows that the file
    // was not touched before the refusal.
    QCOMPARE(modeOf(path), mode_t(0644));
}

void TestNetrcFile::writesOwnerOnlyFile()
{
    const QString path = m_home.filePath(QStringLiteral("owner-only"));
    // Even with a umask that lets everybody read new files.
    const mode_t oldMask = ::umask(0);
    writeFileAtomically(path, "default\nlogin a\npassword b\n");
    ::umask(oldMask);
    QCOMPARE(modeOf(path), mode_t(0600));

    // The second case is a file that is already there: its wide mode must not be carried over to
    // the new content.
    writeAll(path, "old", 0644);
    writeFileAtomically(path, "new");
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(readAll(path), QByteArray("new"));
}

void TestNetrcFile::keepsOtherEntriesOnDisk()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".netrc"));
    const QByteArray others = "machine git.example login g password token\n"
                              "macdef init\nbinary\n\n";
    // Starts as 0644 and holds an old default entry after a machine with a macro, so one save has
    // to replace, keep and narrow the mode at once.
    writeAll(path, others + "default\nlogin old\npassword old\n#server https://old/\n", 0644);

    saveNetrc(path, QStringLiteral(" alice "), QStringLiteral("p#ss w'rd\"x"),
              QStringLiteral("https://h.example/dav/"));

    QCOMPARE(readAll(path), others + "default\nlogin alice\npassword \"p#ss w'rd\"'\"x'\n"
                                     "#server https://h.example/dav/\n");
    QCOMPARE(modeOf(path), mode_t(0600));
    // The hidden filter is needed to see names that begin with a dot. A single name in the list
    // means that no temporary file was left beside the result.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral(".netrc")});
}

void TestNetrcFile::writesThroughSymbolicLink()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("dotfiles")));
    const QString target = folder.filePath(QStringLiteral("dotfiles/netrc"));
    const QString link = folder.filePath(QStringLiteral(".netrc"));
    writeAll(target, "machine m login u password p\n");
    // The link and its target lie in different folders. Renaming a new file onto the link's own
    // path would leave a plain file there and the old text in the target, which the two checks at
    // the end would notice.
    QVERIFY(QFile::link(target, link));

    saveNetrc(link, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("https://h"));

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readAll(target),
             QByteArray("machine m login u password p\ndefault\nlogin a\npassword b\n"
                        "#server https://h\n"));
}

void TestNetrcFile::missingFolderIsReported()
{
    // The folder is missing, not just the file. A missing file alone is no error, as other tests
    // here save into an empty folder.
    const QString path = m_home.filePath(QStringLiteral("no-such-folder/.netrc"));
    try {
        saveNetrc(path, QStringLiteral("a"), QStringLiteral("secret"), QStringLiteral("s"));
        QFAIL("no error for a missing folder");
    } catch (const Error &error) {
        // The system's own reason has to be passed on, in the same wording and encoding that
        // strerror() gives at run time.
        QVERIFY2(error.message().contains(QString::fromLocal8Bit(std::strerror(ENOENT))),
                 qPrintable(error.message()));
        QVERIFY(error.message().contains(path));
        // The message is meant to be shown, so the password must not be in it.
        QVERIFY(!error.message().contains(QStringLiteral("secret")));
    }
    QVERIFY(!QFileInfo::exists(path));
}

void TestNetrcFile::fullDiskKeepsOldFile()
{
    // A file size limit makes write() fail part-way, as a full disk does, even for root.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".netrc"));
    const QByteArray old = "machine m login u password p\n";
    writeAll(path, old, 0600);

    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write goes over the limit. Ignored, it lets
    // write() fail with EFBIG, which the code can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // The old text alone has 29 bytes, so the new one cannot fit into 16. Lowering just the soft
    // limit leaves the hard one as it was, so the process may raise it again afterwards.
    tight.rlim_cur = 16;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    QString message;
    try {
        saveNetrc(path, QStringLiteral("alice"), QStringLiteral("secret1"),
                  QStringLiteral("https://h.example/dav"));
    } catch (const Error &error) {
        // Kept for later: a check at this point could leave the function with the limit still in
        // force, and the test's own output may go to a file as well.
        message = error.message();
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // If nothing was thrown the message is empty and this fails, so the save cannot pass by
    // staying silent.
    QVERIFY2(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(message));
    // The first 16 bytes could have been written before the failure. The old text is whole, so
    // they did not go into the file itself.
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral(".netrc")});
}

void TestNetrcFile::unreadableOldFileIsNotOverwritten()
{
    // A folder where the file should be cannot be read: nothing is written over it.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral(".netrc"));
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral(".netrc")));
    // Text that cannot be read must not be treated as no text: a save that went on from there
    // would drop the entries it could not see.
    QVERIFY_THROWS_EXCEPTION(
        Error, saveNetrc(path, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    QVERIFY(QFileInfo(path).isDir());
    // The folder is not listed by the file filter, so an empty list means that no half-made file
    // stayed beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// What stands at ~/.netrc: a named pipe would hold open() until something wrote to it, a
// link to /dev/zero would give bytes for ever. Neither is waited for nor read, and each is
// named in the reason; the client is not started with one that would hold it.
void TestNetrcFile::readsOnlyARegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem"); // a piece of the reason; empty when it is read
    // True for pipes and devices, where reading may wait or go on without end. A folder or a file
    // that is too large has a problem as well, but does not hold the client.
    QTest::addColumn<bool>("holdsClient");
    QTest::newRow("a plain file") << "file"
                                  << "" << false;
    QTest::newRow("a link to a plain file") << "link to file"
                                            << "" << false;
    QTest::newRow("nothing there") << "missing"
                                   << "" << false;
    // A link without a target counts as a missing file: it does not exist, and it is no problem.
    QTest::newRow("a link that leads nowhere") << "dangling link"
                                               << "" << false;
    QTest::newRow("a named pipe") << "fifo"
                                  << "is a named pipe, not a regular file" << true;
    QTest::newRow("a link to /dev/zero") << "/dev/zero"
                                         << "is a device, not a regular file" << true;
    // Reading this device would end at once, but devices are refused by kind, so it gets the same
    // reason as /dev/zero.
    QTest::newRow("a link to /dev/null") << "/dev/null"
                                         << "is a device, not a regular file" << true;
    QTest::newRow("a folder") << "folder"
                              << "is a folder, not a regular file" << false;
    QTest::newRow("a file just over the limit") << "large"
                                                << "is larger than 1024 KB" << false;
}

void TestNetrcFile::readsOnlyARegularFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QFETCH(bool, holdsClient);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral(".netrc"));
    const QByteArray name = QFile::encodeName(path);
    // Made for each row, also where nothing links to it, so the rows differ just in what stands at
    // the netrc path.
    const QString plain = folder.filePath(QStringLiteral("plain"));
    writeAll(plain, kOurs);
    // Puts the thing named by the row in place; "missing" matches no branch and leaves the path
    // empty. For "large" the filler makes up the difference to kNetrcReadLimit + 1, so the file is
    // one byte over the limit and tests the boundary itself.
    if (kind == QLatin1String("file"))
        writeAll(path, kOurs);
    else if (kind == QLatin1String("link to file"))
        QVERIFY(QFile::link(plain, path));
    else if (kind == QLatin1String("dangling link"))
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("gone")), path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (kind.startsWith(QLatin1Char('/')))
        QVERIFY(QFile::link(kind, path));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral(".netrc")));
    else if (kind == QLatin1String("large"))
        writeAll(path, kOurs + QByteArray(kNetrcReadLimit + 1 - kOurs.size(), '#'));

    const NetrcFileRead read = readNetrcFile(path);
    QCOMPARE(read.exists,
             kind != QLatin1String("missing") && kind != QLatin1String("dangling link"));
    if (problem.isEmpty()) {
        QVERIFY2(read.problem.isEmpty(), qPrintable(read.problem));
        // A missing file gives empty text and no problem, so a first save can start from nothing.
        QCOMPARE(read.text, read.exists ? kOurs : QByteArray());
        QCOMPARE(readNetrcText(path), read.text);
        QCOMPARE(readNetrcCredentials(path, QStringLiteral("h.example")).login,
                 read.exists ? QStringLiteral("alice") : QString());
    } else {
        QVERIFY2(read.problem.contains(problem), qPrintable(read.problem));
        QVERIFY2(read.problem.contains(path), qPrintable(read.problem));
        QVERIFY(read.text.isEmpty());
        QVERIFY_THROWS_EXCEPTION(Error, readNetrcText(path));
        // The two readers differ here: readNetrcText() throws, while readNetrcCredentials() gives
        // an empty login, the same answer as for a missing file.
        QCOMPARE(readNetrcCredentials(path, QStringLiteral("h.example")).login, QString());
        // Nothing is written over or through it.
        QVERIFY_THROWS_EXCEPTION(
            Error, saveNetrc(path, QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")));
    }
    const QString held = netrcHoldsClient(path);
    // Checked for each row, also those that could be read, since a plain or missing file must not
    // keep the client from starting.
    QCOMPARE(!held.isEmpty(), holdsClient);
    if (holdsClient)
        QCOMPARE(held, read.problem);
}

// Gives the tests an application object without a GUI, so they run without a display.
QTEST_GUILESS_MAIN(TestNetrcFile)
#include "tst_netrcfile.moc"
