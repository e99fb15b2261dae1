// The private WebDAV share the end-to-end tests run against, checked with the real cadaver
// on whichever server QUILLFOLD_DAV_SERVER names (ctest runs it once per server): the kind
// that answers, credentials from a TestHome netrc, files placed by the fixture, the
// rate-limited share, listening on 127.0.0.1 only, stopping and restarting, and every
// limitation the fixture claims for the server, checked both ways.

#include "davserver.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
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
using Feature = qf::test::DavServer::Feature;

namespace {

// Keeps readline's own bindings and the system's inputrc away from the script's bytes:
// bytes from 0x80 pass unchanged, and a TAB is not completion.
constexpr char kInputrc[] = "set disable-completion on\n"
                            "set input-meta on\n"
                            "set convert-meta off\n"
                            "set output-meta on\n";

struct CadaverRun
{
    bool finished = false;
    QString output; // stdout and stderr, merged
};

// Starts `cadaver url` with the script on stdin, HOME = home and the fixed environment the
// front end uses; false when it did not start.
bool startCadaver(QProcess &process, const QString &cadaver, const TestHome &home,
                  const QString &url, const QByteArray &script)
{
    const QString inputrc = home.path() + QStringLiteral("/inputrc");
    if (QFile file(inputrc); !QFileInfo::exists(inputrc) && file.open(QIODevice::WriteOnly))
        file.write(kInputrc);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("INPUTRC"), inputrc);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("COLUMNS"), QStringLiteral("100000"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(cadaver, {url});
    if (!process.waitForStarted(10000))
        return false;
    process.write(script);
    process.closeWriteChannel();
    return true;
}

// Waits for a client that startCadaver() started, at most a minute, and takes its output.
CadaverRun finishCadaver(QProcess &process)
{
    CadaverRun run;
    run.finished = process.state() == QProcess::NotRunning || process.waitForFinished(60000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
    }
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

CadaverRun runCadaver(const QString &cadaver, const TestHome &home, const QString &url,
                      const QByteArray &script)
{
    QProcess process;
    if (!startCadaver(process, cadaver, home, url, script))
        return {};
    return finishCadaver(process);
}

// One argument of a client command: in single quotes, with \\ and \' escaped and Ctrl-V in
// front of every control byte, so that readline takes it literally.
QByteArray clientArgument(const QString &text)
{
    QByteArray quoted = "'";
    for (const char c : text.toUtf8()) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        else if ((c >= 0 && c < 0x20) || c == 0x7f)
            quoted += '\x16';
        quoted += c;
    }
    return quoted + '\'';
}

// The answer of the server on 127.0.0.1:port to a bare OPTIONS request, headers and all.
QByteArray httpHead(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    QByteArray answer;
    const QByteArray request = "OPTIONS /dav/ HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::write(fd, request.constData(), size_t(request.size())) == request.size()) {
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, got);
    }
    ::close(fd);
    return answer;
}

// The local addresses (hex, as the kernel writes them) of the TCP sockets listening on
// `port`, from /proc/net/tcp and /proc/net/tcp6.
QStringList listeningAddresses(quint16 port)
{
    QStringList addresses;
    const QString portHex = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file{QString::fromLatin1(table)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            // "  sl  local_address rem_address   st ..."; state 0A is LISTEN.
            const QStringList fields = line.simplified().split(QLatin1Char(' '));
            if (fields.size() < 4 || fields.at(3) != QLatin1String("0A"))
                continue;
            const QStringList local = fields.at(1).split(QLatin1Char(':'));
            if (local.size() == 2 && local.at(1) == portHex)
                addresses << local.at(0);
        }
    }
    return addresses;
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

    void kindNames_data();
    void kindNames();
    void kindFollowsEnvironment();
    void listensOnLoopbackOnly();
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
    void folderCdAndRmcol_data();
    void folderCdAndRmcol();
    void storeName_data();
    void storeName();

private:
    QString freshFolder(); // a new folder in the shared server's share, for one row
    QString m_cadaver;
    int m_folders = 0;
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

QString TstDavServer::freshFolder()
{
    const QString folder = QStringLiteral("row-%1").arg(++m_folders);
    return m_server->makeFolder(folder) ? folder : QString();
}

