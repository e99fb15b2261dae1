/*
 * Checks how a copy is planned and reported, without running a client. A plan is filled by walking
 * a local folder or from remote listings, then marked with what the target side already holds,
 * then turned into a job with the client's script lines; the outcomes end in a summary text. The
 * local side uses real files in temporary folders, while the remote side is a hash of listings
 * keyed by folder path, with "" for the top. Plans are mostly compared as flat lists of strings,
 * so the order of their items counts too.
 */
#include "copyplan.h"
#include "copyprogress.h"
#include "localfiles.h"
#include "rawtext.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

// Qt Test pairs a slot with the slot of the same name plus "_data" and runs it once for each row,
// so the two must be renamed together.
class TestCopyPlan : public QObject
{
    Q_OBJECT
private slots:
    void localWalk();
    void cancelledWalkReadsNoFurther();
    void localWalkSkips_data();
    void localWalkSkips();
    void symlinkLoopEndsTheWalk();
    void nameThatIsNotUtf8KeepsItsBytes();
    void remoteListingEntries();
    void uploadTargets_data();
    void uploadTargets();
    void foldersToListFollowTheServer();
    void localTargets();
    void localLinksToFoldersAreNotWrittenThrough_data();
    void localLinksToFoldersAreNotWrittenThrough();
    void targetsListingsMayHaveLeftOut_data();
    void targetsListingsMayHaveLeftOut();
    void checkedTargetsCountAsThere();
    void downloadScript_data();
    void downloadScript();
    void downloadWritesOnlyBelowItsFolder_data();
    void downloadWritesOnlyBelowItsFolder();
    void uploadScript_data();
    void uploadScript();
    void datesReachThePlan();
    void ifNewerCopiesOnlyOverOlderFiles_data();
    void ifNewerCopiesOnlyOverOlderFiles();
    void byteText_data();
    void byteText();
    void progressText_data();
    void progressText();
    void progressPosition_data();
    void progressPosition();
    void fdinfo_data();
    void fdinfo();
    void summary_data();
    void summary();
};

namespace {

// The figures of a whole copy, without files under way.
CopyProgress figures(int filesDone, int filesTotal, quint64 bytesDone, quint64 bytesTotal,
                     double bytesPerSecond, int secondsLeft)
{
    CopyProgress progress;
    progress.filesDone = filesDone;
    progress.filesTotal = filesTotal;
    progress.bytesDone = bytesDone;
    progress.bytesTotal = bytesTotal;
    progress.bytesPerSecond = bytesPerSecond;
    progress.secondsLeft = secondsLeft;
    return progress;
}

// Writes the items in plan order, so that one comparison covers kind, path, order and the mark for
// what is there: a folder "d" already on the target gives "D d (exists)".
QStringList relatives(const CopyPlan &plan)
{
    QStringList out;
    for (const CopyItem &item : plan.items)
        out << (item.folder ? QStringLiteral("D ") : QStringLiteral("F ")) + item.relative +
                   (item.exists ? QStringLiteral(" (exists)") : QString());
    return out;
}

QStringList skips(const CopyPlan &plan)
{
    QStringList out;
    for (const CopySkip &skip : plan.skipped)
        out << skip.relative;
    return out;
}

// A slash at the start of the name makes the entry a folder: "/sub" is a folder, "a b.txt" a file.
// Text in `unusable` is the reason why the entry cannot be copied. The date stays unset.
RemoteEntry entry(const QString &name, quint64 size = 0, const QString &unusable = {})
{
    RemoteEntry e;
    e.name = name;
    e.size = size;
    e.unusable = unusable;
    return e;
}

using Listings = QHash<QString, QList<RemoteEntry>>;

} // namespace

// The alias is needed here: written out, the hash type has a comma, which the macro would take as
// the border between two arguments.
Q_DECLARE_METATYPE(Listings)
Q_DECLARE_METATYPE(qf::CopyPlan)
Q_DECLARE_METATYPE(qf::CopyProgress)
Q_DECLARE_METATYPE(QList<qf::CopyReport>)
Q_DECLARE_METATYPE(QList<qf::CopySkip>)

void TestCopyPlan::localWalk()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/top");
    // Nothing has created the folder "top" yet; the test relies on writeFile making the missing
    // parents.
    QVERIFY(writeFile(root + QStringLiteral("/b.txt"), "bb"));
    QVERIFY(writeFile(root + QStringLiteral("/a dir/ünï 'q'.txt"), "12345"));
    QVERIFY(writeFile(root + QStringLiteral("/a dir/deep/er/x"), ""));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/empty")));
    QVERIFY(QFile::link(root + QStringLiteral("/b.txt"), root + QStringLiteral("/link to b")));

    CopyPlan plan;
    addLocalTree(plan, root, QStringLiteral("top"));
    // A folder stands before its contents, so it can be made before anything is written into it.
    // Files and folders of one level are mixed in the order of their names: "a dir", "b.txt",
    // "empty", "link to b".
    QCOMPARE(relatives(plan),
             QStringList({"D top", "D top/a dir", "D top/a dir/deep", "D top/a dir/deep/er",
                          "F top/a dir/deep/er/x", "F top/a dir/ünï 'q'.txt", "F top/b.txt",
                          "D top/empty", "F top/link to b"}));
    QVERIFY(plan.skipped.isEmpty());
    // A link to a file is copied as the file: its size is the file's, its source the link.
    QCOMPARE(plan.items.last().size, 2u);
    QCOMPARE(plan.items.last().source, root + QStringLiteral("/link to b"));
    // Index 5 is "ünï 'q'.txt", counted from "top" at 0; its content "12345" has five bytes.
    QCOMPARE(plan.items.at(5).size, 5u);
}

