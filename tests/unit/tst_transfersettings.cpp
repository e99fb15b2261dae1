// The number of parallel transfers in the program's settings file: what a missing or
// hand-edited value reads as, that storing it keeps the rest of the file as it stood, and
// that a file which cannot be written is reported and left alone.

#include "error.h"
#include "localfiles.h"
#include "transfersettings.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

namespace {

// Files may grow to `bytes` while it lives; a write beyond fails with EFBIG instead of
// stopping the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit tight = m_saved;
        tight.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    struct rlimit m_saved = {};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

class TestTransferSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void reads_data();
    void reads();
    void writesKeepingTheRest_data();
    void writesKeepingTheRest();
    void failedWriteLeavesTheFile_data();
    void failedWriteLeavesTheFile();

private:
    // Puts `kind` where the settings file or its folder would go, holding `geometry` when it
    // is a file; returns its path, empty when it could not be made.
    QString placeObstacle(const QString &kind, const QByteArray &geometry);
    QString configFolder() const { return m_home->path() + QStringLiteral("/.config"); }
    QString confPath() const { return configFolder() + QStringLiteral("/quillfold.conf"); }

    std::unique_ptr<QTemporaryDir> m_home;
};

void TestTransferSettings::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

void TestTransferSettings::reads_data()
{
    QTest::addColumn<QString>("kind"); // "file", "none" or "folder" at the file's place
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("clients");

    QTest::newRow("no file") << "none" << QByteArray() << 4;
    QTest::newRow("a folder in its place") << "folder" << QByteArray() << 4;
    QTest::newRow("empty file") << "file" << QByteArray() << 4;
    QTest::newRow("only the window's geometry")
        << "file" << QByteArray("[TApplication.MainForm]\nMainForm_Left=10\n") << 4;
    QTest::newRow("key in another section")
        << "file" << QByteArray("[Other]\nParallelTransfers=2\n[Transfers]\n") << 4;
    QTest::newRow("section without the key")
        << "file" << QByteArray("[Transfers]\nSomethingElse=2\n") << 4;
    QTest::newRow("commented out")
        << "file" << QByteArray("[Transfers]\n;ParallelTransfers=2\n") << 4;
    QTest::newRow("plain") << "file" << QByteArray("[Transfers]\nParallelTransfers=2\n") << 2;
    QTest::newRow("least") << "file" << QByteArray("[Transfers]\nParallelTransfers=1\n") << 1;
    QTest::newRow("most") << "file" << QByteArray("[Transfers]\nParallelTransfers=8\n") << 8;
    QTest::newRow("blanks and carriage returns")
        << "file" << QByteArray("[Transfers]\r\nParallelTransfers = \t3 \r\n") << 3;
    QTest::newRow("letter case") << "file" << QByteArray("[transfers]\nparalleltransfers=5\n") << 5;
    QTest::newRow("after the geometry")
        << "file"
        << QByteArray("[TApplication.MainForm]\nMainForm_Left=10\n\n[Transfers]\n"
                      "ParallelTransfers=6\n")
        << 6;
    // Whoever wrote these by hand wanted as many, or as few, as there may be.
    QTest::newRow("above the range")
        << "file" << QByteArray("[Transfers]\nParallelTransfers=20\n") << 8;
    QTest::newRow("far above the range")
        << "file" << QByteArray("[Transfers]\nParallelTransfers=12345678901\n") << 8;
    QTest::newRow("zero") << "file" << QByteArray("[Transfers]\nParallelTransfers=0\n") << 1;
    QTest::newRow("negative") << "file" << QByteArray("[Transfers]\nParallelTransfers=-3\n") << 1;
    // No number at all: nothing was asked for.
    QTest::newRow("empty value") << "file" << QByteArray("[Transfers]\nParallelTransfers=\n") << 4;
    QTest::newRow("word") << "file" << QByteArray("[Transfers]\nParallelTransfers=many\n") << 4;
    QTest::newRow("trailing letters")
        << "file" << QByteArray("[Transfers]\nParallelTransfers=3x\n") << 4;
    QTest::newRow("fraction") << "file" << QByteArray("[Transfers]\nParallelTransfers=2.5\n") << 4;
    QTest::newRow("hexadecimal") << "file" << QByteArray("[Transfers]\nParallelTransfers=0x5\n")
                                 << 4;
}

void TestTransferSettings::reads()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, clients);
    if (kind == QLatin1String("file"))
        QVERIFY(writeFile(confPath(), content));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(confPath()));
    QCOMPARE(readParallelTransfers(confPath()), clients);
}

