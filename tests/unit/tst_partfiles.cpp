// The part files downloads are written into: their names, the removal of those a killed
// program left behind, putting a finished one in place of its target, and the run's book
// of them (DownloadParts).

#include "argquote.h"
#include "downloadparts.h"
#include "localfiles.h"
#include "partfiles.h"
#include "rawtext.h"
#include "scriptwords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

namespace {

// The mask can only be read by setting it, so it is 0 for a moment and then put back. It belongs
// to the whole process: a file created by another thread between the two calls would get wider
// permissions.
mode_t umaskNow()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

// Follows a part file through its life: createPartFile makes it, DownloadParts::prepare writes its
// path into the download line, the test plays the client by writing to that path, and settle
// either puts it in place of the target or removes it. Lines are known by a number, which has to
// be the same in expectSize, prepare and settle. Nearly every test works in a temporary folder of
// its own, declared before the DownloadParts so that it outlives it.
class TestPartFiles : public QObject
{
    Q_OBJECT
private slots:
    void recognisesNames_data();
    void recognisesNames();
    void createsHiddenEmptyFiles();
    void removesOnlyStaleFilesOfOurs();
    void keepsNamesNotOfTheExactForm_data();
    void keepsNamesNotOfTheExactForm();
    void replacesTargetKeepingItsMode_data();
    void replacesTargetKeepingItsMode();
    void replacesThroughSymbolicLink();
    void refusesToReplaceFolder();
    void downloadLineGetsPartFile();
    void settlesEachEnding_data();
    void settlesEachEnding();
    void shortDownloadKeepsTarget_data();
    void shortDownloadKeepsTarget();
    void folderNamedWithBytesThatAreNotUtf8();
    void missingFolderFailsBeforeTheClient();
    void logShowsTargets();
    void writesOnlyBelowTheTargetFolder_data();
    void writesOnlyBelowTheTargetFolder();
    void makesFoldersOnlyBelowTheTargetFolder_data();
    void makesFoldersOnlyBelowTheTargetFolder();
};

void TestPartFiles::recognisesNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("ours") << ".quillfold-4242-0a1b2c3d.part" << true << qint64(4242);
    QTest::newRow("pid 1") << ".quillfold-1-00000000.part" << true << qint64(1);
    // The largest signed 32-bit number. One more, 2147483648, is refused in a row below.
    QTest::newRow("largest pid") << ".quillfold-2147483647-ffffffff.part" << true
                                 << qint64(2147483647);
    QTest::newRow("not hidden") << "quillfold-4242-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("no pid") << ".quillfold--0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("pid with letters") << ".quillfold-42x-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("pid with a leading zero")
        << ".quillfold-04242-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("pid 0") << ".quillfold-0-0a1b2c3d.part" << false << qint64(0);
    // Number parsers commonly accept a sign, so the characters must be checked as well as the
    // value.
    QTest::newRow("pid with a sign") << ".quillfold-+4242-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("negative pid") << ".quillfold--4242-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("pid too large") << ".quillfold-2147483648-0a1b2c3d.part" << false << qint64(0);
    // Twenty digits do not fit into 64 bits either; the overflow has to end in a refusal, not in
    // some wrapped number.
    QTest::newRow("pid of many digits")
        << ".quillfold-99999999999999999999-0a1b2c3d.part" << false << qint64(0);
    // These are the digits 4 and 2 of another script. Unicode counts them as digits, so a test
    // such as QChar::isDigit would let them through.
    QTest::newRow("pid in other digits")
        << ".quillfold-\u0664\u0662-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("no random part") << ".quillfold-4242.part" << false << qint64(0);
    QTest::newRow("empty random part") << ".quillfold-4242-.part" << false << qint64(0);
    QTest::newRow("random part of seven") << ".quillfold-4242-0a1b2c3.part" << false << qint64(0);
    QTest::newRow("random part of nine") << ".quillfold-4242-0a1b2c3d4.part" << false << qint64(0);
    QTest::newRow("upper-case hex") << ".quillfold-4242-0A1B2C3D.part" << false << qint64(0);
    QTest::newRow("not hex") << ".quillfold-4242-0a1b2c3g.part" << false << qint64(0);
    QTest::newRow("a user's note") << ".quillfold-1-notes.part" << false << qint64(0);
    // Eight characters, the right length, but letters such as m and y are not hex digits.
    QTest::newRow("a word of eight") << ".quillfold-1-mynotes1.part" << false << qint64(0);
    QTest::newRow("a third part") << ".quillfold-4242-0a1b2c3d-x.part" << false << qint64(0);
    QTest::newRow("two dashes") << ".quillfold-4242--0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("blank inside") << ".quillfold-4242-0a1b 2c3.part" << false << qint64(0);
    QTest::newRow("other ending") << ".quillfold-4242-0a1b2c3d.parts" << false << qint64(0);
    QTest::newRow("ending twice") << ".quillfold-4242-0a1b2c3d.part.part" << false << qint64(0);
    QTest::newRow("a user's file") << "report.part" << false << qint64(0);
}

