// Copies through the main window against Apache serving two connections at once (prefork,
// keep-alive on): a server that queues the connections beyond its workers instead of
// refusing them. With the default number of clients the copy notices the clients the server
// leaves waiting, goes on with the two it serves and says so once; every file arrives whole.

#include "davserver.h"
#include "geometry.h"
#include "homefolder.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "partfiles.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "transfersettings.h"
#include "windowdriver.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace qf;
using namespace qf::test;

namespace {

constexpr int kWorkers = 2;
constexpr int kCopyTimeout = 120000;
constexpr int kFolders = 8;
// Fewer lines than twice the requests Apache takes on one kept connection (100): the
// clients it serves keep theirs for the whole copy. Large enough files that the copy
// lasts well beyond the clients' first answers.
constexpr int kFiles = 120;

using Files = QList<QPair<QString, QByteArray>>;

Files treeFiles()
{
    Files files;
    for (int i = 0; i < kFiles; ++i)
        files.append({QStringLiteral("folder %1/file %2.bin").arg(i % kFolders).arg(i),
                      pattern(96 * 1024 + i * 1024, i)});
    return files;
}

// Which files below `root` do not hold the bytes of `files`; empty when every one does.
QString contentProblems(const QString &root, const Files &files)
{
    QStringList problems;
    for (const auto &file : files) {
        if (readFile(root + '/' + file.first) != file.second)
            problems << file.first;
    }
    return problems.join('\n');
}

QStringList partFilesBelow(const QString &root)
{
    QStringList parts;
    for (const QString &path : treeOf(root)) {
        if (isPartFileName(path.section('/', -1)))
            parts << path;
    }
    return parts;
}

// The log's notes that the copy went on with the clients the server serves, each as the
// number it names.
QList<int> unservedNotes(const QString &log)
{
    static const QRegularExpression note(
        QStringLiteral("^Quillfold: the server serves only (\\d+|one) connections? at once and "
                       "leaves more clients waiting; the copy goes on with (\\d+|one) "
                       "clients?\\.$"));
    QList<int> notes;
    for (const QString &line : log.split('\n')) {
        const QRegularExpressionMatch match = note.match(line);
        if (match.hasMatch())
            notes << (match.captured(1) == QLatin1String("one") ? 1 : match.captured(1).toInt());
    }
    return notes;
}

} // namespace

class TestQueuingServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaultClients_data();
    void defaultClients();

private:
    QString log() const { return m_form->runPanel()->logText(); }

    TestHome m_home;
    DavServer m_server{DavServer::Kind::Apache};
    ScriptedPrompter *m_prompter = nullptr;
    MainWindow *m_form = nullptr;
    const Files m_tree = treeFiles();
};

void TestQueuingServer::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    m_server.limitApacheWorkers(kWorkers);
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    for (const auto &file : m_tree)
        QVERIFY(m_server.makeFile("tree/" + file.first, file.second));
}

void TestQueuingServer::init()
{
    m_prompter = new ScriptedPrompter;
    m_form = showForm(m_prompter);
    QVERIFY(waitIdle(*m_form));
    m_form->serverAddress = m_server.url();
    writeParallelTransfers(geometryFilePath(homeFolder()), kDefaultParallelTransfers);
}

void TestQueuingServer::cleanup()
{
    if (m_form)
        QVERIFY(waitIdle(*m_form));
    dropForm(m_form, m_prompter);
}

void TestQueuingServer::defaultClients_data()
{
    QTest::addColumn<bool>("download");
    QTest::newRow("download") << true;
    QTest::newRow("upload") << false;
}

void TestQueuingServer::defaultClients()
{
    QFETCH(bool, download);
    QString top;
    QVERIFY(openRemote(*m_form, "."));
    if (download) {
        const QString base = m_home.path() + "/down";
        top = base + "/tree";
        QVERIFY(QDir().mkpath(base));
        QVERIFY(selectRemote(*m_form, {"/tree"}));
        QVERIFY(selectFreshLocalNode(*m_form, base));
        m_form->downloadSelection();
    } else {
        const QString source = m_home.path() + "/up";
        top = m_server.shareDir() + "/up";
        for (const auto &file : m_tree)
            QVERIFY(writeFile(source + '/' + file.first, file.second));
        QVERIFY(selectFreshLocalNode(*m_form, source));
        m_form->uploadSelection();
    }
    QVERIFY(waitIdle(*m_form, kCopyTimeout));
    QCOMPARE(m_prompter->shown, QStringList());

    QCOMPARE(summaryOf(*m_form),
             QStringLiteral("Quillfold: %1 of %1 files and %2 of %2 folders copied")
                 .arg(kFiles)
                 .arg(kFolders + 1));
    QCOMPARE(partFilesBelow(top), QStringList());
    const QString problems = contentProblems(top, m_tree);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // The copy went on with the two clients the server serves, and said so once.
    const QStringList notes = log().split('\n').filter(QRegularExpression("^Quillfold: "));
    QVERIFY2(unservedNotes(log()) == QList<int>{kWorkers}, qPrintable(notes.join('\n')));
}

QTEST_MAIN(TestQueuingServer)
#include "tst_queuingserver.moc"