void TestTransferSettings::writesKeepingTheRest_data()
{
    QTest::addColumn<QString>("kind"); // "file", "no file" or "no folder" (no ~/.config)
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<int>("clients");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("readBack");

    const QByteArray ours = "[Transfers]\nParallelTransfers=2\n";
    QTest::newRow("no ~/.config yet") << "no folder" << QByteArray() << 2 << ours << 2;
    QTest::newRow("~/.config without the file") << "no file" << QByteArray() << 2 << ours << 2;

    const QByteArray handWritten = "# kept by hand\n[TApplication.MainForm]\nGroupBox1_Width=300\n"
                                   "MainForm_Left=10\n\n; another program's\n[Other]\n"
                                   "key = value with blanks \nnot an entry\n";
    QTest::newRow("geometry, comments and other sections kept")
        << "file" << handWritten << 2 << handWritten + ours << 2;

    const QByteArray head = "[TApplication.MainForm]\nMainForm_Top=5\n\n[Transfers]\n"
                            "# how many at once\n";
    const QByteArray tail = "Later=1\n\n[Z]\nz=1\n";
    QTest::newRow("replaced where it stood") << "file" << head + "parallelTransfers=8\n" + tail << 3
                                             << head + "ParallelTransfers=3\n" + tail << 3;
    QTest::newRow("garbage replaced") << "file" << head + "ParallelTransfers=lots\n" + tail << 5
                                      << head + "ParallelTransfers=5\n" + tail << 5;
    // The file never holds a number that reads back as another.
    QTest::newRow("above the range stored as the most")
        << "no file" << QByteArray() << 20 << QByteArray("[Transfers]\nParallelTransfers=8\n") << 8;
    QTest::newRow("below the range stored as one")
        << "no file" << QByteArray() << 0 << QByteArray("[Transfers]\nParallelTransfers=1\n") << 1;
}

void TestTransferSettings::writesKeepingTheRest()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, before);
    QFETCH(int, clients);
    QFETCH(QByteArray, after);
    QFETCH(int, readBack);
    if (kind == QLatin1String("file"))
        QVERIFY(writeFile(confPath(), before));
    else if (kind == QLatin1String("no file"))
        QVERIFY(QDir().mkpath(configFolder()));

    const QString failure = failureOf([&] { writeParallelTransfers(confPath(), clients); });
    QVERIFY2(failure.isNull(), qPrintable(failure));
    QCOMPARE(readFile(confPath()), after);
    QCOMPARE(readParallelTransfers(confPath()), readBack);
    QCOMPARE(QDir(configFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("quillfold.conf")});
}

void TestTransferSettings::failedWriteLeavesTheFile_data()
{
    QTest::addColumn<QString>("kind");  // what stands in the way, see placeObstacle
    QTest::addColumn<QString>("named"); // below the home folder, in the message
    QTest::addColumn<QString>("why");   // the reason, in the message too

    const QString conf = QStringLiteral(".config/quillfold.conf");
    QTest::newRow("~/.config is a file")
        << "config is a file"
        << ".config" << QString::fromLocal8Bit(std::strerror(EEXIST));
    QTest::newRow("a folder in the file's place") << "folder" << conf << "directory";
    // Read as empty, the file would be written back without the window's geometry.
    QTest::newRow("file that cannot be read")
        << "unreadable" << conf << QString::fromLocal8Bit(std::strerror(EACCES));
    // A file size limit stops the write part-way, as a full disk would, even for root.
    QTest::newRow("disk full") << "disk full" << conf
                               << QString::fromLocal8Bit(std::strerror(EFBIG));
}

QString TestTransferSettings::placeObstacle(const QString &kind, const QByteArray &geometry)
{
    if (kind == QLatin1String("config is a file"))
        return writeFile(configFolder(), geometry) ? configFolder() : QString();
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(confPath()) ? confPath() : QString();
    if (!writeFile(confPath(), geometry))
        return {};
    if (kind == QLatin1String("unreadable"))
        QFile::setPermissions(confPath(), QFile::WriteOwner);
    return confPath();
}

void TestTransferSettings::failedWriteLeavesTheFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, named);
    QFETCH(QString, why);
    if (kind == QLatin1String("unreadable") && ::geteuid() == 0)
        QSKIP("root reads every file");
    const QByteArray geometry = "[TApplication.MainForm]\nMainForm_Left=10\nMainForm_Top=20\n";
    const QString obstacle = placeObstacle(kind, geometry);
    QVERIFY(!obstacle.isEmpty());

    QString failure;
    {
        std::optional<FileSizeLimit> limit;
        if (kind == QLatin1String("disk full"))
            limit.emplace(8);
        failure = failureOf([&] { writeParallelTransfers(confPath(), 2); });
    }
    QFile::setPermissions(obstacle, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY(!failure.isNull());
    const QString path = m_home->path() + QLatin1Char('/') + named;
    QVERIFY2(failure.contains(path + QLatin1Char('"')) || failure.contains(path + QLatin1Char(':')),
             qPrintable(failure));
    QVERIFY2(failure.contains(why), qPrintable(failure));
    if (QFileInfo(obstacle).isFile())
        QCOMPARE(readFile(obstacle), geometry);
    // No half-written copy is left beside it either.
    const QStringList inHome =
        QDir(m_home->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(inHome, QStringList{QStringLiteral(".config")});
    if (QFileInfo(configFolder()).isDir())
        QCOMPARE(
            QDir(configFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("quillfold.conf")});
}

QTEST_GUILESS_MAIN(TestTransferSettings)
#include "tst_transfersettings.moc"