void TestCopyPlan::cancelledWalkReadsNoFurther()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/big");
    for (int i = 0; i < 50; ++i)
        QVERIFY(writeFile(root + QStringLiteral("/f%1/x").arg(i), "x"));
    // The flag is set before the walk begins, so the result does not depend on timing.
    const std::atomic<bool> cancel{true};
    CopyPlan plan;
    addLocalTree(plan, root, QStringLiteral("big"), &cancel);
    // Not one folder below the top was entered: the walk stopped at its first check.
    QVERIFY2(plan.items.size() <= 1, qPrintable(relatives(plan).join(u',')));
    const std::atomic<bool> goOn{false};
    CopyPlan whole;
    addLocalTree(whole, root, QStringLiteral("big"), &goOn);
    // The same tree with the flag down gives 101 items: the top, 50 folders and one file in each.
    // This shows that the short result above came from the flag and not from the tree.
    QCOMPARE(whole.items.size(), 1 + 2 * 50);
}

void TestCopyPlan::localWalkSkips_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("link to a folder") << "folderlink"
                                      << "not followed";
    QTest::newRow("broken link") << "broken"
                                 << "broken";
    QTest::newRow("named pipe") << "fifo"
                                << "not a regular file";
    QTest::newRow("unreadable file") << "unreadable"
                                     << "denied";
    QTest::newRow("unreadable folder") << "closedfolder"
                                       << "denied";
}

void TestCopyPlan::localWalkSkips()
{
    QFETCH(QString, kind);
    QFETCH(QString, reasonPart);
    // Mode 0 does not keep root out, so the entry would be copied and the row would fail.
    if ((kind == "unreadable" || kind == "closedfolder") && ::geteuid() == 0)
        QSKIP("root reads every file");
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/t");
    QVERIFY(writeFile(root + QStringLiteral("/keep.txt"), "k"));
    // This folder is the target of the folder link. In every row it is also copied as a folder in
    // its own right, so the link is what gets skipped, not the folder behind it.
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    // The system calls below need the path as bytes in the file system's encoding.
    const QByteArray odd = QFile::encodeName(root) + "/odd";
    const QString skipped = QStringLiteral("t/odd");
    if (kind == "folderlink") {
        // A relative link target is resolved from the folder that holds the link, so "sub" means
        // t/sub whatever the working directory is.
        QVERIFY(::symlink("sub", odd.constData()) == 0);
    } else if (kind == "broken") {
        QVERIFY(::symlink("nowhere", odd.constData()) == 0);
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(odd.constData(), 0600) == 0);
    } else if (kind == "unreadable") {
        QVERIFY(writeFile(QString::fromUtf8(odd), "secret"));
        QVERIFY(::chmod(odd.constData(), 0) == 0);
    } else if (kind == "closedfolder") {
        QVERIFY(QDir().mkpath(QString::fromUtf8(odd)));
        // The file has to be written before the mode goes to 0; afterwards nothing could be
        // created in there.
        QVERIFY(writeFile(QString::fromUtf8(odd) + "/inside", "i"));
        QVERIFY(::chmod(odd.constData(), 0) == 0);
    }
    CopyPlan plan;
    addLocalTree(plan, root, QStringLiteral("t"));
    ::chmod(odd.constData(), 0700); // so that the temporary folder can go
    // The odd entry must not appear among the items at all. For the closed folder this means that
    // no empty copy of it is planned either.
    QCOMPARE(relatives(plan), QStringList({"D t", "F t/keep.txt", "D t/sub"}));
    QCOMPARE(skips(plan), QStringList({skipped}));
    QVERIFY2(plan.skipped.first().reason.contains(reasonPart, Qt::CaseInsensitive),
             qPrintable(plan.skipped.first().reason));
}

void TestCopyPlan::symlinkLoopEndsTheWalk()
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/loop");
    QVERIFY(writeFile(root + QStringLiteral("/a/f"), "f"));
    // a/back points at the top, a/self at its own folder: followed, either would loop.
    QVERIFY(QFile::link(root, root + QStringLiteral("/a/back")));
    // The target "." is taken from the link's own folder, so a/self leads back to a.
    QVERIFY(QFile::link(QStringLiteral("."), root + QStringLiteral("/a/self")));
    CopyPlan plan;
    addLocalTree(plan, root, QStringLiteral("loop"));
    QCOMPARE(relatives(plan), QStringList({"D loop", "D loop/a", "F loop/a/f"}));
    // Both links are reported, so the user learns what is missing from the copy, and the walk ends
    // after the one real file.
    QCOMPARE(skips(plan), QStringList({"loop/a/back", "loop/a/self"}));
}

void TestCopyPlan::nameThatIsNotUtf8KeepsItsBytes()
{
    QTemporaryDir dir;
    const QByteArray root = QFile::encodeName(dir.path()) + "/r";
    QVERIFY(::mkdir(root.constData(), 0700) == 0);
    // The single byte 0xE9 at the end is not valid UTF-8, so an ordinary conversion to QString
    // would lose it.
    const QByteArray latin = root + "/caf\xe9";
    FILE *file = ::fopen(latin.constData(), "w");
    QVERIFY(file);
    ::fputs("abc", file);
    ::fclose(file);
    CopyPlan plan;
    addLocalTree(plan, decodeRaw(root), QStringLiteral("r"));
    ::unlink(latin.constData()); // the temporary folder's removal cannot name it
    QCOMPARE(plan.items.size(), 2);
    // The expected path goes through decodeRaw too, since the undecodable byte has no plain
    // spelling in a QString.
    QCOMPARE(plan.items.last().relative, QStringLiteral("r/") + decodeRaw("caf\xe9"));
    // Turning the source back into bytes must give the very name on disk, or the client would be
    // told to read a file that does not exist.
    QCOMPARE(encodeRaw(plan.items.last().source), latin);
    QCOMPARE(plan.items.last().size, 3u);
}