void TestPartFiles::recognisesNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QFETCH(qint64, pid);
    // Refused names expect 0, so a number parsed from a name that fails later on, such as 4242
    // before an upper-case ending, must not reach the caller.
    qint64 found = 0;
    QCOMPARE(isPartFileName(name, &found), ours);
    QCOMPARE(found, pid);
}

void TestPartFiles::createsHiddenEmptyFiles()
{
    QTemporaryDir dir;
    QString error;
    const QString first = createPartFile(dir.path(), &error);
    // The same folder with a slash at its end must work too, and a second file in it must get
    // another name.
    const QString second = createPartFile(dir.path() + "/", &error);
    QVERIFY2(!first.isEmpty() && !second.isEmpty(), qPrintable(error));
    QVERIFY(first != second);
    QCOMPARE(QFileInfo(first).path(), dir.path());
    qint64 pid = 0;
    QVERIFY(isPartFileName(QFileInfo(first).fileName(), &pid));
    QCOMPARE(pid, qint64(::getpid()));
    QCOMPARE(QFileInfo(first).size(), 0);
    // As the client would have made the target: 0644 less the umask.
    QCOMPARE(modeOf(first), mode_t(0644 & ~umaskNow()));
}

// A file goes only when everything holds at once: the exact form of name, this process's number, a
// plain file, and no download still using it. Each file below breaks one of these, except
// leftOver.
void TestPartFiles::removesOnlyStaleFilesOfOurs()
{
    QTemporaryDir dir;
    const auto ours = [&dir](qint64 pid, const char *random) {
        return dir.filePath(QStringLiteral(".quillfold-%1-%2.part").arg(pid).arg(random));
    };
    const qint64 dead = deadPid();
    // A name of the form proves nothing: a file a killed program left looks like one
    // downloaded from a share, or a person's own, and pid 1 runs but is no quillfold.
    const QString killed = ours(dead, "0badf00d");
    const QString foreign = ours(1, "12345678");
    const QString leftOver = ours(::getpid(), "5eed5eed"); // this process's, not in use
    const QString userFile = dir.filePath("report.part");
    const QString ownFolder = ours(::getpid(), "00d1d1d1");
    const QString ownLink = ours(::getpid(), "0000111c");
    for (const QString &path : {killed, foreign, leftOver, userFile})
        QVERIFY(writeFile(path, "x"));
    QVERIFY(QDir().mkdir(ownFolder));
    // The link leads to a plain file, so a check that followed it would take the link for one and
    // remove it.
    QVERIFY(QFile::link(userFile, ownLink));
    QString error;
    // createPartFile also notes the file as in use. Its name carries the same process number as
    // leftOver, so that note is all that keeps it from being removed below.
    const QString inUse = createPartFile(dir.path(), &error); // a download under way
    QVERIFY2(!inUse.isEmpty(), qPrintable(error));

    QCOMPARE(removeStalePartFiles(dir.path()), 1);
    QVERIFY(!QFileInfo::exists(leftOver));
    QVERIFY(QFileInfo::exists(killed));
    QVERIFY(QFileInfo::exists(foreign));
    QVERIFY(QFileInfo::exists(inUse));
    QVERIFY(QFileInfo::exists(userFile));
    QVERIFY(QFileInfo(ownFolder).isDir()); // only plain files go
    QVERIFY(QFileInfo(ownLink).isSymLink());
    // Nothing changes on disk here. Once the file is no longer noted as in use, it counts as
    // stale, and the next call removes it.
    forgetPartFile(inUse);
    QCOMPARE(removeStalePartFiles(dir.path()), 1);
    QVERIFY(!QFileInfo::exists(inUse));
}

