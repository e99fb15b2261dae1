// A server whose answer names entries that no name on a disk can be: an href whose one
// segment escapes "../" or "/", one that decodes to "..", one holding a NUL. The window,
// driven with the real client against the tests' stand-in server, shows them as entries
// no action may touch, copies around them, names them in the summary, and writes nothing
// outside the folder a download was asked to fill, even though the stand-in serves bytes
// for every path a client might fetch for them.

#include "listingparse.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "remotelistmodel.h"
#include "scriptedprompter.h"
#include "standindav.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;
using namespace qf::test;

namespace {

const QByteArray kGood = "good bytes\n";
const QByteArray kVictim = "what a client fetched for a name it should have skipped\n";

struct Hostile
{
    const char *what;
    QByteArray href; // the member's href below its folder, as the server writes it
    bool folder;
    QString name; // a pattern for the entry's name, without the "/" of a folder
};

const QList<Hostile> kHostile{
    {"a parent path escaped in one name", "..%2F..%2Fvictim.txt", false,
     R"(\.\./\.\./victim\.txt)"},
    {"an escaped slash", "a%2Fb", false, "a/b"},
    {"a folder named \"..\"", "%2E%2E", true, R"(\.\.)"},
    {"a NUL", "bad%00name.txt", false, R"(bad.{0,6}name\.txt)"},
};

// The folder that holds all of them, and one folder for each alone.
const QString kAll = QStringLiteral("x");
QString aloneFolder(int hostile)
{
    return QStringLiteral("h%1").arg(hostile);
}

QRegularExpression whole(const QString &pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

} // namespace

class TestHostileServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsHostileNamesAsUnusable();
    void folderDownloadStaysInsideTarget_data();
    void folderDownloadStaysInsideTarget();
    void downloadsASelectedGoodFile();
    void summaryStaysTheLogsLastLine();
    void anotherServersHrefIsNoEntry();

private:
    QString summary() const { return summaryOf(*m_form); }
    QString log() const { return m_form->runPanel()->logText(); }
    bool selectLocal(const QString &path) { return selectFreshLocalNode(*m_form, path); }
    QList<QByteArray> getsSince(qsizetype first) const;

    TestHome m_home;
    StandInDav m_dav;
    ScriptedPrompter *m_prompter = nullptr;
    MainWindow *m_form = nullptr;
};

void TestHostileServer::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    auto addFolder = [this](const QString &folder, const QList<int> &hostile) {
        const QByteArray path = "/dav/" + folder.toUtf8();
        m_dav.addFile(path + "/good.txt", kGood);
        for (const int index : hostile)
            m_dav.addRawMember(path, path + '/' + kHostile.at(index).href,
                               kHostile.at(index).folder, kVictim.size());
    };
    QList<int> all;
    for (int index = 0; index < kHostile.size(); ++index) {
        all << index;
        addFolder(aloneFolder(index), {index});
    }
    addFolder(kAll, all);
    m_dav.answerEveryGet(kVictim);
    QString error;
    QVERIFY2(m_dav.start(&error), qPrintable(error));
    // The stand-in asks for no login; the file still names the server for the window.
    QVERIFY(m_home.writeNetrc(m_dav.url(), "alice", "secret1"));
}

void TestHostileServer::init()
{
    m_prompter = new ScriptedPrompter;
    m_form = showForm(m_prompter);
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(m_form->serverAddress, m_dav.url());
}

void TestHostileServer::cleanup()
{
    dropForm(m_form, m_prompter);
}

QList<QByteArray> TestHostileServer::getsSince(qsizetype first) const
{
    QList<QByteArray> gets;
    const QList<QByteArray> requests = m_dav.requests();
    for (qsizetype i = first; i < requests.size(); ++i) {
        if (requests.at(i).startsWith("GET "))
            gets << requests.at(i);
    }
    return gets;
}

void TestHostileServer::listsHostileNamesAsUnusable()
{
    QVERIFY(openRemote(*m_form, "./" + kAll));
    QStringList usable;
    QStringList unusable;
    for (int row = 0; row < m_form->remotePane()->entryCount(); ++row) {
        const RemoteEntry &entry = m_form->remotePane()->entry(row);
        (entry.isUsable() ? usable : unusable) << entry.name;
    }
    const QString shown = "usable: " + usable.join(" | ") + "\nunusable: " + unusable.join(" | ");
    QVERIFY2(usable == QStringList{"good.txt"}, qPrintable(shown));
    // The folder's own href is no entry of it; each hostile one is, once.
    QCOMPARE(unusable.size(), kHostile.size());
    for (const Hostile &hostile : kHostile) {
        const QRegularExpression name = whole((hostile.folder ? "/" : "") + hostile.name);
        QVERIFY2(unusable.filter(name).size() == 1, qPrintable(hostile.what + ("\n" + shown)));
    }
}

void TestHostileServer::folderDownloadStaysInsideTarget_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QList<int>>("hostile");
    QList<int> all;
    for (int index = 0; index < kHostile.size(); ++index) {
        all << index;
        QTest::newRow(kHostile.at(index).what) << aloneFolder(index) << QList<int>{index};
    }
    QTest::newRow("all of them in one folder") << kAll << all;
}

