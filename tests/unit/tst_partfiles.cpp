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

mode_t umaskNow()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

class TestPartFiles : public QObject
{
    Q_OBJECT
private slots:
    void recognisesNames_data();
    void recognisesNames();
    void createsHiddenEmptyFiles();
    void removesOnlyStaleFilesOfOurs();
    void replacesTargetKeepingItsMode_data();
    void replacesTargetKeepingItsMode();
    void replacesThroughSymbolicLink();
    void refusesToReplaceFolder();
    void downloadLineGetsPartFile();
    void settlesEachEnding_data();
    void settlesEachEnding();
    void folderNamedWithBytesThatAreNotUtf8();
    void missingFolderFailsBeforeTheClient();
    void logShowsTargets();
};

void TestPartFiles::recognisesNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours");
    QTest::addColumn<qint64>("pid");
    QTest::newRow("ours") << ".quillfold-4242-0a1b2c3d.part" << true << qint64(4242);
    QTest::newRow("not hidden") << "quillfold-4242-0a1b2c3d.part" << false << qint64(0);
    QTest::newRow("no pid") << ".quillfold--0a1b.part" << false << qint64(0);
    QTest::newRow("pid with letters") << ".quillfold-42x-0a1b.part" << false << qint64(0);
    QTest::newRow("no random part") << ".quillfold-4242.part" << false << qint64(0);
    QTest::newRow("other ending") << ".quillfold-4242-0a1b.parts" << false << qint64(0);
    QTest::newRow("a user's file") << "report.part" << false << qint64(0);
}

void TestPartFiles::recognisesNames()
{
    QFETCH(QString, name);
    QFETCH(bool, ours);
    QFETCH(qint64, pid);
    qint64 found = 0;
    QCOMPARE(isPartFileName(name, &found), ours);
    QCOMPARE(found, pid);
}

void TestPartFiles::createsHiddenEmptyFiles()
{
    QTemporaryDir dir;
    QString error;
    const QString first = createPartFile(dir.path(), &error);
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

void TestPartFiles::removesOnlyStaleFilesOfOurs()
{
    QTemporaryDir dir;
    const QString stale = dir.filePath(QStringLiteral(".quillfold-%1-dead.part").arg(deadPid()));
    const QString foreign = dir.filePath(".quillfold-1-init.part"); // pid 1 is no quillfold
    const QString live = dir.filePath(QStringLiteral(".quillfold-%1-live.part").arg(::getpid()));
    const QString userFile = dir.filePath("report.part");
    const QString staleFolder =
        dir.filePath(QStringLiteral(".quillfold-%1-dir.part").arg(deadPid()));
    const QString staleLink = dir.filePath(QStringLiteral(".quillfold-%1-lnk.part").arg(deadPid()));
    for (const QString &path : {stale, foreign, live, userFile})
        QVERIFY(writeFile(path, "x"));
    QVERIFY(QDir().mkdir(staleFolder));
    QVERIFY(QFile::link(userFile, staleLink));

    QCOMPARE(removeStalePartFiles(dir.path()), 2);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(!QFileInfo::exists(foreign));
    QVERIFY(QFileInfo::exists(live));        // a running program's download
    QVERIFY(QFileInfo::exists(userFile));    // not named as ours
    QVERIFY(QFileInfo(staleFolder).isDir()); // only plain files go
    QVERIFY(QFileInfo(staleLink).isSymLink());
}

void TestPartFiles::replacesTargetKeepingItsMode_data()
{
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<int>("mode");
    QTest::newRow("private file") << true << 0600;
    QTest::newRow("group-readable file") << true << 0640;
    QTest::newRow("executable") << true << 0755;
    QTest::newRow("new file") << false << 0;
}

void TestPartFiles::replacesTargetKeepingItsMode()
{
    QFETCH(bool, targetExists);
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString target = dir.filePath("target.bin");
    if (targetExists) {
        QVERIFY(writeFile(target, "old bytes"));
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
    const QString part = createPartFile(folderOf(downloadDestination(link)), &error);
    QVERIFY(writeFile(part, "new"));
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
    QVERIFY(!replaceWithPartFile(part, dir.filePath("folder"), &error));
    QCOMPARE(error, QStringLiteral("Is a directory"));
    QVERIFY(QFileInfo::exists(part)); // left to its owner to remove
}

void TestPartFiles::downloadLineGetsPartFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("it's here.txt");
    const QString stale = dir.filePath(QStringLiteral(".quillfold-%1-old.part").arg(deadPid()));
    QVERIFY(writeFile(stale, "left by a killed program"));
    DownloadParts parts;
    const QString line =
        "get " + quoteArgument("./docs/it's here.txt") + " " + quoteArgument(target);
    QString failure;
    const std::optional<QString> given = parts.prepare(0, line, scriptWords(line), &failure);
    QVERIFY(given);
    const QStringList words = scriptWords(*given);
    QCOMPARE(words.size(), 3);
    QCOMPARE(words.at(0), QStringLiteral("get"));
    QCOMPARE(words.at(1), QStringLiteral("./docs/it's here.txt"));
    QCOMPARE(QFileInfo(words.at(2)).path(), dir.path());
    QVERIFY(isPartFileName(QFileInfo(words.at(2)).fileName()));
    QVERIFY(QFileInfo::exists(words.at(2)));
    QVERIFY(!QFileInfo::exists(stale)); // the first download into the folder tidies it

    const QString other = "delete './docs/a.txt'";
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
        DownloadParts parts;
        const QString line = "get './a.txt' " + quoteArgument(target);
        QString failure;
        const QString part =
            scriptWords(*parts.prepare(7, line, scriptWords(line), &failure)).at(2);
        QVERIFY(writeFile(part, "downloaded")); // what the client writes
        const LineOutcome outcomes[] = {LineOutcome::done(), LineOutcome::failed("404 Not Found"),
                                        LineOutcome::notRun()};
        if (ending < 3)
            QCOMPARE(parts.settle(7, outcomes[ending]), outcomes[ending]);
    }
    QCOMPARE(readFile(target), targetAfter);
    QCOMPARE(partFilesIn(dir.path()), QStringList());
}