// Files whose names only look like ours stay, whoever's process their number names: a
// user's ".quillfold-1-notes.part" was once taken for a part file of a program long gone,
// and a file of the exact form downloaded from a share for one of a killed program.
void TestPartFiles::keepsNamesNotOfTheExactForm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    const QString dead = QString::number(deadPid());
    const QString own = QString::number(::getpid());
    // The one row that is removed: exact form and the number of the running process.
    QTest::newRow("this process's") << ".quillfold-" + own + "-0badf00d.part" << true;
    QTest::newRow("a killed program's") << ".quillfold-" + dead + "-0badf00d.part" << false;
    QTest::newRow("of pid 1") << ".quillfold-1-0badf00d.part" << false;
    QTest::newRow("downloaded, pid 1") << ".quillfold-1-deadbeef.part" << false;
    QTest::newRow("a user's note, pid 1") << ".quillfold-1-notes.part" << false;
    QTest::newRow("a user's note, dead pid") << ".quillfold-" + dead + "-notes.part" << false;
    QTest::newRow("random part too short") << ".quillfold-" + dead + "-0badf00.part" << false;
    QTest::newRow("random part too long") << ".quillfold-" + dead + "-0badf00d0.part" << false;
    QTest::newRow("upper-case random part") << ".quillfold-" + dead + "-0BADF00D.part" << false;
    QTest::newRow("leading zero") << ".quillfold-0" + dead + "-0badf00d.part" << false;
    QTest::newRow("no pid") << ".quillfold--0badf00d.part" << false;
    QTest::newRow("pid with letters") << ".quillfold-1a-0badf00d.part" << false;
    QTest::newRow("pid too large") << ".quillfold-99999999999-0badf00d.part" << false;
    QTest::newRow("a third part") << ".quillfold-" + dead + "-0badf00d-1.part" << false;
    QTest::newRow("other ending") << ".quillfold-" + dead + "-0badf00d.parts" << false;
    QTest::newRow("not hidden") << "quillfold-" + dead + "-0badf00d.part" << false;
    // The row that tests the form by itself. The other names kept here would stay for their
    // process number alone, whereas this one has the right number and only its upper-case hex
    // saves it.
    QTest::newRow("this process's, upper case") << ".quillfold-" + own + "-0BADF00D.part" << false;
}

void TestPartFiles::keepsNamesNotOfTheExactForm()
{
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(writeFile(path, "a user's words"));
    QCOMPARE(removeStalePartFiles(dir.path()), removed ? 1 : 0);
    QCOMPARE(QFileInfo::exists(path), !removed);
}

void TestPartFiles::replacesTargetKeepingItsMode_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("mode");
    QTest::newRow("private file") << true << 0600;
    QTest::newRow("group-readable file") << true << 0640;
    QTest::newRow("executable") << true << 0755;
    // The mode is not used in this row; a new target is expected to have 0644 less the umask.
    QTest::newRow("new file") << false << 0;
}

// The part file starts with the mode of a new file, so the target's mode has to be carried over to
// it. Otherwise a private 0600 file would become readable to others after a download, and an
// executable would lose its x bits.
void TestPartFiles::replacesTargetKeepingItsMode()
{
    QFETCH(bool, targetExists);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString target = dir.filePath("target.bin");
    if (targetExists) {
        QVERIFY(writeFile(target, "old bytes"));
        // chmod sets the mode exactly, while a mode given at creation would be cut by the umask.
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode) == 0);
    }
    QString error;
    const QString part = createPartFile(dir.path(), &error);
    QVERIFY(writeFile(part, "new bytes"));
    QVERIFY2(replaceWithPartFile(part, target, &error), qPrintable(error));
    QCOMPARE(readFile(target), QByteArray("new bytes"));
    QVERIFY(!QFileInfo::exists(part));
    QCOMPARE(modeOf(target), targetExists ? mode_t(mode) : mode_t(0644 & ~umaskNow()));
}

