/*
 * Checks the functions that turn file names into command scripts for a line-based client, along
 * with the helpers that pick a local folder, detect name clashes and spot pattern characters.
 * Nearly all the checks compare returned text or flags, so no client or server takes part; the two
 * collision tests work on a temporary directory. In the entry lists a leading slash marks a remote
 * folder, and the expected commands write that folder with a trailing slash instead. Scripts come
 * out in reverse list order, with line breaks between commands but none after the last.
 */
#include "argquote.h"
#include "scriptbuilders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;

// The upload table has a column of this type, and QTest keeps column values through Qt's meta-type
// system. The declaration has to stand before the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(QList<qf::UploadNode>)

class TestScriptBuilders : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds tests through the private slots and pairs a slot with its _data slot by name,
    // running the test once per row. Renaming one half alone leaves the test without its rows, and
    // QFETCH then has no data to read.
    void localTargetFolder_data();
    void localTargetFolder();
    void downloadScript_data();
    void downloadScript();
    void localCollision_data();
    void localCollision();
    void localCollisionWithoutFolder();
    void deleteScript_data();
    void deleteScript();
    void newFolderScript_data();
    void newFolderScript();
    void renameScript_data();
    void renameScript();
    void patternNames_data();
    void patternNames();
    void uploadScript_data();
    void uploadScript();
    void remoteNames_data();
    void remoteNames();
    void scriptsSplitIntoOneLinePerEntry();
};

// Character 0x16, which the expected text shows in front of a control character kept inside a
// quoted name. Being a QString, it lets the literals on both sides of it join with +.
static const QString V = QString(QChar(0x16));

void TestScriptBuilders::localTargetFolder_data()
{
    QTest::addColumn<QString>("nodePath");
    QTest::addColumn<QString>("folder");
    // The trailing slash alone tells a folder from a file: a path that ends in one comes back
    // unchanged, any other is cut after its last slash. So /home/user/Downloads/report.pdf gives
    // /home/user/Downloads/, and an empty path stays empty.
    QTest::newRow("folder node") << "/home/user/Downloads/"
                                 << "/home/user/Downloads/";
    QTest::newRow("file node: the folder holding it") << "/home/user/Downloads/report.pdf"
                                                      << "/home/user/Downloads/";
    QTest::newRow("root folder") << "/"
                                 << "/";
    QTest::newRow("no node") << ""
                             << "";
}

void TestScriptBuilders::localTargetFolder()
{
    QFETCH(QString, nodePath);
    QFETCH(QString, folder);
    // The qf:: prefix is required although the namespace is imported: inside this class the plain
    // name finds the test slot of the same name first. The script builder tests below need it for
    // the same reason.
    QCOMPARE(qf::localTargetFolder(nodePath), folder);
}

void TestScriptBuilders::downloadScript_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("script");
    // The remote side is joined with a slash, ./docs + / + report.pdf, while the local side is
    // prefixed as it stands. The local folder must therefore bring its own trailing slash.
    QTest::newRow("one file") << "./docs"
                              << "/home/user/Downloads/" << QStringList{"report.pdf"}
                              << "get './docs/report.pdf' '/home/user/Downloads/report.pdf'";
    // Reversed, not sorted: the list a, c, b gives b, c, a. Names already in alphabetical order
    // would not tell a reversal from a descending sort.
    QTest::newRow("reverse list order, no final break")
        << "."
        << "/l/" << QStringList{"a.txt", "c.txt", "b.txt"}
        << "get './b.txt' '/l/b.txt'\nget './c.txt' '/l/c.txt'\nget './a.txt' '/l/a.txt'";
    QTest::newRow("no local folder: the bare name")
        << "./docs"
        << "" << QStringList{"report.pdf"} << "get './docs/report.pdf' 'report.pdf'";
    QTest::newRow("awkward names quoted") << "./My Files"
                                          << "/h/" << QStringList{"it's \\ $x #y"}
                                          << "get './My Files/it\\'s \\\\ $x #y' '/h/it\\'s "
                                             "\\\\ $x #y'";
    QTest::newRow("pattern characters are not refused for get")
        << "."
        << "/h/" << QStringList{"x*y?[z]"} << "get './x*y?[z]' '/h/x*y?[z]'";
}

void TestScriptBuilders::downloadScript()
{
    QFETCH(QString, remote);
    QFETCH(QString, local);
    QFETCH(QStringList, entries);
    QFETCH(QString, script);
    QCOMPARE(qf::downloadScript(remote, local, entries), script);
}