void TstDavServer::kindNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<DavServer::Kind>("kind");

    QTest::newRow("apache") << "apache" << true << DavServer::Kind::Apache;
    QTest::newRow("nginx") << "nginx" << true << DavServer::Kind::Nginx;
    QTest::newRow("lighttpd") << "lighttpd" << true << DavServer::Kind::Lighttpd;
    // Names come from ctest registrations: nothing is guessed from a near miss.
    QTest::newRow("capital") << "Apache" << false << DavServer::Kind::Apache;
    QTest::newRow("trailing blank") << "nginx " << false << DavServer::Kind::Apache;
    QTest::newRow("binary name") << "apache2" << false << DavServer::Kind::Apache;
    QTest::newRow("empty") << "" << false << DavServer::Kind::Apache;
}

void TstDavServer::kindNames()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(DavServer::Kind, kind);

    const std::optional<DavServer::Kind> found = DavServer::kindFromName(name);
    QCOMPARE(found.has_value(), known);
    if (known) {
        QCOMPARE(*found, kind);
        QCOMPARE(DavServer::kindName(kind), name);
        QCOMPARE(DavServer(kind).kindName(), name);
    }
}

void TstDavServer::kindFollowsEnvironment()
{
    QString asked = qEnvironmentVariable("QUILLFOLD_DAV_SERVER");
    if (asked.isEmpty())
        asked = QStringLiteral("apache");
    QCOMPARE(m_server->kindName(), asked);
    QCOMPARE(m_server->kind(), DavServer::kindFromEnvironment());

    // The server that answers is that one: each names itself in its Server header.
    const QByteArray head = httpHead(m_server->port());
    const QRegularExpression header(QStringLiteral("^Server: *(\\w+)"),
                                    QRegularExpression::MultilineOption |
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = header.match(QString::fromLatin1(head));
    QVERIFY2(match.hasMatch(), head.constData());
    QCOMPARE(match.captured(1).toLower(), asked);
}

void TstDavServer::listensOnLoopbackOnly()
{
    // Every socket of the server on its port is bound to 127.0.0.1 (0100007F); none to
    // 0.0.0.0 or any IPv6 address.
    const QStringList addresses = listeningAddresses(m_server->port());
    QVERIFY2(!addresses.isEmpty(), "no listening socket found in /proc/net/tcp");
    for (const QString &address : addresses)
        QCOMPARE(address, QStringLiteral("0100007F"));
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
    // A server without the property shows every file alike; if it ever sends it, the
    // limitation is out of date and this row fails.
    if (!m_server->limitation(Feature::ExecutableProperty).isEmpty())
        marker = QChar(u' ');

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

// The rate-limited share hands a file over a piece at a time: while the client still
// runs, its local file is seen holding part of it. How long either share takes is for
// the benchmarks; the plain share only has to deliver the same bytes.
void TstDavServer::transferRate()
{
    QFETCH(bool, slow);

    // 160 KiB: about 2.5 s at 64 KiB/s.
    QByteArray content;
    for (int i = 0; content.size() < 160 * 1024; ++i)
        content += QByteArray::number(i) + '\n';
    const QString name = QStringLiteral("rate.bin");
    QVERIFY(slow ? m_server->makeSlowFile(name, content) : m_server->makeFile(name, content));

    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString target = local.filePath(name);
    QProcess process;
    QVERIFY(startCadaver(process, m_cadaver, *m_home, slow ? m_server->slowUrl() : m_server->url(),
                         "get 'rate.bin' '" + QFile::encodeName(target) + "'\n"));
    QList<qint64> partSizes;           // the sizes seen strictly between empty and whole
    const QDeadlineTimer guard(60000); // a client that hangs fails the test, see below
    while (process.state() != QProcess::NotRunning && !guard.hasExpired() &&
           !process.waitForFinished(10)) {
        const qint64 size = QFileInfo(target).size();
        if (size > 0 && size < content.size() && !partSizes.contains(size))
            partSizes << size;
    }
    const CadaverRun run = finishCadaver(process);
    QVERIFY(run.finished);
    QVERIFY2(run.output.contains(QStringLiteral("succeeded.")), qPrintable(run.output));
    QFile got(target);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QVERIFY(got.readAll() == content);
    if (slow)
        QVERIFY2(!partSizes.isEmpty(), "the whole file arrived at once");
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
    // Bound but not listening: nothing answers, yet the server cannot bind it.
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

// Names that some server cannot take, and plain ones that every server must.
void addNameRows()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("plain") << "plain";
    QTest::newRow("inner blank") << "two words";
    for (const QChar c : QStringLiteral("!$&'()*+,;=:@")) {
        const QString name = QStringLiteral("a") + c + QStringLiteral("b");
        QTest::newRow(qPrintable(QStringLiteral("punctuation ") + c)) << name;
    }
    QTest::newRow("leading blank") << " leading";
    QTest::newRow("trailing blank") << "trailing ";
    QTest::newRow("hash") << "#hash";
    QTest::newRow("percent") << "100%";
    QTest::newRow("percent escape") << "%41";
    QTest::newRow("question mark") << "why?";
    QTest::newRow("non-ASCII letters") << QStringLiteral("Übung ñ ω");
    QTest::newRow("carriage return") << "cr\rx";
    QTest::newRow("tab") << "tab\tx";
    QTest::newRow("line feed") << "lf\nx";
    QTest::newRow("DEL") << "del\x7fx";
}

void TstDavServer::folderCdAndRmcol_data()
{
    addNameRows();
}

void TstDavServer::folderCdAndRmcol()
{
    QFETCH(QString, name);
    const QString why = m_server->limitation(Feature::FolderCdAndRmcol, name);

    const QString folder = freshFolder();
    QVERIFY(!folder.isEmpty());
    QVERIFY(m_server->makeFile(folder + QLatin1Char('/') + name + QStringLiteral("/inside.txt"),
                               "inside\n"));
    QVERIFY(m_server->makeFolder(folder + QStringLiteral("/rm/") + name));
    const QString url = m_server->url() + folder + QLatin1Char('/');

    // After a cd that missed, ls lists the folder the client was in, without inside.txt.
    const CadaverRun entering =
        runCadaver(m_cadaver, *m_home, url, "cd " + clientArgument(name) + "\nls\n");
    QVERIFY(entering.finished);
    const bool entered = !listingLine(entering.output, QStringLiteral("inside.txt")).isEmpty();
    QVERIFY2(entered == why.isEmpty(),
             qPrintable(QStringLiteral("limitation: \"%1\"\n%2").arg(why, entering.output)));

    const CadaverRun removing = runCadaver(
        m_cadaver, *m_home, url, "rmcol " + clientArgument(QStringLiteral("rm/") + name) + '\n');
    QVERIFY(removing.finished);
    const bool removed = !m_server->exists(folder + QStringLiteral("/rm/") + name);
    QVERIFY2(removed == why.isEmpty(),
             qPrintable(QStringLiteral("limitation: \"%1\"\n%2").arg(why, removing.output)));
}

void TstDavServer::storeName_data()
{
    addNameRows();
}

void TstDavServer::storeName()
{
    QFETCH(QString, name);
    const QString why = m_server->limitation(Feature::StoreName, name);

    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QString upload = local.filePath(QStringLiteral("up.txt"));
    const QString back = local.filePath(QStringLiteral("back.txt"));
    {
        QFile file(upload);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("stored\n") == 7);
    }
    const QString folder = freshFolder();
    QVERIFY(!folder.isEmpty());
    const QByteArray script = "put " + clientArgument(upload) + ' ' + clientArgument(name) +
                              "\nmkcol " + clientArgument(name + QStringLiteral(" folder")) +
                              "\nget " + clientArgument(name) + ' ' + clientArgument(back) +
                              "\nls\n";
    const CadaverRun run =
        runCadaver(m_cadaver, *m_home, m_server->url() + folder + QLatin1Char('/'), script);
    QVERIFY(run.finished);

    const QString details = QStringLiteral("limitation: \"%1\"\n%2").arg(why, run.output);
    const QString path = folder + QLatin1Char('/') + name;
    QVERIFY2((m_server->readFile(path) == "stored\n") == why.isEmpty(), qPrintable(details));
    QVERIFY2(QFileInfo(m_server->shareDir() + QLatin1Char('/') + path + QStringLiteral(" folder"))
                     .isDir() == why.isEmpty(),
             qPrintable(details));
    QFile got(back);
    QVERIFY2((got.open(QIODevice::ReadOnly) && got.readAll() == "stored\n") == why.isEmpty(),
             qPrintable(details));
    // A file's line starts with eight columns before the name (a name may hold a line feed).
    const bool listed = run.output.contains(QStringLiteral("\n        ") + name + QLatin1Char(' '));
    QVERIFY2(listed == why.isEmpty(), qPrintable(details));
}

QTEST_GUILESS_MAIN(TstDavServer)
#include "tst_davserver.moc"