void TestCopyPlan::remoteListingEntries()
{
    CopyPlan plan;
    const QList<RemoteEntry> entries{entry("/sub (1)"),
                                     entry("/pat*tern"),
                                     entry("a b.txt", 12),
                                     entry("twice", 1, "two entries of this name"),
                                     entry("/gone", 0, "no exact name"),
                                     entry("/ü")};
    // Adds the contents of "top" to the plan, not "top" itself, and returns the folders to be
    // listed next.
    const QStringList next = addRemoteListing(plan, QStringLiteral("top"), entries);
    // Folders that are skipped are not returned: "/pat*tern" has a character that the client reads
    // as a pattern, and "/gone" comes with a reason against it.
    QCOMPARE(next, QStringList({"top/sub (1)", "top/ü"}));
    // The function without a plan must pick the same folders in the same order, so that what is
    // listed and what is planned stay in step.
    QCOMPARE(remoteFoldersToDownload(QStringLiteral("top"), entries), next);
    QCOMPARE(relatives(plan), QStringList({"D top/sub (1)", "F top/a b.txt", "D top/ü"}));
    QCOMPARE(plan.items.at(1).size, 12u);
    // The slash that marks a folder is gone from the path: "/gone" under "top" becomes "top/gone".
    QCOMPARE(skips(plan), QStringList({"top/pat*tern", "top/twice", "top/gone"}));
    QCOMPARE(plan.skipped.at(1).reason, QStringLiteral("two entries of this name"));
}

void TestCopyPlan::uploadTargets_data()
{
    QTest::addColumn<Listings>("listings");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("skipped");
    // The plan as it looks when nothing of it is on the server: no item marked and none left out.
    const QStringList all{"D d", "F d/f", "D d/s", "F d/s/g", "F top.txt"};
    QTest::newRow("nothing on the server") << Listings{{"", {}}} << all << QStringList();
    // "d" is there and its listing shows "f". "d/s" is missing from that listing, so it and the
    // file in it count as new.
    QTest::newRow("folder there, listed, with one of the files")
        << Listings{{"", {entry("/d"), entry("top.txt")}}, {"d", {entry("f")}}}
        << QStringList({"D d (exists)", "F d/f (exists)", "D d/s", "F d/s/g", "F top.txt (exists)"})
        << QStringList();
    // Kinds clash both ways: "d" is a file on the server and "/top.txt" a folder. What lies below
    // "d" goes with it and is not named separately, so two skips stand for five items.
    QTest::newRow("a file where a folder goes, a folder where a file goes")
        << Listings{{"", {entry("d"), entry("/top.txt")}}} << QStringList()
        << QStringList({"d", "top.txt"});
    QTest::newRow("letter case counts")
        << Listings{{"", {entry("/D"), entry("TOP.txt")}}} << all << QStringList();
}

void TestCopyPlan::uploadTargets()
{
    QFETCH(Listings, listings);
    QFETCH(QStringList, items);
    QFETCH(QStringList, skipped);
    CopyPlan plan;
    // The fields are: folder or not, path in the copy, local source, size, and whether the target
    // is there. The last is false throughout, so a mark in the result comes from the listings.
    plan.items = {{true, "d", "/l/d", 0, false},
                  {false, "d/f", "/l/d/f", 1, false},
                  {true, "d/s", "/l/d/s", 0, false},
                  {false, "d/s/g", "/l/d/s/g", 2, false},
                  {false, "top.txt", "/l/top.txt", 3, false}};
    markRemoteTargets(plan, listings);
    QCOMPARE(relatives(plan), items);
    QCOMPARE(skips(plan), skipped);
}

void TestCopyPlan::foldersToListFollowTheServer()
{
    CopyPlan plan;
    plan.items = {{true, "d", "", 0, false},     {true, "d/s", "", 0, false},
                  {true, "d/s/t", "", 0, false}, {true, "n", "", 0, false},
                  {true, "n/m", "", 0, false},   {true, "p[1]", "", 0, false}};
    Listings listings{{"", {entry("/d"), entry("/p[1]"), entry("n")}},
                      {"d", {entry("/s")}},
                      {"d/s", {entry("other")}}};
    // "n" is a file on the server: nothing below it is listed.
    const RemoteFoldersToList foldersToList(plan);
    // Called with a folder and its listing, it returns the subfolders that are both in the plan
    // and on the server. Of the three names listed at the top just "d" remains: "p[1]" is a
    // pattern and "n" a file.
    QCOMPARE(foldersToList("", listings.value("")), QStringList({"d"}));
    QCOMPARE(foldersToList("d", listings.value("d")), QStringList({"d/s"}));
    // The plan has "d/s/t", but the server shows nothing except "other" there, so the descent
    // ends: a folder that is not there needs no listing.
    QCOMPARE(foldersToList("d/s", listings.value("d/s")), QStringList());
    // A folder the client would read as a pattern is never listed, and never made; nor is
    // one that would take the place of a file.
    markRemoteTargets(plan, listings);
    // "p[1]" comes first although the plan holds "n" before it, so this list is not in plan order.
    // "n/m" is dropped along with "n" and gets no entry.
    QCOMPARE(skips(plan), QStringList({"p[1]", "n"}));
}

void TestCopyPlan::localTargets()
{
    QTemporaryDir dir;
    // The target folder is passed with its closing slash; the relative paths are appended to it
    // directly.
    const QString base = dir.path() + QLatin1Char('/');
    QVERIFY(writeFile(base + QStringLiteral("d/f"), "old"));
    QVERIFY(writeFile(base + QStringLiteral("clash"), "a file where a folder goes"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("d/g")));
    CopyPlan plan;
    plan.items = {{true, "d", "", 0, false},     {false, "d/f", "", 3, false},
                  {false, "d/g", "", 3, false},  {false, "d/new", "", 3, false},
                  {true, "clash", "", 0, false}, {false, "clash/in", "", 1, false}};
    markLocalTargets(plan, base);
    QCOMPARE(relatives(plan), QStringList({"D d (exists)", "F d/f (exists)", "F d/new"}));
    // "d/g" is a folder where a file should go, "clash" a file where a folder should go.
    // "clash/in" disappears with its folder without a skip of its own.
    QCOMPARE(skips(plan), QStringList({"d/g", "clash"}));
}