void TestScriptBuilders::localCollision_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("collides");
    // What decides is the local object: a regular file of that name collides, whether the remote
    // entry is a file or a folder, and a local folder does not. Links count as what they point to,
    // so a link with no target is no collision.
    QTest::newRow("file of the same name") << "a.txt" << true;
    QTest::newRow("no such object") << "missing.txt" << false;
    QTest::newRow("local folder, remote file") << "sub" << false;
    QTest::newRow("local file, remote folder") << "/a.txt" << true;
    QTest::newRow("local folder, remote folder") << "/sub" << false;
    QTest::newRow("link to a file") << "linkfile" << true;
    QTest::newRow("link to a folder") << "linkdir" << false;
    QTest::newRow("broken link") << "dangling" << false;
    // Holds on a file system that tells letter case apart, since the test creates a.txt and asks
    // for A.TXT.
    QTest::newRow("letter case counts") << "A.TXT" << false;
}

void TestScriptBuilders::localCollision()
{
    QFETCH(QString, entry);
    QFETCH(bool, collides);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    // The first argument is the target and the second the link to create. The last of the three
    // links points at a name that is not created, which makes it the broken one.
    QVERIFY(QFile::link(dir.filePath("a.txt"), dir.filePath("linkfile")));
    QVERIFY(QFile::link(dir.filePath("sub"), dir.filePath("linkdir")));
    QVERIFY(QFile::link(dir.filePath("nowhere"), dir.filePath("dangling")));
    // QTemporaryDir::path() has no trailing slash, so one is added to give the folder form that
    // the helper's callers use for a folder node.
    QCOMPARE(localObjectCollides(dir.path() + "/", entry), collides);
}

// Without a local node the name is resolved against the working directory, folder
// entries included (never against the file system root).
void TestScriptBuilders::localCollisionWithoutFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath("tmp"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The working directory belongs to the whole process. The results are stored first and checked
    // after it is restored, because a failing QVERIFY returns at once and would leave later tests
    // in a directory that is about to be removed.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const bool fileHit = localObjectCollides(QString(), "tmp");
    const bool folderEntryHit = localObjectCollides(QString(), "/tmp");
    const bool missing = localObjectCollides(QString(), "usr");
    QDir::setCurrent(previous);
    QVERIFY(fileHit);
    QVERIFY(folderEntryHit); // /tmp of the root is a folder; ./tmp here is a file
    QVERIFY(!missing);
}

void TestScriptBuilders::deleteScript_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("script");
    // The leading slash of an entry selects the command: report.pdf gives delete, /photos gives
    // rmcol with the slash moved to the end, ./docs/photos/.
    QTest::newRow("file") << "./docs" << QStringList{"report.pdf"} << "delete './docs/report.pdf'";
    QTest::newRow("folder") << "./docs" << QStringList{"/photos"} << "rmcol './docs/photos/'";
    QTest::newRow("two files and a folder, reversed")
        << "./docs" << QStringList{"a.txt", "b.txt", "/photos"}
        << "rmcol './docs/photos/'\ndelete './docs/b.txt'\ndelete './docs/a.txt'";
    QTest::newRow("top level") << "." << QStringList{"report.pdf", "/photos"}
                               << "rmcol './photos/'\ndelete './report.pdf'";
    QTest::newRow("blanks, quote, backslash")
        << "." << QStringList{"my it's\\x"} << "delete './my it\\'s\\\\x'";
    // A folder name with characters such as ( or & yields two commands, rmcol and then delete,
    // both with the trailing slash. Reversal works on entries, not on lines: /a&b comes before /B
    // (2), yet within each pair rmcol stays first.
    QTest::newRow("folder named with punctuation: both commands, one after the other")
        << "." << QStringList{"/B (2)", "/a&b"}
        << "rmcol './a&b/'\ndelete './a&b/'\nrmcol './B (2)/'\ndelete './B (2)/'";
}

void TestScriptBuilders::deleteScript()
{
    QFETCH(QString, remote);
    QFETCH(QStringList, entries);
    QFETCH(QString, script);
    QCOMPARE(qf::deleteScript(remote, entries), script);
}