void TestPartFiles::replacesThroughSymbolicLink()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath("real")));
    const QString real = dir.filePath("real/file.txt");
    const QString link = dir.filePath("link.txt");
    QVERIFY(writeFile(real, "old"));
    QVERIFY(QFile::link(real, link));
    QCOMPARE(downloadDestination(link), real);
    QString error;
    // The link is resolved first, so the part file is made in real/, beside the file it will
    // replace, and not beside the link.
    const QString part = createPartFile(folderOf(downloadDestination(link)), &error);
    QVERIFY(writeFile(part, "new"));
    // Here the link itself is passed, so the function must resolve it again. Replacing the path as
    // given would put a plain file where the link was and leave real/file.txt with its old bytes.
    QVERIFY2(replaceWithPartFile(part, link, &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(real), QByteArray("new"));
}

void TestPartFiles::refusesToReplaceFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath("folder")));
    QString error;
    const QString part = createPartFile(dir.path(), &error);
    // A failed replacement does not use up the part file: whoever created it still has to remove
    // it.
    QVERIFY(!replaceWithPartFile(part, dir.filePath("folder"), &error));
    QCOMPARE(error, QStringLiteral("Is a directory"));
    QVERIFY(QFileInfo::exists(part)); // left to its owner to remove
}

// Checks that prepare changes the third word alone and that the result can still be read as a
// line. The blank and the apostrophe in the name make quoting matter on both sides.
void TestPartFiles::downloadLineGetsPartFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("it's here.txt");
    // What an earlier download brought from the share, and one this process left.
    const QString downloaded = dir.filePath(QStringLiteral(".quillfold-1-deadbeef.part"));
    QVERIFY(writeFile(downloaded, "a file of the share's"));
    const QString leftOver =
        dir.filePath(QStringLiteral(".quillfold-%1-0ddf11e5.part").arg(::getpid()));
    QVERIFY(writeFile(leftOver, "left by this process"));
    DownloadParts parts;
    const QString line =
        "get " + quoteArgument("./docs/it's here.txt") + " " + quoteArgument(target);
    QString failure;
    // The first call for a folder also clears out stale part files there, which is why leftOver
    // was written before it.
    const std::optional<QString> given = parts.prepare(0, line, scriptWords(line), &failure);
    QVERIFY(given);
    const QStringList words = scriptWords(*given);
    QCOMPARE(words.size(), 3);
    QCOMPARE(words.at(0), QStringLiteral("get"));
    QCOMPARE(words.at(1), QStringLiteral("./docs/it's here.txt"));
    // The path handed to the client is resolved before it is compared, as it need not be spelled
    // through the target's folder.
    QCOMPARE(folderOf(resolvedPath(words.at(2))), dir.path());
    QVERIFY(isPartFileName(QFileInfo(words.at(2)).fileName()));
    QVERIFY(QFileInfo::exists(words.at(2)));
    // The first download into the folder tidies only what this process made.
    QVERIFY(!QFileInfo::exists(leftOver));
    QCOMPARE(readFile(downloaded), QByteArray("a file of the share's"));

    const QString other = "delete './docs/a.txt'";
    // A line that downloads nothing comes back unchanged, and that is success, not an empty
    // result.
    QCOMPARE(parts.prepare(1, other, scriptWords(other), &failure), std::optional<QString>(other));
}

void TestPartFiles::settlesEachEnding_data()
{
    QTest::addColumn<int>("ending"); // 0 done, 1 failed, 2 not run, 3 left to the end
    QTest::addColumn<QByteArray>("targetAfter");
    QTest::newRow("done") << 0 << QByteArray("downloaded");
    QTest::newRow("failed") << 1 << QByteArray("old bytes");
    QTest::newRow("not run") << 2 << QByteArray("old bytes");
    QTest::newRow("never ended") << 3 << QByteArray("old bytes");
}