// A link to a folder in the place of a folder of the copy, or on the way to a file, is
// never written through: the folder and all below it are skipped and named.
void TestCopyPlan::localLinksToFoldersAreNotWrittenThrough_data()
{
    QTest::addColumn<QString>("linked"); // where the link stands, below the target folder
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("skipped");
    // With the top folder itself a link, nothing is left to copy; the three items below it are
    // covered by the one skip.
    QTest::newRow("the copied folder itself") << "p" << QStringList() << QStringList({"p"});
    // "p/in/b" is dropped with its folder, while "p/a", which lies beside the link, is still
    // copied.
    QTest::newRow("a folder inside it")
        << "p/in" << QStringList({"D p (exists)", "F p/a"}) << QStringList({"p/in"});
    QTest::newRow("in a file's place")
        << "p/a" << QStringList({"D p (exists)", "D p/in (exists)", "F p/in/b"})
        << QStringList({"p/a"});
}

void TestCopyPlan::localLinksToFoldersAreNotWrittenThrough()
{
    QFETCH(QString, linked);
    QFETCH(QStringList, items);
    QFETCH(QStringList, skipped);
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/got/");
    const QString outside = dir.path() + QStringLiteral("/outside");
    // The folder behind the link has an "in" as well. If the link were followed, p/in would be
    // found in place and the copy would end up outside the target.
    QVERIFY(QDir().mkpath(outside + QStringLiteral("/in")));
    QVERIFY(QDir().mkpath(base + QStringLiteral("p/in")));
    // A link cannot be made where something stands already. In the row "p/a" there is nothing to
    // remove, and removeRecursively still returns true for a folder that does not exist.
    QVERIFY(QDir(base + linked).removeRecursively());
    QVERIFY(QFile::link(outside, base + linked));
    CopyPlan plan;
    plan.items = {{true, "p", "", 0, false},
                  {false, "p/a", "", 1, false},
                  {true, "p/in", "", 0, false},
                  {false, "p/in/b", "", 1, false}};
    markLocalTargets(plan, base);
    QCOMPARE(relatives(plan), items);
    QCOMPARE(skips(plan), skipped);
    // value(0) yields an empty skip if the list is empty, so the comparison fails with a message
    // instead of an assertion.
    const QString reason = plan.skipped.value(0).reason;
    // In a file's place the link is reported like a folder, since a folder is what the file would
    // meet; in a folder's place it is reported as a link.
    QCOMPARE(reason, linked.endsWith(QStringLiteral("/a"))
                         ? QStringLiteral("a folder of that name is there already")
                         : QStringLiteral("symbolic link to a folder, not followed"));
}

// Names a server may leave out of its listings are asked about one by one, where the
// listing of their folder is all the plan has; a name the listing shows, a folder never
// listed (it is made anew) and a name of any other form are not.
void TestCopyPlan::targetsListingsMayHaveLeftOut_data()
{
    QTest::addColumn<Listings>("listings");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QStringList>("unseen");
    const Listings top{{"", {entry("/d"), entry("visible.txt")}}, {"d", {entry("f")}}};
    // Left to ask about are names with a leading dot or a "%". ".hidden/f" is not among them, as
    // the listings have no entry for ".hidden", and ".pat*" is left out as a pattern.
    QTest::newRow("hidden names in listed folders")
        << top << QStringList() << QStringList({".dotfile", ".hidden", "d/.x", "d/50%.txt"});
    QTest::newRow("listed where the server shows them")
        << Listings{{"", {entry("/d"), entry(".dotfile"), entry("/.hidden")}},
                    {"d", {entry(".x"), entry("50%.txt")}}}
        << QStringList() << QStringList();
    // Names answered for already are taken out of the result, so asking goes on with the other two
    // and comes to an end.
    QTest::newRow("asked already")
        << top << QStringList({".dotfile", "d/.x"}) << QStringList({".hidden", "d/50%.txt"});
    // "d" is on the server, but its own listing is missing here, so nothing is asked about "d/.x"
    // and "d/50%.txt".
    QTest::newRow("a folder not listed")
        << Listings{{"", {entry("/d")}}} << QStringList() << QStringList({".dotfile", ".hidden"});
}

void TestCopyPlan::targetsListingsMayHaveLeftOut()
{
    QFETCH(Listings, listings);
    QFETCH(QStringList, checked);
    QFETCH(QStringList, unseen);
    CopyPlan plan;
    plan.items = {{false, "visible.txt", "", 1, false}, {false, ".dotfile", "", 1, false},
                  {true, ".hidden", "", 0, false},      {false, ".hidden/f", "", 1, false},
                  {true, ".pat*", "", 0, false},        {true, "d", "", 0, false},
                  {false, "d/f", "", 1, false},         {false, "d/.x", "", 1, false},
                  {false, "d/50%.txt", "", 1, false}};
    QCOMPARE(unseenRemoteTargets(plan, listings, QSet<QString>(checked.cbegin(), checked.cend())),
             unseen);
}