void TestScriptBuilders::newFolderScript_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("script");
    QTest::newRow("inner blank stays") << "./docs"
                                       << "new folder"
                                       << "mkcol './docs/new folder'";
    QTest::newRow("ends trimmed") << "./docs"
                                  << "  new folder \t"
                                  << "mkcol './docs/new folder'";
    // The leading 0x01 is trimmed away, but 0x7f is not: it stays at the end of the name and gets
    // the 0x16 prefix.
    QTest::newRow("control characters trimmed") << "."
                                                << "\x01x\x7f"
                                                << "mkcol './x" + V + "\x7f'";
    // A name that trims to nothing is not rejected by the builder. It still returns a command,
    // aimed at the current remote folder itself.
    QTest::newRow("blanks only: R and a slash") << "./docs"
                                                << "   "
                                                << "mkcol './docs/'";
    QTest::newRow("a quote") << "."
                             << "it's"
                             << "mkcol './it\\'s'";
}

void TestScriptBuilders::newFolderScript()
{
    QFETCH(QString, remote);
    QFETCH(QString, typed);
    QFETCH(QString, script);
    QCOMPARE(qf::newFolderScript(remote, typed), script);
}

void TestScriptBuilders::renameScript_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("script");
    // The script has two lines, and the setting must come first to be in force when the client
    // reads the move.
    QTest::newRow("file") << "./docs"
                          << "report.pdf"
                          << "old report.pdf"
                          << "unset overwrite\nmove './docs/report.pdf' './docs/old report.pdf'";
    QTest::newRow("folder source ends in a slash")
        << "./docs"
        << "/photos"
        << "pictures"
        << "unset overwrite\nmove './docs/photos/' './docs/pictures/'";
    // The typed slash is not doubled: R2/ gives ./R2/ and not ./R2//. Unlike deletion, punctuation
    // in the folder name adds no second command here.
    QTest::newRow("folder named with punctuation, slash typed")
        << "."
        << "/R (1)"
        << "R2/"
        << "unset overwrite\nmove './R (1)/' './R2/'";
    // Blanks at the ends survive, in contrast to the new folder name, which is trimmed.
    QTest::newRow("name not trimmed") << "."
                                      << "a"
                                      << " b "
                                      << "unset overwrite\nmove './a' './ b '";
    QTest::newRow("slash in the name moves below R")
        << "."
        << "a.txt"
        << "sub/a.txt"
        << "unset overwrite\nmove './a.txt' './sub/a.txt'";
    // Equal names are not short-circuited into an empty script; the move is written with the same
    // path twice.
    QTest::newRow("same name sent all the same") << "."
                                                 << "a"
                                                 << "a"
                                                 << "unset overwrite\nmove './a' './a'";
}

void TestScriptBuilders::renameScript()
{
    QFETCH(QString, remote);
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, script);
    QCOMPARE(qf::renameScript(remote, entry, name), script);
}

void TestScriptBuilders::patternNames_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("culprit");
    // The culprit is the first name holding a pattern character, or an empty string when there is
    // none. One table serves three functions, so a column that the chosen operation does not use
    // is left empty.
    QTest::newRow("delete: plain names") << "delete"
                                         << "a.txt|/photos"
                                         << ""
                                         << "";
    // The search follows list order, not the reversed order of the script, so /x*y is reported
    // before q?.txt. It is returned as listed, with its leading slash.
    QTest::newRow("delete: the first offending entry") << "delete"
                                                       << "a.txt|/x*y|q?.txt"
                                                       << ""
                                                       << "/x*y";
    QTest::newRow("delete: bracket") << "delete"
                                     << "a[1].txt"
                                     << ""
                                     << "a[1].txt";
    QTest::newRow("new folder: plain") << "mkcol"
                                       << ""
                                       << "new folder"
                                       << "";
    // The name is reported after trimming, in the form the script would use.
    QTest::newRow("new folder: star, trimmed") << "mkcol"
                                               << ""
                                               << " new*dir "
                                               << "new*dir";
    QTest::newRow("rename: plain") << "move"
                                   << "a.txt"
                                   << "b.txt"
                                   << "";
    QTest::newRow("rename: source") << "move"
                                    << "q?.txt"
                                    << "r.txt"
                                    << "q?.txt";
    QTest::newRow("rename: target") << "move"
                                    << "/photos"
                                    << "pic[s]"
                                    << "pic[s]";
}

