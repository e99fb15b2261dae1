// The private WebDAV share the end-to-end tests run against, checked with the real cadaver:
// credentials from a TestHome netrc, files placed by the fixture, the executable marker,
// the rate-limited share, and stopping and restarting.

#include "davserver.h"
#include "testhome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using qf::test::DavServer;
using qf::test::TestHome;

namespace {

struct CadaverRun
{
    bool finished = false;
    QString output; // stdout and stderr, merged
};

// Runs `cadaver url` with the script on stdin, HOME = home and the fixed environment the
// front end uses.
CadaverRun runCadaver(const QString &cadaver, const TestHome &home, const QString &url,
                      const QByteArray &script)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("COLUMNS"), QStringLiteral("100000"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cadaver, {url});
    CadaverRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.write(script);
    process.closeWriteChannel();
    run.finished = process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.output = QString::fromLatin1(process.readAll());
    return run;
}

// The listing line of `name` in cadaver's `ls` output: the name starts at column 8.
QString listingLine(const QString &output, const QString &name)
{
    const QStringList lines = output.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.size() > 8 && line.mid(8).startsWith(name + QLatin1Char(' ')))
            return line;
    }
    return {};
}

} // namespace

class TstDavServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void netrcCredentials_data();
    void netrcCredentials();
    void executableMarker_data();
    void executableMarker();
    void serverChangesFixtureFiles();
    void transferRate_data();
    void transferRate();
    void stopClosesPort();
    void restart_data();
    void restart();

private:
    QString m_cadaver;
    std::unique_ptr<DavServer> m_server; // shared by the tests that need no server of their own
    std::unique_ptr<TestHome> m_home;    // its netrc holds m_server's credentials
};

void TstDavServer::initTestCase()
{
    m_cadaver = QStandardPaths::findExecutable(QStringLiteral("cadaver"));
    QVERIFY2(!m_cadaver.isEmpty(), "cadaver is not installed");
    m_server = std::make_unique<DavServer>();
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_home = std::make_unique<TestHome>();
    QVERIFY(m_home->isValid());
    QVERIFY(m_home->writeNetrc(m_server->url(), m_server->user(), m_server->password()));
}

void TstDavServer::netrcCredentials_data()
{
    QTest::addColumn<QString>("serverPassword");
    QTest::addColumn<QString>("netrcPassword");
    QTest::addColumn<bool>("loggedIn");

    // clang-format off
    QTest::newRow("plain") << "secret1" << "secret1" << true;
    QTest::newRow("wrong password") << "secret1" << "secret2" << false;
    QTest::newRow("hash, blank and both quotes") << "p#ss w'rd\"x" << "p#ss w'rd\"x" << true;
    QTest::newRow("leading hash") << "#secret" << "#secret" << true;
    QTest::newRow("leading and trailing quote") << "'quoted'" << "'quoted'" << true;
    QTest::newRow("trailing blank") << "secret " << "secret " << true;
    QTest::newRow("tab inside") << "tab\there" << "tab\there" << true;
    // clang-format on
}

void TstDavServer::netrcCredentials()
{
    QFETCH(QString, serverPassword);
    QFETCH(QString, netrcPassword);
    QFETCH(bool, loggedIn);

    DavServer server(serverPassword);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.makeFile(QStringLiteral("listed-file.txt"), "content\n"));
    TestHome home;
    QVERIFY(home.writeNetrc(server.url(), server.user(), netrcPassword));

    const CadaverRun run = runCadaver(m_cadaver, home, server.url(), "ls\n");
    QVERIFY(run.finished);
    if (loggedIn) {
        QVERIFY2(run.output.contains(QStringLiteral("succeeded.")), qPrintable(run.output));
        QVERIFY2(!listingLine(run.output, QStringLiteral("listed-file.txt")).isEmpty(),
                 qPrintable(run.output));
        QVERIFY2(!run.output.contains(QStringLiteral("Authentication required")),
                 qPrintable(run.output));
    } else {
        QVERIFY2(run.output.contains(QStringLiteral("Authentication required")),
                 qPrintable(run.output));
        QVERIFY2(!run.output.contains(QStringLiteral("listed-file.txt")), qPrintable(run.output));
    }
}

void TstDavServer::executableMarker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QChar>("marker");

    QTest::newRow("executable") << "run.sh" << true << QChar(u'*');
    QTest::newRow("not executable") << "notes.txt" << false << QChar(u' ');
}

void TstDavServer::executableMarker()
{
    QFETCH(QString, name);
    QFETCH(bool, executable);
    QFETCH(QChar, marker);

    const QString folder = QStringLiteral("marker-") + name;
    QVERIFY(m_server->makeFolder(folder));
    QVERIFY(m_server->makeFile(folder + QLatin1Char('/') + name, "#!/bin/sh\n", executable));
    const CadaverRun run =
        runCadaver(m_cadaver, *m_home, m_server->url() + folder + QLatin1Char('/'), "ls\n");
    QVERIFY(run.finished);
    const QString line = listingLine(run.output, name);
    QVERIFY2(!line.isEmpty(), qPrintable(run.output));
    QCOMPARE(line.at(7), marker);
}