// What the server said of a target the listing left out counts as the listing would have:
// the question names such a file, and Skip existing leaves it alone.
void TestCopyPlan::checkedTargetsCountAsThere()
{
    CopyPlan plan;
    plan.items = {{false, "visible.txt", "/l/visible.txt", 1, false},
                  {false, ".dotfile", "/l/.dotfile", 1, false},
                  {true, ".hidden", "/l/.hidden", 0, false},
                  {false, ".hidden/f", "/l/.hidden/f", 1, false},
                  {false, ".new", "/l/.new", 1, false}};
    Listings listings{{"", {entry("visible.txt")}}};
    // The last argument tells whether the target is a folder: false adds ".dotfile" as a file,
    // true adds ".hidden" as a folder.
    addCheckedTarget(listings, ".dotfile", false);
    addCheckedTarget(listings, ".hidden", true);
    // A folder found by asking needs a listing of its own, or ".hidden/f" would count as new and
    // not be marked.
    listings.insert(".hidden", {entry("f")});
    markRemoteTargets(plan, listings);
    QCOMPARE(relatives(plan),
             QStringList({"F visible.txt (exists)", "F .dotfile (exists)", "D .hidden (exists)",
                          "F .hidden/f (exists)", "F .new"}));
    const CopyJob skipping = uploadJob(plan, ".", ReplaceExisting::None);
    // No "mkcol" for ".hidden", because it is there. The one file that is new remains.
    QCOMPARE(skipping.lines, QStringList({"put '/l/.new' './.new'"}));
    // The three are "visible.txt", ".dotfile" and ".hidden/f"; the existing folder is not counted.
    QCOMPARE(skipping.existingSkipped, 3);
}

// One item of each sort: a folder and a file that are there, and a folder and a file that are new.
// The names hold an apostrophe and a blank to bring out the quoting, and the skip must come
// through to the job unchanged.
static CopyPlan mixedPlan()
{
    CopyPlan plan;
    plan.items = {{true, "d", "/l/d", 0, true},
                  {false, "d/it's", "/l/d/it's", 5, true},
                  {true, "d/new", "/l/d/new", 0, false},
                  {false, "d/new/a b", "/l/d/new/a b", 7, false}};
    plan.skipped = {{"d/link", "symbolic link to a folder, not followed"}};
    return plan;
}

void TestCopyPlan::downloadScript_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("existingSkipped");
    // An apostrophe inside a quoted name gets a backslash: d/it's is written 'd/it\'s' in the
    // script. The new folder has no line of its own, as local folders are handed over in
    // job.localFolders.
    QTest::newRow("overwrite") << true
                               << QStringList({"get './docs/d/it\\'s' '/t/d/it\\'s'",
                                               "get './docs/d/new/a b' '/t/d/new/a b'"})
                               << 0;
    QTest::newRow("skip existing")
        << false << QStringList({"get './docs/d/new/a b' '/t/d/new/a b'"}) << 1;
}

void TestCopyPlan::downloadScript()
{
    QFETCH(bool, overwrite);
    QFETCH(QStringList, lines);
    QFETCH(int, existingSkipped);
    const CopyJob job = downloadJob(mixedPlan(), "./docs", "/t/",
                                    overwrite ? ReplaceExisting::All : ReplaceExisting::None);
    QVERIFY(job.download);
    QCOMPARE(job.lines, lines);
    QCOMPARE(job.localFolders, QStringList({"/t/d/new"})); // d is there already
    QCOMPARE(job.existingSkipped, existingSkipped);
    // In a download each line fetches one file, so the two counts agree.
    QCOMPARE(job.totalFiles, lines.size());
    // Replacing counts both files, 5 + 7 = 12 bytes. Leaving the existing one out takes its 5
    // bytes off the total, so the progress can still reach its end.
    QCOMPARE(job.totalBytes, overwrite ? 12u : 7u);
    QCOMPARE(job.lineInfo.size(), lines.size());
    // "d/new/a b" is the last line in both rows, with or without the existing file before it.
    QCOMPARE(job.lineInfo.last().local, QStringLiteral("/t/d/new/a b"));
    QCOMPARE(job.skipped, mixedPlan().skipped);
}

void TestCopyPlan::downloadWritesOnlyBelowItsFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("climbs") << "../../.bashrc";
    // The path begins inside "d", but its two steps up lead out of the target folder, so looking
    // at the start of a path is not enough.
    QTest::newRow("climbs from a folder") << "d/../../victim.txt";
    // This path and the next would stay inside the target folder; they are refused because of
    // their form.
    QTest::newRow("dot") << "d/./x";
    QTest::newRow("empty segment") << "d//x";
    // The zero is appended as a QChar, since a C string would end at it and the row would test
    // plain "d/a".
    QTest::newRow("zero byte") << QStringLiteral("d/a") + QChar(0) + "b";
}

// Names reach a plan from what a server says; whatever got through, no path outside the
// target folder is ever written or made.
void TestCopyPlan::downloadWritesOnlyBelowItsFolder()
{
    QFETCH(QString, relative);
    CopyPlan plan;
    // The bad path appears twice, as a file and as the parent of a folder, because files end up in
    // script lines and folders in localFolders. Both ways have to be closed.
    plan.items = {{true, "d", {}, 0, false},
                  {false, "d/good.txt", {}, 3, false},
                  {false, relative, {}, 4, false},
                  {true, relative + "/sub", {}, 0, false}};
    const CopyJob job = downloadJob(plan, "./docs", "/t/", ReplaceExisting::All);
    QCOMPARE(job.lines, QStringList({"get './docs/d/good.txt' '/t/d/good.txt'"}));
    QCOMPARE(job.localFolders, QStringList({"/t/d"}));
    QCOMPARE(job.totalFiles, 1);
    // Refused items are named to the user as skips and do not vanish silently.
    QCOMPARE(job.skipped.size(), 2);
    QCOMPARE(job.skipped.at(0).relative, relative);
}

void TestCopyPlan::uploadScript_data()
{
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QStringList>("lines");
    // The "mkcol" has to come before the "put" into that folder, or the server would have no place
    // for the file. "d" is there already and needs none.
    QTest::newRow("overwrite") << true
                               << QStringList({"put '/l/d/it\\'s' './docs/d/it\\'s'",
                                               "mkcol './docs/d/new'",
                                               "put '/l/d/new/a b' './docs/d/new/a b'"});
    QTest::newRow("skip existing")
        << false << QStringList({"mkcol './docs/d/new'", "put '/l/d/new/a b' './docs/d/new/a b'"});
}