void TestPartFiles::settlesEachEnding()
{
    QFETCH(int, ending);
    QFETCH(QByteArray, targetAfter);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.txt");
    QVERIFY(writeFile(target, "old bytes"));
    {
        // The inner block ends the life of parts before the checks. For the row "never ended" no
        // settle is called, so its destructor has to remove the part file.
        DownloadParts parts;
        const QString line = "get './a.txt' " + quoteArgument(target);
        QString failure;
        const QString part =
            scriptWords(*parts.prepare(7, line, scriptWords(line), &failure)).at(2);
        QVERIFY(writeFile(part, "downloaded")); // what the client writes
        // Indexed by ending, so the order must match the numbers 0 to 2 in the data. The value 3
        // has no entry and must not reach this array.
        const LineOutcome outcomes[] = {LineOutcome::done(), LineOutcome::failed("404 Not Found"),
                                        LineOutcome::notRun()};
        if (ending < 3)
            QCOMPARE(parts.settle(7, outcomes[ending]), outcomes[ending]);
    }
    QCOMPARE(readFile(target), targetAfter);
    // No part file may stay behind, whichever way the line ended.
    QCOMPARE(partFilesIn(dir.path()), QStringList());
}

// The client said "succeeded." but the part file holds less than the listing gave: the
// download has failed and the target keeps its bytes.
void TestPartFiles::shortDownloadKeepsTarget_data()
{
    QTest::addColumn<qint64>("listed"); // -1: the listing gave no size
    QTest::addColumn<QByteArray>("arrived");
    QTest::addColumn<QString>("failure"); // empty: done

    const QByteArray full("downloaded");
    QTest::newRow("as listed") << qint64(full.size()) << full << QString();
    // Ten bytes against four listed is still done: a file may grow between listing and download,
    // so only too few bytes are a failure.
    QTest::newRow("longer than listed (the file grew)") << qint64(4) << full << QString();
    QTest::newRow("no size listed") << qint64(-1) << full << QString();
    // "downloaded" has ten bytes and left(4) keeps "down", which gives the 4 and the 10 in the
    // message.
    QTest::newRow("cut short") << qint64(full.size()) << full.left(4)
                               << "only 4 of the listed 10 bytes arrived";
    QTest::newRow("nothing arrived")
        << qint64(300000) << QByteArray() << "only 0 of the listed 300000 bytes arrived";
}

void TestPartFiles::shortDownloadKeepsTarget()
{
    QFETCH(qint64, listed);
    QFETCH(QByteArray, arrived);
    QFETCH(QString, failure);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.txt");
    QVERIFY(writeFile(target, "old bytes"));
    DownloadParts parts;
    // The size is given before prepare and under the same number. A -1 must not be passed on: as
    // quint64 it would be 18446744073709551615, and any download would seem cut short.
    if (listed >= 0)
        parts.expectSize(3, quint64(listed));
    const QString line = "get './a.txt' " + quoteArgument(target);
    QString why;
    const QString part = scriptWords(*parts.prepare(3, line, scriptWords(line), &why)).at(2);
    QVERIFY(writeFile(part, arrived));
    // The client's word is not final: settle measures the part file and may turn done into failed,
    // so callers must go by the outcome it returns.
    const LineOutcome outcome = parts.settle(3, LineOutcome::done());
    QCOMPARE(outcome, failure.isEmpty() ? LineOutcome::done() : LineOutcome::failed(failure));
    QCOMPARE(readFile(target), failure.isEmpty() ? arrived : QByteArray("old bytes"));
    QCOMPARE(partFilesIn(dir.path()), QStringList());
}

// Such names travel as text with stand-ins for their bytes; the files must land at the
// exact bytes, not at a UTF-8 spelling of the stand-ins.
void TestPartFiles::folderNamedWithBytesThatAreNotUtf8()
{
    QTemporaryDir dir;
    // The byte e9 with nothing after it is not valid UTF-8, so the folder name cannot pass through
    // ordinary decoding and come back the same.
    const QByteArray folderBytes = QFile::encodeName(dir.path()) + "/lat\xe9";
    // Made with the system call, since QDir takes text and would encode it by its own rules. The
    // checks below use access on raw bytes for the same reason.
    QVERIFY(::mkdir(folderBytes.constData(), 0755) == 0);
    const QString target = decodeRaw(folderBytes + "/f\xfc.txt");
    DownloadParts parts;
    const QString line = "get './f.txt' " + quoteArgument(target);
    QString failure;
    const std::optional<QString> given = parts.prepare(0, line, scriptWords(line), &failure);
    QVERIFY2(given, qPrintable(failure));
    const QString part = scriptWords(*given).at(2);
    QVERIFY(::access(encodeRaw(part).constData(), F_OK) == 0);
    QCOMPARE(encodeRaw(folderOf(resolvedPath(part))), folderBytes);
    // Nothing was written into the part file, and no size was expected, so an empty file counts as
    // done and is put in place.
    QCOMPARE(parts.settle(0, LineOutcome::done()), LineOutcome::done());
    QVERIFY(::access((folderBytes + "/f\xfc.txt").constData(), F_OK) == 0);
    QVERIFY(::access(encodeRaw(part).constData(), F_OK) != 0);
}

