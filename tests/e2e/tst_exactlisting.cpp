// Folders that the client's own `ls` lists short, listed and copied through the main
// window against the real client and each server of the test matrix. The client says
// "succeeded." every time, yet it leaves out children with short names inside a folder
// whose path holds punctuation it escapes and the server does not, it splits a name
// holding a line break over two lines (here one that reads like its prompt), and its
// reader of the server's answer drops every href of 2 KB or more. The window must show
// and copy what the server holds, whatever the client's `ls` printed.

#include "davserver.h"
#include "listingparse.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "prompter.h"
#include "remotelistmodel.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QDir>
#include <QLabel>
#include <QSet>
#include <QTest>

using namespace qf;
using namespace qf::test;

namespace {

using Answer = Prompter::OverwriteAnswer;
using Files = QList<QPair<QString, QByteArray>>; // relative path, bytes

// Six children, four of them with names no longer than the 8 bytes by which the client's
// escaped form of this folder's path outgrows the hrefs of Apache and nginx.
const QString kPunctuated = QStringLiteral("Tom & Jerry's (2023)");
const Files kPunctuatedFiles{
    {"a.md", "# a\n"},
    {"ab.md", "# ab\n"},
    {"1.jpg", QByteArray("\xff\xd8\xff\xe0\0one", 8)},
    {"IMG1.jpg", QByteArray("\xff\xd8\xff\xe0\0img1", 9)},
    {"IMG12.jpg", QByteArray("\xff\xd8\xff\xe0\0img12\r\n", 12)},
    {"sub/x.txt", "x in sub\n"},
};

// After the line break the client's `ls` prints a line that starts like its prompt.
const QString kLineBreakName = QStringLiteral("b\ndav: x");

// 40 folders of 60-byte names: the hrefs of the lower levels pass 2 KB.
constexpr int kDeepLevels = 40;

QString deepSegment(int level)
{
    return QStringLiteral("level-%1-").arg(level, 2, 10, QLatin1Char('0')).leftJustified(60, 'f');
}

// "deep/<level 0>/.../<level levels-1>"
QString deepFolder(int levels)
{
    QString path = QStringLiteral("deep");
    for (int level = 0; level < levels; ++level)
        path += QLatin1Char('/') + deepSegment(level);
    return path;
}

QString deepFileName(int level)
{
    return QStringLiteral("file%1.txt").arg(level, 2, 10, QLatin1Char('0'));
}

Files deepFiles()
{
    Files files;
    for (int level = 0; level < kDeepLevels; ++level)
        files.append({deepFolder(level + 1) + QLatin1Char('/') + deepFileName(level),
                      "level " + QByteArray::number(level) + "\n"});
    return files;
}

Files under(const QString &folder, const Files &files)
{
    Files out;
    for (const auto &file : files)
        out.append({folder + QLatin1Char('/') + file.first, file.second});
    return out;
}

// The files and every folder above them, as treeOf() writes them.
QStringList treeOfFiles(const Files &files)
{
    QStringList out;
    for (const auto &file : files) {
        out << file.first;
        for (qsizetype slash = file.first.indexOf('/'); slash >= 0;
             slash = file.first.indexOf('/', slash + 1))
            out << file.first.left(slash + 1);
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

// What `tree` lacks and holds beyond `expected`, first of each, for a failure message:
// the deep tree's paths run to kilobytes.
QString treeDifference(const QStringList &tree, const QStringList &expected)
{
    QStringList missing;
    for (const QString &path : expected) {
        if (!tree.contains(path))
            missing << path;
    }
    QStringList extra;
    for (const QString &path : tree) {
        if (!expected.contains(path))
            extra << path;
    }
    return QStringLiteral("%1 missing, first: %2\n%3 not expected, first: %4\n")
        .arg(missing.size())
        .arg(missing.value(0))
        .arg(extra.size())
        .arg(extra.value(0));
}

} // namespace

class TestExactListing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsEveryEntry_data();
    void listsEveryEntry();
    void downloadsEveryFile_data();
    void downloadsEveryFile();
    void uploadSkippingExistingLeavesEveryServerFile();

private:
    QString summary() const { return summaryOf(*m_form); }
    bool selectLocal(const QString &path) { return selectFreshLocalNode(*m_form, path); }
    // Why the server cannot hold `name`; empty when it can (or no name is given).
    QString unstorable(const QString &name) const;

    TestHome m_home;
    DavServer m_server;
    ScriptedPrompter *m_prompter = nullptr;
    MainWindow *m_form = nullptr;
    int m_serial = 0;
};

void TestExactListing::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    for (const QString &top : {QStringLiteral("punct"), QStringLiteral("punct-up")}) {
        for (const auto &file : under(top + '/' + kPunctuated, kPunctuatedFiles))
            QVERIFY(m_server.makeFile(file.first, file.second));
    }
    QVERIFY(m_server.makeFile("lf/lines/c.txt", "c\n"));
    if (m_server.limitation(DavServer::Feature::StoreName, kLineBreakName).isEmpty())
        QVERIFY(m_server.makeFile("lf/lines/" + kLineBreakName, "line break\n"));
    for (const auto &file : under("deeptop", deepFiles()))
        QVERIFY2(m_server.makeFile(file.first, file.second), qPrintable(file.first));
}