void TestCopyPlan::uploadScript()
{
    QFETCH(bool, overwrite);
    QFETCH(QStringList, lines);
    const CopyJob job =
        uploadJob(mixedPlan(), "./docs", overwrite ? ReplaceExisting::All : ReplaceExisting::None);
    QVERIFY(!job.download);
    QCOMPARE(job.lines, lines);
    QVERIFY(job.localFolders.isEmpty());
    QCOMPARE(job.lineInfo.size(), lines.size());
    // The folder's line counts as a folder and moves no bytes.
    QVERIFY(job.lineInfo.at(lines.size() - 2).folder);
    // One line is the "mkcol", second from the end in both rows: 3 lines make 2 files, and 2 lines
    // make 1.
    QCOMPARE(job.totalFiles, lines.size() - 1);
    // Line feeds stand between the lines; none follows the last one.
    QCOMPARE(job.script(), lines.join('\n'));
}

namespace {

// 2026-12-18 10:00:00 UTC and a number of seconds from it.
QDateTime at(int seconds)
{
    return QDateTime(QDate(2026, 12, 18), QTime(10, 0), QTimeZone::utc()).addSecs(seconds);
}

// Sets the access time and the modification time to the same full second. The nanoseconds are
// zero, so the date read back equals `when` exactly. Returns false if the system refuses.
bool setModified(const QString &path, const QDateTime &when)
{
    const timespec times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

// The dates compared are those of the source and of the target: a local file's mtime, a
// remote file's date from the server's answer, whichever side each is on.
void TestCopyPlan::datesReachThePlan()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString local = dir.path() + "/up/a.txt";
    QVERIFY(writeFile(local, "new"));
    QVERIFY(setModified(local, at(60)));

    CopyPlan upload;
    addLocalTree(upload, dir.path() + "/up", "up");
    RemoteEntry there = entry("a.txt", 3);
    there.modified = at(0);
    // The listing of "" has to show "up" as a folder and the listing of "up" the file; without the
    // first, the folder would count as new.
    markRemoteTargets(upload, {{"", {entry("/up")}}, {"up", {there}}});
    QCOMPARE(upload.items.size(), 2);
    // In an upload the source date is the local file's 60 s, and the target date is the 0 s from
    // the listing.
    QCOMPARE(upload.items.at(1).sourceModified, at(60));
    QCOMPARE(upload.items.at(1).targetModified, at(0));

    CopyPlan download;
    // With "" as the folder, the path becomes "up", without a slash in front, so it fits below the
    // local base later.
    addRemoteListing(download, "", {entry("/up")});
    RemoteEntry offered = entry("a.txt", 3);
    offered.modified = at(30);
    addRemoteListing(download, "up", {offered});
    // The base is the temporary folder, so "up/a.txt" meets the file made above, whose date now
    // serves as the target's.
    markLocalTargets(download, dir.path() + '/');
    QCOMPARE(download.items.at(1).sourceModified, at(30));
    QCOMPARE(download.items.at(1).targetModified, at(60));
    // The fields count the existing files and those with a later source, then name those without a
    // date. One file is there, and 30 s against 60 s is not later.
    QCOMPARE(download.existingDates(), (DateCount{1, 0, {}}));
}

void TestCopyPlan::ifNewerCopiesOnlyOverOlderFiles_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<QStringList>("lines");
    // The same plan goes both ways. An upload also makes "d/sub", which is marked as there just
    // for the download, so the download has two lines and the upload three.
    for (const bool download : {false, true}) {
        const char *direction = download ? "download" : "upload";
        const QStringList lines =
            download
                ? QStringList{"get './r/d/newer' '/t/d/newer'", "get './r/d/fresh' '/t/d/fresh'"}
                : QStringList{"put '/l/d/newer' './r/d/newer'", "mkcol './r/d/sub'",
                              "put '/l/d/fresh' './r/d/fresh'"};
        QTest::addRow("%s", direction) << download << lines;
    }
}

// Only files there already whose source is later are replaced; new files are copied as
// always; files of the same second, later ones and those without a date are left.
void TestCopyPlan::ifNewerCopiesOnlyOverOlderFiles()
{
    QFETCH(bool, download);
    QFETCH(QStringList, lines);
    // An item counts as there if it has a target date. "undated" is the exception, there without a
    // date; "fresh" has no date because it is not there.
    const auto file = [](const QString &name, const QDateTime &source, const QDateTime &target) {
        CopyItem item(false, "d/" + name, "/l/d/" + name, 1, target.isValid() || name == "undated");
        item.sourceModified = source;
        item.targetModified = target;
        return item;
    };
    CopyPlan plan;
    plan.items = {{true, "d", "/l/d", 0, true},
                  file("newer", at(2), at(1)),
                  file("same", at(1).addMSecs(700), at(1)),
                  file("older", at(1), at(2)),
                  file("undated", at(2), {}),
                  {true, "d/sub", "/l/d/sub", 0, download},
                  file("fresh", at(0), {})};
    // Four files are there: "newer", "same", "older" and "undated". One has a later source: the
    // 700 ms of "same" do not count, since full seconds are compared. Folders and "fresh" stay out
    // of the figures.
    QCOMPARE(plan.existingDates(), (DateCount{4, 1, {"d/undated"}}));
    const CopyJob job = download ? downloadJob(plan, "./r", "/t/", ReplaceExisting::Older)
                                 : uploadJob(plan, "./r", ReplaceExisting::Older);
    QCOMPARE(job.lines, lines);
    // Left as they are: "same", "older" and "undated". Without a date nothing shows that the
    // source is later, so the target is kept.
    QCOMPARE(job.existingSkipped, 3);
    QCOMPARE(job.totalFiles, 2);
}