void TstDavServer::serverChangesFixtureFiles()
{
    // Folders and files made by the fixture must be writable and deletable by the server.
    QVERIFY(m_server->makeFolder(QStringLiteral("changes/sub/deeper")));
    QVERIFY(m_server->makeFile(QStringLiteral("changes/sub/deeper/old.txt"), "old\n"));
    QVERIFY(m_server->makeFile(QStringLiteral("changes/replace.txt"), "version 1\n"));
    QVERIFY(m_server->makeFile(QStringLiteral("changes/gone/inner/f.txt"), "f\n"));

    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString upload = local.filePath(QStringLiteral("up.txt"));
    {
        QFile file(upload);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("uploaded\n") == 9);
    }
    const QByteArray script = QStringLiteral("mkcol made\n"
                                             "put '%1' 'sub/deeper/new.txt'\n"
                                             "put '%1' 'replace.txt'\n"
                                             "delete 'sub/deeper/old.txt'\n"
                                             "rmcol 'gone/'\n")
                                  .arg(upload)
                                  .toUtf8();
    const CadaverRun run =
        runCadaver(m_cadaver, *m_home, m_server->url() + QStringLiteral("changes/"), script);
    QVERIFY(run.finished);

    QVERIFY2(QFileInfo(m_server->shareDir() + QStringLiteral("/changes/made")).isDir(),
             qPrintable(run.output));
    QCOMPARE(m_server->readFile(QStringLiteral("changes/sub/deeper/new.txt")),
             QByteArray("uploaded\n"));
    QCOMPARE(m_server->readFile(QStringLiteral("changes/replace.txt")), QByteArray("uploaded\n"));
    QCOMPARE(m_server->list(QStringLiteral("changes/sub/deeper")),
             QStringList{QStringLiteral("new.txt")});
    QVERIFY2(!m_server->exists(QStringLiteral("changes/gone")), qPrintable(run.output));
    QCOMPARE(m_server->list(QStringLiteral("changes")),
             (QStringList{QStringLiteral("made"), QStringLiteral("replace.txt"),
                          QStringLiteral("sub")}));
}

void TstDavServer::transferRate_data()
{
    QTest::addColumn<bool>("slow");

    QTest::newRow("rate-limited share") << true;
    QTest::newRow("plain share") << false;
}

void TstDavServer::transferRate()
{
    QFETCH(bool, slow);

    // 160 KiB: about 2.5 s at 64 KiB/s, a few milliseconds without the limit.
    QByteArray content;
    for (int i = 0; content.size() < 160 * 1024; ++i)
        content += QByteArray::number(i) + '\n';
    const QString name = QStringLiteral("rate.bin");
    QVERIFY(slow ? m_server->makeSlowFile(name, content) : m_server->makeFile(name, content));

    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString target = local.filePath(name);
    QElapsedTimer timer;
    timer.start();
    const CadaverRun run =
        runCadaver(m_cadaver, *m_home, slow ? m_server->slowUrl() : m_server->url(),
                   "get 'rate.bin' '" + QFile::encodeName(target) + "'\n");
    const qint64 elapsed = timer.elapsed();
    QVERIFY(run.finished);
    QVERIFY2(run.output.contains(QStringLiteral("succeeded.")), qPrintable(run.output));
    QFile got(target);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == content);
    if (slow)
        QVERIFY2(elapsed >= 1500, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
    else
        QVERIFY2(elapsed < 1500, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
}

void TstDavServer::stopClosesPort()
{
    DavServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const quint16 port = server.port();
    QVERIFY(DavServer::portAnswers(port));
    QVERIFY(server.isRunning());

    server.stop();
    QVERIFY(!server.isRunning());
    QVERIFY(!DavServer::portAnswers(port));
    const CadaverRun run = runCadaver(m_cadaver, *m_home, server.url(), "ls\n");
    QVERIFY(run.finished);
    QVERIFY2(run.output.contains(QStringLiteral("Connection refused")), qPrintable(run.output));
}

void TstDavServer::restart_data()
{
    QTest::addColumn<bool>("portTaken");

    QTest::newRow("port still free") << false;
    // Bound but not listening: nothing answers, yet Apache cannot bind it.
    QTest::newRow("port taken meanwhile") << true;
}

void TstDavServer::restart()
{
    QFETCH(bool, portTaken);

    DavServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.makeFile(QStringLiteral("kept.txt"), "kept\n"));
    const quint16 oldPort = server.port();
    server.stop();

    int blocker = -1;
    if (portTaken) {
        blocker = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(blocker >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(oldPort);
        QVERIFY(::bind(blocker, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    }
    const bool started = server.start(&error);
    if (blocker >= 0)
        ::close(blocker);
    QVERIFY2(started, qPrintable(error));
    QCOMPARE(server.port() == oldPort, !portTaken);

    TestHome home;
    QVERIFY(home.writeNetrc(server.url(), server.user(), server.password()));
    const CadaverRun run = runCadaver(m_cadaver, home, server.url(), "ls\n");
    QVERIFY(run.finished);
    QVERIFY2(!listingLine(run.output, QStringLiteral("kept.txt")).isEmpty(),
             qPrintable(run.output));
}

QTEST_GUILESS_MAIN(TstDavServer)
#include "tst_davserver.moc"