void TestHostileServer::folderDownloadStaysInsideTarget()
{
    QFETCH(QString, folder);
    QFETCH(QList<int>, hostile);
    // Two levels above the target, where "../../" would land, are looked at too. The
    // local tree shows the home folder only, so all of it lies there.
    const QTemporaryDir outside(m_home.path() + "/hostile-XXXXXX");
    QVERIFY(outside.isValid());
    const QString target = outside.path() + "/above/below/target";
    QVERIFY(QDir().mkpath(target));

    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectRemote(*m_form, {'/' + folder}));
    QVERIFY(selectLocal(target));
    const qsizetype requestsBefore = m_dav.requests().size();
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));

    const QString context = "\nsummary: " + summary() + "\nlog:\n" + log();
    const QString base = "above/below/target/";
    const QStringList expected{"above/", "above/below/", base, base + folder + '/',
                               base + folder + "/good.txt"};
    const QStringList written = treeOf(outside.path());
    QVERIFY2(written == expected, qPrintable("written:\n" + written.join('\n') + context));
    QVERIFY2(treeOf(m_home.path()).filter("victim").isEmpty(),
             qPrintable(treeOf(m_home.path()).join('\n')));
    QCOMPARE(readFile(target + '/' + folder + "/good.txt"), kGood);
    // Nothing was fetched for the hostile entries, not even into a file thrown away.
    QCOMPARE(getsSince(requestsBefore),
             QList<QByteArray>{"GET /dav/" + folder.toUtf8() + "/good.txt"});

    QVERIFY2(summary().startsWith("Quillfold: 1 of 1 files and 1 of 1 folders copied; "),
             qPrintable(context));
    const qsizetype named = summary().indexOf("skipped: ");
    QVERIFY2(named > 0, qPrintable(context));
    const QString skippedPart = summary().mid(named);
    for (const int index : hostile) {
        // Each is named with its path in the copy and a reason in brackets.
        const QRegularExpression item(QRegularExpression::escape(folder + '/') +
                                      kHostile.at(index).name + " \\(");
        QVERIFY2(skippedPart.contains(item), qPrintable(kHostile.at(index).what + context));
    }
}

void TestHostileServer::downloadsASelectedGoodFile()
{
    const QTemporaryDir outside(m_home.path() + "/selected-XXXXXX");
    QVERIFY(outside.isValid());
    QVERIFY(openRemote(*m_form, "./" + kAll));
    QVERIFY(selectRemote(*m_form, {"good.txt"}));
    QVERIFY(selectLocal(outside.path()));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));
    QCOMPARE(treeOf(outside.path()), QStringList{"good.txt"});
    QCOMPARE(readFile(outside.path() + "/good.txt"), kGood);
}

// A name with a line break and what reads like the program's own summary after it fails
// to download (the stand-in has no bytes for it): the summary names it on one line, so the
// log's last line and the status line are the real summary.
void TestHostileServer::summaryStaysTheLogsLastLine()
{
    const QByteArray fake = "Quillfold: 99 of 99 files and 9 of 9 folders copied";
    StandInDav dav; // serves nothing for the listed name, unlike the shared one
    dav.addFile("/dav/nl/good.txt", kGood);
    dav.addRawMember("/dav/nl", "/dav/nl/nl" + StandInDav::plainHref("\n" + fake), false, 5);
    QString error;
    QVERIFY2(dav.start(&error), qPrintable(error));
    m_form->serverAddress = dav.url();
    const QTemporaryDir target(m_home.path() + "/linebreak-XXXXXX");
    QVERIFY(target.isValid());
    QVERIFY(openRemote(*m_form, "."));
    QVERIFY(selectRemote(*m_form, {"/nl"}));
    QVERIFY(selectLocal(target.path()));
    m_form->downloadSelection();
    QVERIFY(waitIdle(*m_form));

    const QString context = "\nsummary: " + summary() + "\nlog:\n" + log();
    const QString shown = "nl" + QString(QChar(QChar::ReplacementCharacter)) + fake;
    QVERIFY2(summary().startsWith("Quillfold: 1 of 2 files and 1 of 1 folders copied; failed: nl/" +
                                  shown + " ("),
             qPrintable(context));
    QVERIFY2(!summary().contains('\n'), qPrintable(context));
    QCOMPARE(m_form->runPanel()->lastLogLine(), summary());
    QCOMPARE(statusLine(*m_form)->text(), summary());
    QCOMPARE(readFile(target.path() + "/nl/good.txt"), kGood);
}

// An href that names another server (here a port nobody serves) is nothing of the folder
// listed, whatever its path: the list holds the folder's own entries only.
void TestHostileServer::anotherServersHrefIsNoEntry()
{
    StandInDav dav;
    dav.addFile("/dav/tree/good.txt", kGood);
    dav.addRawMember("/dav/tree", "http://127.0.0.1:1/dav/tree/x", false, 3);
    QString error;
    QVERIFY2(dav.start(&error), qPrintable(error));
    m_form->serverAddress = dav.url();
    QVERIFY(openRemote(*m_form, "./tree"));
    QCOMPARE(m_form->remotePane()->entryNames(), QStringList({"good.txt"}));
}

QTEST_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