void TestPartFiles::missingFolderFailsBeforeTheClient()
{
    DownloadParts parts;
    const QString line = "get './a.txt' '/nonexistent-folder/a.txt'";
    QString failure;
    // The part file is made in the target's folder, so a folder that is not there shows up here,
    // with the system's own message, before the client is given any line.
    QVERIFY(!parts.prepare(0, line, scriptWords(line), &failure));
    QCOMPARE(failure, QStringLiteral("No such file or directory"));
}

// The client sees part file paths and repeats them in its output; showTargets puts the target's
// path back so that the log names the files a person asked for.
void TestPartFiles::logShowsTargets()
{
    QTemporaryDir dir;
    DownloadParts parts;
    const QString target = dir.filePath("report 2023.pdf");
    const QString line = "get './report 2023.pdf' " + quoteArgument(target);
    QString failure;
    const QString given = *parts.prepare(0, line, scriptWords(line), &failure);
    const QString part = scriptWords(given).at(2);
    // In an echoed line the target has to come back quoted, exactly as in the line first written.
    // In the client's message below it stands bare, blank included.
    QCOMPARE(parts.showTargets("dav:/dav/> " + given), "dav:/dav/> " + line);
    QCOMPARE(
        parts.showTargets("Downloading `/dav/report 2023.pdf' to " + part + ": [.. succeeded."),
        "Downloading `/dav/report 2023.pdf' to " + target + ": [.. succeeded.");
    // After the line has ended, its late output still shows the target.
    parts.settle(0, LineOutcome::failed("404 Not Found"));
    // The part file is gone by now, so the pairing of its path with the target must be kept after
    // settle.
    QCOMPARE(parts.showTargets("to " + part + ": failed:"), "to " + target + ": failed:");
    QCOMPARE(parts.showTargets("plain text"), QStringLiteral("plain text"));
}

// A copy into got/ whose p is, or becomes, a link to a folder elsewhere writes nothing
// there: a link on the way is refused when the line is prepared, and a folder swapped for a
// link while the client writes keeps the client's bytes in the folder that was meant and
// the file out of whatever the path leads to now.
void TestPartFiles::writesOnlyBelowTheTargetFolder_data()
{
    QTest::addColumn<QString>("layout"); // "plain", "linked", "swapped", "file link"
    QTest::addColumn<QString>("failure");
    // Read by its path. In the linked and swapped rows that path leads through the link to
    // outside/a.txt, so "outside" means that file was left alone.
    QTest::addColumn<QByteArray>("target"); // got/p/a.txt afterwards
    QTest::newRow("plain folder") << "plain" << QString() << QByteArray("new");
    QTest::newRow("link to a folder on the way")
        << "linked"
        << "p is a symbolic link to a folder, not followed; nothing was written there"
        << QByteArray("outside");
    QTest::newRow("folder swapped for a link while the client writes")
        << "swapped"
        << "the folder p was replaced during the copy; the file was not put there"
        << QByteArray("outside");
    // A link in the file's own place is a file the person chose to keep elsewhere.
    QTest::newRow("link to a file in the file's place")
        << "file link" << QString() << QByteArray("new");
}