void TestExactListing::init()
{
    m_prompter = new ScriptedPrompter;
    m_form = showForm(m_prompter);
    QVERIFY(waitIdle(*m_form));
}

void TestExactListing::cleanup()
{
    dropForm(m_form, m_prompter);
}

QString TestExactListing::unstorable(const QString &name) const
{
    return name.isEmpty() ? QString() : m_server.limitation(DavServer::Feature::StoreName, name);
}

void TestExactListing::listsEveryEntry_data()
{
    QTest::addColumn<QString>("folder");     // relative to the share
    QTest::addColumn<QStringList>("usable"); // remote entry names, sorted
    QTest::addColumn<QStringList>("unusable");
    QTest::addColumn<QString>("storedName"); // a name the server must be able to store

    QTest::newRow("punctuation in the folder's name")
        << "punct/" + kPunctuated
        << QStringList{"/sub", "1.jpg", "IMG1.jpg", "IMG12.jpg", "a.md", "ab.md"} << QStringList()
        << QString();
    // The client's escaped path stays 8 bytes longer below the folder too.
    QTest::newRow("below the folder with punctuation")
        << "punct/" + kPunctuated + "/sub" << QStringList{"x.txt"} << QStringList() << QString();
    // The client takes such a name in a script line (its line feed made literal), so it
    // is listed as usable and copied like any other.
    QTest::newRow("a name with a line break")
        << QStringLiteral("lf/lines") << QStringList{kLineBreakName, "c.txt"} << QStringList()
        << kLineBreakName;
    QTest::newRow("hrefs past 2 KB")
        << "deeptop/" + deepFolder(kDeepLevels) << QStringList{deepFileName(kDeepLevels - 1)}
        << QStringList() << QString();
    QTest::newRow("the folder that holds the deepest")
        << "deeptop/" + deepFolder(kDeepLevels - 1)
        << QStringList{'/' + deepSegment(kDeepLevels - 1), deepFileName(kDeepLevels - 2)}
        << QStringList() << QString();
}

void TestExactListing::listsEveryEntry()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, usable);
    QFETCH(QStringList, unusable);
    QFETCH(QString, storedName);
    if (const QString why = unstorable(storedName); !why.isEmpty())
        QSKIP(qPrintable(why));

    QVERIFY(openRemote(*m_form, "./" + folder));
    QStringList usableShown;
    QStringList unusableShown;
    for (int row = 0; row < m_form->remotePane()->entryCount(); ++row) {
        const RemoteEntry &entry = m_form->remotePane()->entry(row);
        (entry.isUsable() ? usableShown : unusableShown) << entry.name;
    }
    usableShown.sort();
    unusableShown.sort();
    QVERIFY2(usableShown == usable, qPrintable("usable: " + usableShown.join(" | ")));
    QVERIFY2(unusableShown == unusable, qPrintable("unusable: " + unusableShown.join(" | ")));
}