void TestCopyPlan::byteText_data()
{
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("bytes") << quint64(999) << "999 B";
    // Units go in steps of 1000, not 1024, and from kB on there is one decimal.
    QTest::newRow("kilobytes") << quint64(1000) << "1.0 kB";
    // 999960 bytes are 999.96 kB, which one decimal would show as "1000.0 kB". The unit must
    // therefore be chosen with the rounding in mind.
    QTest::newRow("rounds up into the next unit") << quint64(999960) << "1.0 MB";
    QTest::newRow("megabytes") << quint64(1234567) << "1.2 MB";
    QTest::newRow("gigabytes") << quint64(12345678901) << "12.3 GB";
}

void TestCopyPlan::byteText()
{
    QFETCH(quint64, bytes);
    QFETCH(QString, text);
    // The slot has the same name as the function and hides it, so the namespace is needed to avoid
    // a call to the slot itself.
    QCOMPARE(qf::byteText(bytes), text);
}

void TestCopyPlan::progressText_data()
{
    QTest::addColumn<CopyProgress>("progress");
    QTest::addColumn<QString>("text");
    // A speed of 0 and -1 seconds stand for "not known"; both parts are then left out of the text.
    QTest::newRow("speed not known yet")
        << figures(0, 12, 0, 5000000, 0, -1) << "0 of 12 files, 0 B of 5.0 MB";
    // The 5 seconds are handed in and shown as given; the text function does not work them out
    // from the bytes and the speed.
    QTest::newRow("under way") << figures(3, 12, 1200000, 5000000, 800000, 5)
                               << "3 of 12 files, 1.2 MB of 5.0 MB, 800.0 kB/s, 5 s left";
}

void TestCopyPlan::progressText()
{
    QFETCH(CopyProgress, progress);
    QFETCH(QString, text);
    QCOMPARE(qf::progressText(progress), text);
}

void TestCopyPlan::progressPosition_data()
{
    QTest::addColumn<CopyProgress>("progress");
    QTest::addColumn<int>("position");
    QTest::newRow("by bytes") << figures(1, 4, 250, 1000, 0, -1) << 250;
    // 1500 of 1000 bytes would give position 1500. A file may grow after it was planned, so the
    // position stops at the maximum.
    QTest::newRow("bytes past the plan stay at the end")
        << figures(4, 4, 1500, 1000, 0, -1) << 1000;
    // With no bytes in total there is nothing to divide by, so the files decide: 1 of 4 on a scale
    // of 1000 is 250.
    QTest::newRow("empty files: by files") << figures(1, 4, 0, 0, 0, -1) << 250;
    // Both totals are zero. The bar stands at its end, as nothing is left to do.
    QTest::newRow("nothing to copy") << figures(0, 0, 0, 0, 0, -1) << 1000;
}

void TestCopyPlan::progressPosition()
{
    QFETCH(CopyProgress, progress);
    QFETCH(int, position);
    QCOMPARE(qf::progressPosition(progress, 1000), position);
}

void TestCopyPlan::fdinfo_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("position"); // -1: none
    QTest::newRow("as the kernel writes it")
        << QByteArray("pos:\t1048576\nflags:\t0100000\nmnt_id:\t29\nino:\t4063235\n")
        << qint64(1048576);
    QTest::newRow("start of the file") << QByteArray("pos:\t0\nflags:\t02\n") << qint64(0);
    // The line is found by its label wherever it stands, and a missing line feed at the end does
    // no harm.
    QTest::newRow("pos not first") << QByteArray("flags:\t02\npos:\t77") << qint64(77);
    QTest::newRow("empty") << QByteArray() << qint64(-1);
    // Text that is no number yields no position; taken as 0 it would look like a transfer that has
    // just begun.
    QTest::newRow("garbled") << QByteArray("pos:\tabc\n") << qint64(-1);
}

void TestCopyPlan::fdinfo()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, position);
    const auto found = fdinfoPosition(text);
    // The -1 in the table stands for an empty result, which differs from position 0, a valid one
    // at the start of the file.
    QCOMPARE(found.has_value(), position >= 0);
    if (found)
        QCOMPARE(qint64(*found), position);
}