void TestPartFiles::writesOnlyBelowTheTargetFolder()
{
    QFETCH(QString, layout);
    QFETCH(QString, failure);
    QFETCH(QByteArray, target);
    QTemporaryDir dir;
    const QString base = dir.filePath("got") + '/';
    const QString outside = dir.filePath("outside");
    // The folder outside does not exist yet; writeFile is relied on to make it.
    QVERIFY(writeFile(outside + "/a.txt", "outside"));
    QVERIFY(QDir().mkpath(base + "p"));
    if (layout == "linked") {
        // A link cannot be made where the folder still stands, so the empty p goes first.
        QVERIFY(QDir().rmdir(base + "p"));
        QVERIFY(QFile::link(outside, base + "p"));
    } else if (layout == "file link") {
        QVERIFY(QFile::link(outside + "/a.txt", base + "p/a.txt"));
    }
    DownloadParts parts;
    // Has to come before prepare: links are refused below this folder, and the messages name the
    // folder relative to it, as p and not by its full path.
    parts.setTargetFolder(base);
    const QString line = "get './p/a.txt' " + quoteArgument(base + "p/a.txt");
    QString why;
    const std::optional<QString> given = parts.prepare(0, line, scriptWords(line), &why);
    if (layout == "linked") {
        QVERIFY(!given);
        QCOMPARE(why, failure);
    } else {
        QVERIFY2(given, qPrintable(why));
        if (layout == "swapped") {
            // Renaming keeps the folder and changes just its name. From here on got/p leads
            // outside, so a path handed out as got/p/... would send the client's bytes there.
            QVERIFY(QDir().rename(base + "p", base + "p was"));
            QVERIFY(QFile::link(outside, base + "p"));
        }
        // What the client does with the path it was given.
        QVERIFY(writeFile(scriptWords(*given).at(2), "new"));
        // In the swapped row the client succeeded, yet the outcome must be failed: settle has to
        // notice that got/p is no longer the folder prepare saw.
        const LineOutcome outcome = parts.settle(0, LineOutcome::done());
        QCOMPARE(outcome, failure.isEmpty() ? LineOutcome::done() : LineOutcome::failed(failure));
    }
    QCOMPARE(readFile(base + "p/a.txt"), target);
    // Nothing of the download reached the folder outside, nor stayed where it was meant.
    QCOMPARE(readFile(outside + "/a.txt"), layout == "file link" ? "new" : "outside");
    QCOMPARE(partFilesIn(outside), QStringList());
    // Only the swapped row has this folder. In the others partFilesIn gives an empty list for a
    // folder that is not there, so the check holds for them too.
    QCOMPARE(partFilesIn(base + "p was"), QStringList());
    QCOMPARE(partFilesIn(base + "p"), QStringList());
}

void TestPartFiles::makesFoldersOnlyBelowTheTargetFolder_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("made");
    QTest::newRow("new folder") << "p/new" << true;
    // A folder that is already there is success, so a copy can be repeated into the same place.
    QTest::newRow("folder there already") << "p" << true;
    QTest::newRow("a link in its place") << "link" << false;
    // The link is in the middle of the path here, so checking the last part alone is not enough.
    // Both refused rows name "link" as the obstacle.
    QTest::newRow("below a link") << "link/new" << false;
}

void TestPartFiles::makesFoldersOnlyBelowTheTargetFolder()
{
    QFETCH(QString, relative);
    QFETCH(bool, made);
    QTemporaryDir dir;
    const QString base = dir.filePath("got") + '/';
    QVERIFY(QDir().mkpath(base + "p"));
    QVERIFY(QDir().mkpath(dir.filePath("outside")));
    QVERIFY(QFile::link(dir.filePath("outside"), base + "link"));
    QString error;
    QCOMPARE(makeFolderBelow(base, relative, &error), made);
    // The error is filled exactly when the call fails, so a stale or needless message would be
    // caught as well.
    QCOMPARE(error.isEmpty(), made);
    if (made)
        QVERIFY(QFileInfo(base + relative).isDir() && !QFileInfo(base + relative).isSymLink());
    else
        QCOMPARE(error, QStringLiteral("link is a symbolic link to a folder, not followed; "
                                       "nothing was written there"));
    // Making link/new by its plain path would create outside/new, so the folder must still be
    // empty even after a refusal.
    QCOMPARE(QDir(dir.filePath("outside")).isEmpty(), true);
}

QTEST_APPLESS_MAIN(TestPartFiles)
#include "tst_partfiles.moc"