void TestExactListing::downloadsEveryFile_data()
{
    QTest::addColumn<QString>("parent");      // the remote folder opened, relative to the share
    QTest::addColumn<QString>("folder");      // its entry that is copied
    QTest::addColumn<Files>("files");         // what lands in the target, relative to it
    QTest::addColumn<QString>("counts");      // the summary up to the skipped entries
    QTest::addColumn<QStringList>("skipped"); // pieces of the summary after "skipped: "
    QTest::addColumn<QString>("storedName");

    QTest::newRow("punctuation in the folder's name")
        << QStringLiteral("punct") << kPunctuated << under(kPunctuated, kPunctuatedFiles)
        << QStringLiteral("Quillfold: 6 of 6 files and 2 of 2 folders copied") << QStringList()
        << QString();
    QTest::newRow("a name with a line break")
        << QStringLiteral("lf") << QStringLiteral("lines")
        << Files{{"lines/c.txt", "c\n"}, {"lines/" + kLineBreakName, "line break\n"}}
        << QStringLiteral("Quillfold: 2 of 2 files and 1 of 1 folders copied") << QStringList()
        << kLineBreakName;
    QTest::newRow("hrefs past 2 KB")
        << QStringLiteral("deeptop") << QStringLiteral("deep") << deepFiles()
        << QStringLiteral("Quillfold: %1 of %1 files and %2 of %2 folders copied")
               .arg(kDeepLevels)
               .arg(kDeepLevels + 1)
        << QStringList() << QString();
}

void TestExactListing::downloadsEveryFile()
{
    QFETCH(QString, parent);
    QFETCH(QString, folder);
    QFETCH(Files, files);
    QFETCH(QString, counts);
    QFETCH(QStringList, skipped);
    QFETCH(QString, storedName);
    if (const QString why = unstorable(storedName); !why.isEmpty())
        QSKIP(qPrintable(why));

    const QString target = m_home.path() + QStringLiteral("/down%1").arg(++m_serial);
    QVERIFY(QDir().mkpath(target));
    QVERIFY(openRemote(*m_form, "./" + parent));
    QVERIFY2(selectRemote(*m_form, {'/' + folder}),
             qPrintable(m_form->remotePane()->entryNames().join('|')));
    QVERIFY(selectLocal(target));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));

    const QStringList tree = treeOf(target);
    const QStringList expected = treeOfFiles(files);
    QVERIFY2(tree == expected,
             qPrintable(treeDifference(tree, expected) + "summary: " + summary()));
    for (const auto &file : files)
        QCOMPARE(readFile(target + '/' + file.first), file.second);
    QVERIFY(m_prompter->shown.isEmpty()); // nothing was there: no question
    if (skipped.isEmpty()) {
        QCOMPARE(summary(), counts);
        return;
    }
    QVERIFY2(summary().startsWith(counts + "; "), qPrintable(summary()));
    const qsizetype named = summary().indexOf("skipped: ");
    QVERIFY2(named > 0, qPrintable(summary()));
    for (const QString &piece : skipped)
        QVERIFY2(summary().indexOf(piece, named) > 0, qPrintable(piece + " in " + summary()));
}

// The upload's plan asks the server which files are there; a listing short of some would
// send those over the server's own without a question.
void TestExactListing::uploadSkippingExistingLeavesEveryServerFile()
{
    const QString source = m_home.path() + "/twin/" + kPunctuated;
    const QSet<QString> sameBytes{"a.md", "IMG1.jpg"};
    for (const auto &file : kPunctuatedFiles)
        QVERIFY(writeFile(source + '/' + file.first,
                          sameBytes.contains(file.first) ? file.second : "local " + file.second));
    const Files missing{{"new.md", "new\n"}, {"sub/new.txt", "new in sub\n"}};
    for (const auto &file : missing)
        QVERIFY(writeFile(source + '/' + file.first, file.second));
    const QString remote = "punct-up/" + kPunctuated;

    QVERIFY(openRemote(*m_form, "./punct-up"));
    QVERIFY(selectLocal(source));
    m_prompter->overwriteAnswers.enqueue(Answer::SkipExisting);
    m_form->uploadSelection();
    QVERIFY(waitIdle(*m_form));

    for (const auto &file : kPunctuatedFiles)
        QVERIFY2(m_server.readFile(remote + '/' + file.first) == file.second,
                 qPrintable(file.first + " was replaced; summary: " + summary()));
    for (const auto &file : missing)
        QCOMPARE(m_server.readFile(remote + '/' + file.first), file.second);
    QCOMPARE(m_prompter->shown.size(), 1);
    const QStringList lines = m_prompter->shown.first().split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("6 files exist already. Overwrite them?"));
    QCOMPARE(lines.value(1), QStringLiteral("On the share in ./punct-up:"));
    QCOMPARE(lines.size(), 9); // the six, by their paths, and how their dates compare
    QVERIFY2(summary().startsWith("Quillfold: 2 of 2 files and ") &&
                 summary().endsWith("; 6 existing files left as they were"),
             qPrintable(summary()));
}

QTEST_MAIN(TestExactListing)
#include "tst_exactlisting.moc"