void TestScriptBuilders::patternNames()
{
    QFETCH(QString, operation);
    QFETCH(QString, entry);
    QFETCH(QString, name);
    QFETCH(QString, culprit);
    // Delete rows pack their entry list into one string separated by |, so no entry in this table
    // may contain that character. An operation other than delete or mkcol runs the rename check.
    if (operation == "delete")
        QCOMPARE(firstPatternEntry("./docs", entry.split('|')), culprit);
    else if (operation == "mkcol")
        QCOMPARE(patternInNewFolder("./docs", name), culprit);
    else
        QCOMPARE(patternInRename("./docs", entry, name), culprit);
}

void TestScriptBuilders::uploadScript_data()
{
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QList<UploadNode>>("nodes");
    QTest::addColumn<QString>("script");
    // A node holds the full local path first and then the name, which is joined to the remote
    // folder. The put command keeps that order, local source before remote target.
    QTest::newRow("one file") << "./docs" << QList<UploadNode>{{"/home/alice/Docs/a.txt", "a.txt"}}
                              << "put '/home/alice/Docs/a.txt' './docs/a.txt'";
    QTest::newRow("tree order reversed, no final break")
        << "./docs"
        << QList<UploadNode>{{"/home/alice/Docs/a.txt", "a.txt"},
                             {"/home/alice/Docs/b.txt", "b.txt"}}
        << "put '/home/alice/Docs/b.txt' './docs/b.txt'\n"
           "put '/home/alice/Docs/a.txt' './docs/a.txt'";
    QTest::newRow("top level") << "." << QList<UploadNode>{{"/h/a.txt", "a.txt"}}
                               << "put '/h/a.txt' './a.txt'";
    QTest::newRow("awkward names") << "." << QList<UploadNode>{{"/h/it's $x\\y", "it's $x\\y"}}
                                   << "put '/h/it\\'s $x\\\\y' './it\\'s $x\\\\y'";
}

void TestScriptBuilders::uploadScript()
{
    QFETCH(QString, remote);
    QFETCH(QList<UploadNode>, nodes);
    QFETCH(QString, script);
    QCOMPARE(qf::uploadScript(remote, nodes), script);
}

void TestScriptBuilders::remoteNames_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    // Matching is exact, after one trailing slash or backslash is taken off the stored entry:
    // notes/ matches notes, while notes// becomes notes/ and does not. A leading slash is kept,
    // which is why /photos never equals photos.
    QTest::newRow("same file name") << QStringList{"b", "a.txt"} << "a.txt" << true;
    QTest::newRow("letter case counts") << QStringList{"A.txt"} << "a.txt" << false;
    QTest::newRow("remote folder never matches") << QStringList{"/photos"} << "photos" << false;
    QTest::newRow("empty list") << QStringList{} << "a.txt" << false;
    QTest::newRow("one trailing slash removed") << QStringList{"notes/"} << "notes" << true;
    QTest::newRow("one trailing backslash removed") << QStringList{"notes\\"} << "notes" << true;
    QTest::newRow("only one removed") << QStringList{"notes//"} << "notes" << false;
    QTest::newRow("no prefix match") << QStringList{"a.txt.bak"} << "a.txt" << false;
}

void TestScriptBuilders::remoteNames()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, name);
    QFETCH(bool, found);
    QCOMPARE(RemoteNameSet(entries).contains(name), found);
}

// Whatever the names, the client reads exactly one line per entry.
void TestScriptBuilders::scriptsSplitIntoOneLinePerEntry()
{
    // The names hold line feeds and carriage returns, one of them straight after a backslash, and
    // none may end a script line. The folder entry has no punctuation such as ( or &, because that
    // would add a second command and upset the count of four.
    const QStringList entries{"a\nb", "c\rd", "/e\nf", "g\\\n"};
    QCOMPARE(splitScriptLines(qf::deleteScript(".", entries)).size(), entries.size());
    // The window downloads folders by a copy of folders, never through this script.
    const QStringList files{"a\nb", "c\rd", "g\\\n"};
    QCOMPARE(splitScriptLines(qf::downloadScript(".", "/h/", files)).size(), files.size());
    // Two lines are expected for a single rename, the overwrite setting and the move, although
    // both names contain a line feed.
    QCOMPARE(splitScriptLines(qf::renameScript(".", "a\nb", "c\nd")).size(), 2);
}

// The guiless variant runs the tests under QCoreApplication, so no display is needed. The moc
// output is included after it because the Q_OBJECT class is defined in a source file rather than a
// header.
QTEST_GUILESS_MAIN(TestScriptBuilders)
#include "tst_scriptbuilders.moc"