void TestCopyPlan::summary_data()
{
    QTest::addColumn<QList<CopyReport>>("reports");
    QTest::addColumn<QList<CopySkip>>("skipped");
    QTest::addColumn<int>("existing");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QList<CopySkip>>("doubts");
    QTest::addColumn<QString>("text");
    // The fields of a report are: folder or not, path, outcome, and whether the copy was under way
    // when it was cancelled.
    const QList<CopyReport> mixed{
        {true, "d", LineOutcome::done(), false},
        {false, "d/a", LineOutcome::done(), false},
        {false, "d/b", LineOutcome::failed("403 Forbidden"), false},
        {true, "e", LineOutcome::failed("405 Method Not Allowed"), false}};
    QTest::newRow("all done") << QList<CopyReport>{mixed.at(0), mixed.at(1)} << QList<CopySkip>{}
                              << 0 << false << true << QList<CopySkip>{}
                              << "Quillfold: 1 of 1 files and 1 of 1 folders copied";
    QTest::newRow("a folder whose listing may lack entries")
        << QList<CopyReport>{mixed.at(0), mixed.at(1)} << QList<CopySkip>{} << 0 << false << true
        << QList<CopySkip>{{"Photos (2023)", "the server's answer could not be read (x)"}}
        << "Quillfold: 1 of 1 files and 1 of 1 folders copied; not every entry of these "
           "folders may have been listed: Photos (2023) (the server's answer could not be read "
           "(x))";
    // Files and folders are counted apart, but failures share one list in the order of the
    // reports: "d/b" is a file, "e" a folder.
    QTest::newRow("failures, skips and existing files")
        << mixed << QList<CopySkip>{{"d/l", "symbolic link to a folder, not followed"}} << 2
        << false << false << QList<CopySkip>{}
        << "Quillfold: 1 of 2 files and 1 of 2 folders copied; failed: d/b (403 Forbidden), e "
           "(405 Method Not Allowed); skipped: d/l (symbolic link to a folder, not followed); "
           "2 existing files left as they were";
    // A name's line break cannot make the summary end in a line of the name's choosing.
    const QString shownBreak = QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("a line break in a failed name")
        << QList<CopyReport>{{false, "nl\nQuillfold: 99 of 99 files and 9 of 9 folders copied",
                              LineOutcome::failed("404 Not Found"), false}}
        << QList<CopySkip>{} << 0 << false << true << QList<CopySkip>{}
        << "Quillfold: 0 of 1 files and 0 of 0 folders copied; failed: nl" + shownBreak +
               "Quillfold: 99 of 99 files and 9 of 9 folders copied (404 Not Found)";
    // U+2029, the paragraph separator, breaks a line when shown just as a line feed does, so it is
    // replaced too.
    QTest::newRow("line breaks in skipped and doubtful names")
        << QList<CopyReport>{} << QList<CopySkip>{{"a\nb", "symbolic link to a folder"}} << 0
        << false << false << QList<CopySkip>{{"c\u2029d", "the server's answer could not be read"}}
        << "Quillfold: 0 of 0 files and 0 of 0 folders copied; skipped: a" + shownBreak +
               "b (symbolic link to a folder); not every entry of these folders may have been "
               "listed: c" +
               shownBreak + "d (the server's answer could not be read)";
    // "a" was finished, "big" was cut off and "c" had not begun. "c" counts among the 3 files but
    // is not named as failed, because nothing happened to it.
    const QList<CopyReport> cut{{false, "a", LineOutcome::done(), false},
                                {false, "big", LineOutcome::notRun(), true},
                                {false, "c", LineOutcome::notRun(), false}};
    QTest::newRow("upload cancelled midway")
        << cut << QList<CopySkip>{} << 0 << true << false << QList<CopySkip>{}
        << "Quillfold: cancelled after 1 of 3 files and 0 of 0 folders; failed: big (cancelled "
           "while copying; the server keeps what it got)";
    // Same reports as in the row above; the direction alone decides what is said about the remains
    // of "big".
    QTest::newRow("download cancelled midway")
        << cut << QList<CopySkip>{} << 0 << true << true << QList<CopySkip>{}
        << "Quillfold: cancelled after 1 of 3 files and 0 of 0 folders; failed: big (cancelled "
           "while copying; nothing of it was kept)";

    // Thousands of failures or skips: the first ones are named, the rest counted, so that
    // the log line and the status line stay readable.
    const auto failures = [](int count) {
        QList<CopyReport> reports;
        for (int i = 1; i <= count; ++i)
            reports.append(
                {false, QStringLiteral("f%1").arg(i), LineOutcome::failed("403 x"), false});
        return reports;
    };
    // Inside this function the name hides the skips() at the top of the file; this one builds a
    // list of skips.
    const auto skips = [](int count) {
        QList<CopySkip> list;
        for (int i = 1; i <= count; ++i)
            list.append({QStringLiteral("s%1").arg(i), QStringLiteral("link")});
        return list;
    };
    // Builds the expected list of names from a pattern: "s%1 (link)" and 2 give "s1 (link), s2
    // (link)".
    const auto named = [](const char *pattern, int count) {
        QStringList names;
        for (int i = 1; i <= count; ++i)
            names << QString::fromLatin1(pattern).arg(i);
        return names.join(QStringLiteral(", "));
    };
    QTest::newRow("20 failures: all named")
        << failures(20) << QList<CopySkip>{} << 0 << false << false << QList<CopySkip>{}
        << "Quillfold: 0 of 20 files and 0 of 0 folders copied; failed: " +
               named("f%1 (403 x)", 20);
    // The limit is 20 names; together with the row above, this pins it down from both sides.
    QTest::newRow("21 failures: one counted")
        << failures(21) << QList<CopySkip>{} << 0 << false << false << QList<CopySkip>{}
        << "Quillfold: 0 of 21 files and 0 of 0 folders copied; failed: " +
               named("f%1 (403 x)", 20) + " … and 1 more";
    // Each list has its own limit: 20000 - 20 leaves 19980 failures, and 50 - 20 leaves 30 skips.
    // The count of files at the start is not shortened.
    QTest::newRow("20,000 failures and 50 skips")
        << failures(20000) << skips(50) << 0 << false << false << QList<CopySkip>{}
        << "Quillfold: 0 of 20000 files and 0 of 0 folders copied; failed: " +
               named("f%1 (403 x)", 20) + " … and 19980 more; skipped: " + named("s%1 (link)", 20) +
               " … and 30 more";
    QTest::newRow("30 folders whose listing may lack entries")
        << QList<CopyReport>{} << QList<CopySkip>{} << 0 << false << true << skips(30)
        << "Quillfold: 0 of 0 files and 0 of 0 folders copied; not every entry of these "
           "folders may have been listed: " +
               named("s%1 (link)", 20) + " … and 10 more";
}

void TestCopyPlan::summary()
{
    QFETCH(QList<CopyReport>, reports);
    QFETCH(QList<CopySkip>, skipped);
    QFETCH(int, existing);
    QFETCH(bool, cancelled);
    QFETCH(bool, download);
    QFETCH(QList<CopySkip>, doubts);
    QFETCH(QString, text);
    // The whole text is compared, so the order of its parts and the signs between them are fixed
    // as well.
    QCOMPARE(copySummary(reports, skipped, existing, cancelled, download, doubts), text);
}

QTEST_GUILESS_MAIN(TestCopyPlan)
#include "tst_copyplan.moc"
