// Reading a local folder: which entries show, which count as folders, and their order.

#include "folderlisting.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace qf;

class TestFolderListing : public QObject
{
    Q_OBJECT
private slots:
    void nameOrder_data();
    void nameOrder();
    void hiddenNames_data();
    void hiddenNames();
    void readsFolderInOrder();
    void tiesKeepSystemOrder();
    void foldersWithoutShownEntries_data();
    void foldersWithoutShownEntries();
    void folderPart_data();
    void folderPart();
};

namespace {

void makeFile(const QString &path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

QStringList names(const QList<FolderEntry> &entries)
{
    QStringList result;
    for (const FolderEntry &entry : entries)
        result << entry.name + (entry.isFolder ? QStringLiteral("/") : QString());
    return result;
}

} // namespace

void TestFolderListing::nameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // "[" and "_" lie between "Z" and "a" in bytes: folding a-z up to A-Z puts them after
    // every letter, where folding down would put them before.
    QTest::newRow("case is ignored") << "apple" << "Banana";
    QTest::newRow("upper before lower is no rule") << "Apple" << "banana";
    QTest::newRow("bracket after letters") << "zebra" << "[x]";
    QTest::newRow("underscore after letters") << "Zed" << "_z";
    QTest::newRow("digits before letters") << "9lives" << "alpha";
    QTest::newRow("shorter prefix first") << "ab" << "ABC";
    QTest::newRow("prefix first despite dot") << "notes" << "notes.txt";
    QTest::newRow("utf-8 bytes after ascii") << "zz" << QString::fromUtf8("\xc3\xa9t\xc3\xa9");
    QTest::newRow("two dots before letters") << "..notes" << "a";
}

void TestFolderListing::nameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(entryNameLess(first, second));
    QVERIFY(!entryNameLess(second, first));
    QVERIFY(!entryNameLess(first, first));
    // ASCII names that differ only in case are neither less
    const QString ascii = QString::fromLatin1(first.toLatin1());
    if (ascii == first && first.toLatin1().toUpper() != first.toLatin1().toLower()) {
        QVERIFY(!entryNameLess(first.toUpper(), first.toLower()));
        QVERIFY(!entryNameLess(first.toLower(), first.toUpper()));
    }
}

void TestFolderListing::hiddenNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("dot name") << ".config" << true;
    QTest::newRow("dot alone") << "." << true;
    QTest::newRow("two dots then name") << "..notes" << false;
    QTest::newRow("dot inside") << "a.b" << false;
    QTest::newRow("dot at end") << "notes." << false;
    QTest::newRow("empty") << "" << false;
}

void TestFolderListing::hiddenNames()
{
    QFETCH(QString, name);
    QFETCH(bool, hidden);
    QCOMPARE(isHiddenName(name), hidden);
    QCOMPARE(isHiddenName(QByteArrayView(name.toUtf8())), hidden);
}

void TestFolderListing::readsFolderInOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path() + QLatin1Char('/');
    QDir top(base);
    for (const char *folder : {"b", "A", "_under", ".hidden", "..dots", "zz"})
        QVERIFY(top.mkdir(QString::fromLatin1(folder)));
    for (const char *file : {"a.txt", "B.txt", "_z", "Zed", ".profile", "..notes", "ab", "ABC"})
        makeFile(base + QString::fromLatin1(file));
    QVERIFY(QFile::link(base + QStringLiteral("A"), base + QStringLiteral("linkdir")));
    QVERIFY(QFile::link(base + QStringLiteral("a.txt"), base + QStringLiteral("linkfile")));
    QVERIFY(QFile::link(base + QStringLiteral("nowhere"), base + QStringLiteral("broken")));
    QVERIFY(QFile::link(base + QStringLiteral("b"), base + QStringLiteral(".hiddenlink")));

    int error = -1;
    const QList<FolderEntry> entries = readFolder(base, &error);
    QCOMPARE(error, 0);
    const QStringList expected{
        "..dots/", "A/",       "b/",     "linkdir/", "zz/",  "_under/", // folders
        "..notes", "a.txt",    "ab",     "ABC",      "B.txt", "broken", // files
        "linkfile", "Zed",     "_z",
    };
    QCOMPARE(names(entries), expected);
    // a trailing "/" is optional
    QCOMPARE(names(readFolder(dir.path())), expected);
}

void TestFolderListing::tiesKeepSystemOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Every spelling of "notes" in upper and lower case: 32 names that compare equal,
    // enough that a sort which is not stable would shuffle them.
    for (int mask = 0; mask < 32; ++mask) {
        QString name = QStringLiteral("notes");
        for (int i = 0; i < 5; ++i) {
            if (mask & (1 << i))
                name[i] = name[i].toUpper();
        }
        makeFile(dir.filePath(name));
    }
    makeFile(dir.filePath(QStringLiteral("note")));

    QStringList systemOrder; // as the folder delivers them, unsorted
    QDirIterator it(dir.path(), QDir::Files | QDir::NoDotAndDotDot);
    while (it.hasNext())
        systemOrder << it.next().section(QLatin1Char('/'), -1);
    systemOrder.removeOne(QStringLiteral("note"));
    QCOMPARE(systemOrder.size(), 32);

    QCOMPARE(names(readFolder(dir.path())), QStringList{"note"} + systemOrder);
}

void TestFolderListing::foldersWithoutShownEntries_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("error");
    QTest::newRow("empty") << QStringList{} << 0;
    QTest::newRow("hidden only") << QStringList{".a", ".b"} << 0;
    QTest::newRow("missing") << QStringList{} << ENOENT;
    QTest::newRow("a file, not a folder") << QStringList{} << ENOTDIR;
}

void TestFolderListing::foldersWithoutShownEntries()
{
    QFETCH(QStringList, files);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(QStringLiteral("f"));
    if (error == ENOTDIR)
        makeFile(path);
    else if (error == 0)
        QVERIFY(QDir().mkdir(path));
    for (const QString &file : files)
        makeFile(path + QLatin1Char('/') + file);

    int reported = -1;
    QVERIFY(readFolder(path, &reported).isEmpty());
    QCOMPARE(reported, error);
}

void TestFolderListing::folderPart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("trailing");
    QTest::newRow("folder node") << "/home/a/Docs/" << "/home/a/Docs/" << true;
    QTest::newRow("file node") << "/home/a/Docs/x.txt" << "/home/a/Docs/" << false;
    QTest::newRow("no separator") << "name" << "" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("backslash counts") << "/home/a\\b" << "/home/a\\" << false;
    QTest::newRow("last of both") << "/a\\b/c" << "/a\\b/" << false;
    QTest::newRow("ends in backslash") << "C:\\x\\" << "C:\\x\\" << true;
}

void TestFolderListing::folderPart()
{
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, trailing);
    QCOMPARE(qf::folderPart(path), folder);
    QCOMPARE(endsWithSeparator(path), trailing);
}

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