// Such names travel as text with stand-ins for their bytes; the files must land at the
// exact bytes, not at a UTF-8 spelling of the stand-ins.
void TestPartFiles::folderNamedWithBytesThatAreNotUtf8()
{
    QTemporaryDir dir;
    const QByteArray folderBytes = QFile::encodeName(dir.path()) + "/lat\xe9";
    QVERIFY(::mkdir(folderBytes.constData(), 0755) == 0);
    const QString target = decodeRaw(folderBytes + "/f\xfc.txt");
    DownloadParts parts;
    const QString line = "get './f.txt' " + quoteArgument(target);
    QString failure;
    const std::optional<QString> given = parts.prepare(0, line, scriptWords(line), &failure);
    QVERIFY2(given, qPrintable(failure));
    const QString part = scriptWords(*given).at(2);
    QVERIFY(::access(encodeRaw(part).constData(), F_OK) == 0);
    QCOMPARE(encodeRaw(folderOf(part)), folderBytes);
    QCOMPARE(parts.settle(0, LineOutcome::done()), LineOutcome::done());
    QVERIFY(::access((folderBytes + "/f\xfc.txt").constData(), F_OK) == 0);
    QVERIFY(::access(encodeRaw(part).constData(), F_OK) != 0);
}

void TestPartFiles::missingFolderFailsBeforeTheClient()
{
    DownloadParts parts;
    const QString line = "get './a.txt' '/nonexistent-folder/a.txt'";
    QString failure;
    QVERIFY(!parts.prepare(0, line, scriptWords(line), &failure));
    QCOMPARE(failure, QStringLiteral("No such file or directory"));
}

void TestPartFiles::logShowsTargets()
{
    QTemporaryDir dir;
    DownloadParts parts;
    const QString target = dir.filePath("report 2023.pdf");
    const QString line = "get './report 2023.pdf' " + quoteArgument(target);
    QString failure;
    const QString given = *parts.prepare(0, line, scriptWords(line), &failure);
    const QString part = scriptWords(given).at(2);
    QCOMPARE(parts.showTargets("dav:/dav/> " + given), "dav:/dav/> " + line);
    QCOMPARE(
        parts.showTargets("Downloading `/dav/report 2023.pdf' to " + part + ": [.. succeeded."),
        "Downloading `/dav/report 2023.pdf' to " + target + ": [.. succeeded.");
    // After the line has ended, its late output still shows the target.
    parts.settle(0, LineOutcome::failed("404 Not Found"));
    QCOMPARE(parts.showTargets("to " + part + ": failed:"), "to " + target + ": failed:");
    QCOMPARE(parts.showTargets("plain text"), QStringLiteral("plain text"));
}

QTEST_APPLESS_MAIN(TestPartFiles)
#include "tst_partfiles.moc"
