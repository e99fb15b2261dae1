// What a drop from the desktop's file manager names: the local objects an upload takes,
// and every URL that names none (another computer, a path that is not absolute, a name that
// would decode to "/" or a zero byte), so that the drop can be refused with their names.
// Also which paths hold the home folder, which no upload takes as a whole.

#include "droppedfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;

class TestDroppedFiles : public QObject
{
    Q_OBJECT
private slots:
    void readsUrls_data();
    void readsUrls();
    void pathsHoldingFolder_data();
    void pathsHoldingFolder();
};

void TestDroppedFiles::readsUrls_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<bool>("taken"); // the pane takes the drag
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("refused");
    const QString notPath = QStringLiteral(" (not the full path of a file on this computer)");
    const QString badName = QStringLiteral(" (a name holds \"/\" or a zero byte)");

    QTest::newRow("files and a folder in order")
        << QStringList{"file:///home/u/b.txt", "file:///home/u/Photos/", "file:///tmp/a b.txt"}
        << true << QStringList{"/home/u/b.txt", "/home/u/Photos", "/tmp/a b.txt"}
        << QStringList{"b.txt", "Photos", "a b.txt"} << QStringList{};
    QTest::newRow("escaped characters are decoded")
        << QStringList{"file:///home/u/Gr%C3%BC%C3%9Fe%20%2523.txt"} << true
        << QStringList{"/home/u/Grüße %23.txt"} << QStringList{"Grüße %23.txt"} << QStringList{};
    const QString rawName = QChar(0xDCFF) + QStringLiteral("x"); // the byte 0xFF, then "x"
    QTest::newRow("a name that is not UTF-8 keeps its byte")
        << QStringList{"file:///tmp/%FFx"} << true << QStringList{"/tmp/" + rawName}
        << QStringList{rawName} << QStringList{};
    QTest::newRow("localhost is this computer, doubled slashes are one")
        << QStringList{"file://localhost/home/u/z.txt", "file:///home//u/y.txt"} << true
        << QStringList{"/home/u/z.txt", "/home/u/y.txt"} << QStringList{"z.txt", "y.txt"}
        << QStringList{};
    QTest::newRow("the root and the home folder are objects, a repeat counts once")
        << QStringList{"file:///", "file:///home/u", "file:///home/u/a", "file:///home/u/a/"}
        << true << QStringList{"/", "/home/u", "/home/u/a"} << QStringList{"/", "u", "a"}
        << QStringList{};
    QTest::newRow("another computer")
        << QStringList{"file://server/share/y.txt"} << true << QStringList{} << QStringList{}
        << QStringList{"file://server/share/y.txt (a file of another computer)"};
    QTest::newRow("relative paths")
        << QStringList{"file:notes.txt", "file:../x", "file:"} << true << QStringList{}
        << QStringList{}
        << QStringList{"file:notes.txt" + notPath, "file:../x" + notPath, "file:" + notPath};
    QTest::newRow("dot parts") << QStringList{"file:///home/u/../v", "file:///home/./u"} << true
                               << QStringList{} << QStringList{}
                               << QStringList{"file:///home/u/../v" + notPath,
                                              "file:///home/./u" + notPath};
    QTest::newRow("query or fragment")
        << QStringList{"file:///home/u/a.txt?b", "file:///home/u/a.txt#b"} << true << QStringList{}
        << QStringList{}
        << QStringList{"file:///home/u/a.txt?b" + notPath, "file:///home/u/a.txt#b" + notPath};
    QTest::newRow("a slash or a zero byte inside a name")
        << QStringList{"file:///home/u/..%2F..%2Fetc", "file:///home/u/a%2fb", "file:///tmp/a%00b"}
        << true << QStringList{} << QStringList{}
        << QStringList{"file:///home/u/..%2F..%2Fetc" + badName, "file:///home/u/a%2Fb" + badName,
                       "file:///tmp/a%00b" + badName};
    QTest::newRow("good and refused together: both are told")
        << QStringList{"file:///home/u/a.txt", "file:b.txt", "https://example.org/c.txt"} << true
        << QStringList{"/home/u/a.txt"} << QStringList{"a.txt"}
        << QStringList{"file:b.txt" + notPath, "https://example.org/c.txt (not a file)"};
    QTest::newRow("web pages only: not taken, a password not shown")
        << QStringList{"https://example.org/x.txt", "https://me:secret@example.org/y.txt"} << false
        << QStringList{} << QStringList{}
        << QStringList{"https://example.org/x.txt (not a file)",
                       "https://me@example.org/y.txt (not a file)"};
    QTest::newRow("nothing") << QStringList{} << false << QStringList{} << QStringList{}
                             << QStringList{};
}

void TestDroppedFiles::readsUrls()
{
    QFETCH(QStringList, urls);
    QFETCH(bool, taken);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, names);
    QFETCH(QStringList, refused);
    QList<QUrl> given;
    for (const QString &url : urls)
        given << QUrl(url); // as QMimeData::urls() reads a text/uri-list
    QCOMPARE(namesFiles(given), taken);
    const DroppedFiles dropped = readDroppedFiles(given);
    QStringList gotPaths;
    QStringList gotNames;
    for (const UploadNode &node : dropped.nodes) {
        gotPaths << node.textPath;
        gotNames << node.text;
    }
    QCOMPARE(gotPaths, paths);
    QCOMPARE(gotNames, names);
    QCOMPARE(dropped.refused, refused);
}

// "@" stands for a folder that holds home/user/docs, link-to-home (to home) and
// link-to-user (to home/user).
void TestDroppedFiles::pathsHoldingFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("holding");
    const QString user = QStringLiteral("@/home/user");
    QTest::newRow("the folder itself, also with a trailing slash")
        << user << QStringList{"@/home/user", "@/home/user/"}
        << QStringList{"@/home/user", "@/home/user/"};
    QTest::newRow("the folders above it, up to the root")
        << user << QStringList{"@/home", "@", "/"} << QStringList{"@/home", "@", "/"};
    QTest::newRow("below it, beside it, a name that begins alike")
        << user
        << QStringList{"@/home/user/docs", "@/link-to-home/user/docs", "@/home/use", "@/home/user2"}
        << QStringList{};
    QTest::newRow("links to it and above it")
        << user << QStringList{"@/link-to-user", "@/link-to-home"}
        << QStringList{"@/link-to-user", "@/link-to-home"};
    QTest::newRow("the folder named through a link")
        << QStringLiteral("@/link-to-home/user") << QStringList{"@/home", "@/home/user/docs"}
        << QStringList{"@/home"};
    QTest::newRow("nothing") << user << QStringList{} << QStringList{};
}

void TestDroppedFiles::pathsHoldingFolder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, holding);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString at = QDir(base.path()).canonicalPath();
    QVERIFY(QDir(at).mkpath(QStringLiteral("home/user/docs")));
    QVERIFY(QFile::link(at + QStringLiteral("/home"), at + QStringLiteral("/link-to-home")));
    QVERIFY(QFile::link(at + QStringLiteral("/home/user"), at + QStringLiteral("/link-to-user")));
    const auto placed = [&at](QStringList list) {
        for (QString &path : list) {
            if (path.startsWith(QLatin1Char('@')))
                path.replace(0, 1, at);
        }
        return list;
    };
    QCOMPARE(qf::pathsHoldingFolder(placed(paths), placed({folder}).value(0)), placed(holding));
}

QTEST_APPLESS_MAIN(TestDroppedFiles)
#include "tst_droppedfiles.moc"
