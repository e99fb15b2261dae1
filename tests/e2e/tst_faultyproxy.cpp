// The proxy that makes a private share fail on purpose, checked with the real cadaver: what
// passes through unchanged, and what the client prints for each fault. The expected lines
// are the client's own output (progress dots shortened to "[..."), for the developers who
// read it.

#include "davserver.h"
#include "faultyproxy.h"
#include "localfiles.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using qf::test::DavServer;
using qf::test::FaultyProxy;
using qf::test::readFile;
using qf::test::TestHome;
using Fault = FaultyProxy::Fault;

namespace {

constexpr int kClientTimeoutMs = 60000;

QByteArray pattern(qsizetype size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + seed * 17 + i / 251) & 0xff);
    return data;
}

// cadaver with the fixed environment the program gives it, in `home`.
void prepareClient(QProcess &process, const TestHome &home)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("COLUMNS"), QStringLiteral("100000"));
    env.insert(QStringLiteral("INPUTRC"), QStringLiteral("/dev/null"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
}

// Runs the whole script; the output, or a note that the client did not end.
QString runClient(const TestHome &home, const QString &url, const QByteArray &script)
{
    QProcess process;
    prepareClient(process, home);
    process.start(QStringLiteral("cadaver"), {url});
    if (!process.waitForStarted(10000))
        return QStringLiteral("<cadaver did not start>");
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(kClientTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("<cadaver did not end>");
    }
    return QString::fromUtf8(process.readAll());
}

// The output's lines with each run of progress dots after "[" shortened to "[...": their
// number follows the size and the timing, not the outcome.
QStringList outputLines(const QString &output)
{
    static const QRegularExpression dots(QStringLiteral("\\[\\.+"));
    QString text = output;
    text.replace(dots, QStringLiteral("[..."));
    return text.split(QLatin1Char('\n'));
}

// True when `expected` appears in `lines` as consecutive lines.
bool containsRun(const QStringList &lines, const QStringList &expected)
{
    for (qsizetype start = 0; start + expected.size() <= lines.size(); ++start) {
        if (lines.mid(start, expected.size()) == expected)
            return true;
    }
    return false;
}

int countEntries(const QString &folder)
{
    return int(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// What arrives on `fd` until the other side closes, or "<timeout>" after `ms`.
QByteArray readToEnd(int fd, int ms)
{
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    QByteArray data;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0)
            return data;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK ? QByteArray("<timeout>") : data;
        data.append(buffer, got);
    }
}

} // namespace

class TestFaultyProxy : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void passesEverythingThrough();
    void oneRequestPerConnection();
    void faults_data();
    void faults();
    void stalledDownloadEndsWhenProxyStops();
    void stopLeavesNoThreadOrSocket();

private:
    QString local(const QString &name) const { return m_home.path() + QLatin1Char('/') + name; }

    TestHome m_home;
    DavServer m_server;
    std::unique_ptr<FaultyProxy> m_proxy;
    QByteArray m_big;
    QByteArray m_upload;
};

void TestFaultyProxy::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("cadaver")).isEmpty(),
             "cadaver is not installed");
    QVERIFY(m_home.isValid());
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // A "default" entry serves every host, the proxy's included.
    QVERIFY(m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    m_big = pattern(300000, 1);
    m_upload = pattern(100000, 2);
    QVERIFY(m_server.makeFile(QStringLiteral("big.bin"), m_big));
    QVERIFY(m_server.makeFile(QStringLiteral("small.txt"), "small\n"));
    QVERIFY(m_server.makeFile(QStringLiteral("sp ace.txt"), "blank\n"));
    QFile upload(local(QStringLiteral("up.bin")));
    QVERIFY(upload.open(QIODevice::WriteOnly) && upload.write(m_upload) == m_upload.size());
}

void TestFaultyProxy::init()
{
    m_proxy = std::make_unique<FaultyProxy>(m_server.port());
    QString error;
    QVERIFY2(m_proxy->start(&error), qPrintable(error));
    for (const char *name : {"got.bin", "s.txt"})
        QFile::remove(local(QLatin1String(name)));
}

void TestFaultyProxy::cleanup()
{
    m_proxy.reset();
}

// ls, a large get and a put through the proxy give what they give without it, each
// request on a connection of its own.
void TestFaultyProxy::passesEverythingThrough()
{
    const QByteArray large = pattern(3 * 1024 * 1024 + 17, 3);
    QVERIFY(m_server.makeFile(QStringLiteral("large.bin"), large));
    const QString output =
        runClient(m_home, m_proxy->url(), "ls\nget large.bin got.bin\nput up.bin sent.bin\nls\n");
    const QStringList lines = outputLines(output);
    QVERIFY2(containsRun(lines, {"dav:/dav/> get large.bin got.bin",
                                 "Downloading `/dav/large.bin' to got.bin: [... succeeded."}),
             qPrintable(output));
    QVERIFY2(containsRun(lines, {"dav:/dav/> put up.bin sent.bin",
                                 "Uploading up.bin to `/dav/sent.bin': [... succeeded."}),
             qPrintable(output));
    QVERIFY2(output.count(QStringLiteral("Listing collection `/dav/': succeeded.")) == 2,
             qPrintable(output));
    QVERIFY(output.contains(QRegularExpression(QStringLiteral("\\n {8}sent\\.bin +100000 "))));
    QCOMPARE(readFile(local(QStringLiteral("got.bin"))), large);
    QCOMPARE(m_server.readFile(QStringLiteral("sent.bin")), m_upload);
    QCOMPARE(m_proxy->bodyBytesSent("GET", "/dav/large.bin"), qint64(large.size()));

    const QList<QByteArray> requests = m_proxy->requests();
    QVERIFY(requests.contains("GET /dav/large.bin"));
    QVERIFY(requests.contains("PUT /dav/sent.bin"));
    QCOMPARE(m_proxy->connections(), int(requests.size()));
}

// A client that asks to keep the connection gets the answer and then the end of the
// connection, as the proxy passes every request on with "Connection: close".
void TestFaultyProxy::oneRequestPerConnection()
{
    const int fd = connectTo(m_proxy->port());
    QVERIFY(fd >= 0);
    const QByteArray login = (m_server.user() + ':' + m_server.password()).toUtf8().toBase64();
    const QByteArray request = "GET /dav/small.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                               "Authorization: Basic " +
                               login + "\r\nConnection: keep-alive\r\n\r\n";
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
    const QByteArray answer = readToEnd(fd, 3000);
    ::close(fd);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY2(answer.toLower().contains("\r\nconnection: close\r\n"), answer.constData());
    QVERIFY2(answer.endsWith("\r\n\r\nsmall\n"), answer.constData());
}

void TestFaultyProxy::faults_data()
{
    QTest::addColumn<FaultyProxy::Rule>("rule");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected"); // consecutive lines of the output
    QTest::addColumn<int>("served");
    QTest::addColumn<qint64>("gotSize"); // what got.bin holds afterwards; -1: no such file

    const QByteArray twoGets = "get big.bin got.bin\nget small.txt s.txt\n";
    const QString next = QStringLiteral("dav:/dav/> get small.txt s.txt");
    const QString nextDone =
        QStringLiteral("Downloading `/dav/small.txt' to s.txt: [... succeeded.");

    // The client empties its local file before it asks: a refused get leaves 0 bytes.
    QTest::newRow("GET answered 403")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::Forbidden} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [... failed:", "403 Forbidden", next,
                       nextDone}
        << 1 << qint64(0);
    QTest::newRow("GET answered 500")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::ServerError} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [... failed:",
                       "500 Internal Server Error", next, nextDone}
        << 1 << qint64(0);
    // Exactly the bytes before the reset reach the local file.
    QTest::newRow("GET reset after 200,000 body bytes")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::ResetMidBody, 200000} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [...] failed:",
                       "Could not read response body: Connection reset by peer", next, nextDone}
        << 1 << qint64(200000);
    // The client answers the first demand with the .netrc login by itself; the second
    // makes it ask for a user name, which takes the next script line, and then for a
    // password, which finds the end of the input.
    QTest::newRow("GET answered 401 every time")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::LoginDemand} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [...",
                       "Authentication required for Quillfold fault on server `127.0.0.1':",
                       "Username: get small.txt s.txt",
                       "Authentication aborted!",
                       " authentication failed.",
                       "dav:/dav/> "}
        << 2 << qint64(0);
    QTest::newRow("GET answered 401 once: the client retries with the .netrc login")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::LoginDemand, 0, 1} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [... succeeded.", next, nextDone}
        << 1 << qint64(300000);
    QTest::newRow("rule path as sent on the wire")
        << FaultyProxy::Rule{"GET", "/dav/sp%20ace.txt", Fault::Forbidden}
        << QByteArray("get 'sp ace.txt' got.bin\nget small.txt s.txt\n")
        << QStringList{"Downloading `/dav/sp ace.txt' to got.bin: [... failed:", "403 Forbidden",
                       next, nextDone}
        << 1 << qint64(0);
    QTest::newRow("rule for another method")
        << FaultyProxy::Rule{"PUT", "/dav/big.bin", Fault::Forbidden} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [... succeeded.", next, nextDone}
        << 0 << qint64(300000);
    // The answer comes before the request body has been read; the body is read all the
    // same, so that the client sees the answer rather than a reset.
    QTest::newRow("PUT answered 403")
        << FaultyProxy::Rule{"PUT", "/dav/refused.bin", Fault::Forbidden}
        << QByteArray("put up.bin refused.bin\nget small.txt s.txt\n")
        << QStringList{"Uploading up.bin to `/dav/refused.bin': [... failed:", "403 Forbidden",
                       next, nextDone}
        << 1 << qint64(-1);
    QTest::newRow("PUT answered 500")
        << FaultyProxy::Rule{"PUT", "/dav/refused.bin", Fault::ServerError}
        << QByteArray("put up.bin refused.bin\nget small.txt s.txt\n")
        << QStringList{"Uploading up.bin to `/dav/refused.bin': [... failed:",
                       "500 Internal Server Error", next, nextDone}
        << 1 << qint64(-1);
}

void TestFaultyProxy::faults()
{
    QFETCH(FaultyProxy::Rule, rule);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);
    QFETCH(int, served);
    QFETCH(qint64, gotSize);

    m_proxy->addRule(rule);
    const QString output = runClient(m_home, m_proxy->url(), script);
    QVERIFY2(containsRun(outputLines(output), expected), qPrintable(output));
    QCOMPARE(m_proxy->faultsServed(rule.method, rule.path), served);

    const QString got = local(QStringLiteral("got.bin"));
    QCOMPARE(QFileInfo::exists(got), gotSize >= 0);
    if (gotSize >= 0) {
        const QByteArray content = readFile(got);
        QCOMPARE(content.size(), gotSize);
        QCOMPARE(content, m_big.left(gotSize));
        // What reached the file is what the proxy passed on of the server's body; the
        // proxy's own answers count for nothing.
        QCOMPARE(m_proxy->bodyBytesSent("GET", rule.path), gotSize);
    }
    QVERIFY(!m_server.exists(QStringLiteral("refused.bin")));
}

// A stalled answer holds the client until the proxy stops; the stop does not wait for it.
void TestFaultyProxy::stalledDownloadEndsWhenProxyStops()
{
    m_proxy->addRule({"GET", "/dav/big.bin", Fault::Stall});
    QProcess process;
    prepareClient(process, m_home);
    process.start(QStringLiteral("cadaver"), {m_proxy->url()});
    QVERIFY(process.waitForStarted(10000));
    process.write("get big.bin got.bin\nget small.txt s.txt\n");
    process.closeWriteChannel();
    QByteArray output;
    QTRY_VERIFY_WITH_TIMEOUT((output += process.readAll()).endsWith("to got.bin:"), 10000);
    QTest::qWait(1000);
    output += process.readAll();
    QVERIFY2(output.endsWith("to got.bin:"), output.constData());
    QCOMPARE(process.state(), QProcess::Running);
    QCOMPARE(m_proxy->faultsServed("GET", "/dav/big.bin"), 1);

    // The client holds its connection open, waiting for the answer, until the proxy
    // closes it: stop() returning first shows that it does not wait for the client.
    const quint16 port = m_proxy->port();
    m_proxy->stop();
    QVERIFY(!m_proxy->isRunning());
    QVERIFY(!DavServer::portAnswers(port));

    // The stalled request sees the connection closed; the next one finds nothing listening.
    QVERIFY(process.waitForFinished(kClientTimeoutMs));
    output += process.readAll();
    QVERIFY2(containsRun(outputLines(QString::fromUtf8(output)),
                         {"dav:/dav/> get big.bin got.bin",
                          "Downloading `/dav/big.bin' to got.bin: failed:",
                          "Could not read status line: connection was closed by server",
                          "dav:/dav/> get small.txt s.txt",
                          "Downloading `/dav/small.txt' to s.txt: could not connect to server."}),
             output.constData());
}

// Destroying a proxy with connections open (one stalled, one with half a request head)
// closes them and ends its thread. The test keeps both connections open until the
// destruction has returned: it does not wait for its clients.
void TestFaultyProxy::stopLeavesNoThreadOrSocket()
{
    m_proxy.reset();
    const QString fds = QStringLiteral("/proc/self/fd");
    const QString tasks = QStringLiteral("/proc/self/task");
    const int fdsBefore = countEntries(fds);
    const int tasksBefore = countEntries(tasks);

    auto proxy = std::make_unique<FaultyProxy>(m_server.port());
    QVERIFY(proxy->start());
    proxy->addRule({"GET", "/dav/held", Fault::Stall});
    const int stalled = connectTo(proxy->port());
    const int halfHead = connectTo(proxy->port());
    QVERIFY(stalled >= 0 && halfHead >= 0);
    const QByteArray request = "GET /dav/held HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    QCOMPARE(::send(stalled, request.constData(), size_t(request.size()), 0),
             ssize_t(request.size()));
    QCOMPARE(::send(halfHead, "GET /dav/", 9, 0), ssize_t(9));
    QTRY_COMPARE(proxy->faultsServed("GET", "/dav/held"), 1);
    QCOMPARE(proxy->connections(), 2);
    QCOMPARE(readToEnd(stalled, 300), QByteArray("<timeout>")); // it answers nothing

    proxy.reset();
    // Both connections were closed by the proxy, without an answer.
    QCOMPARE(readToEnd(stalled, 2000), QByteArray());
    QCOMPARE(readToEnd(halfHead, 2000), QByteArray());
    ::close(stalled);
    ::close(halfHead);
    QCOMPARE(countEntries(fds), fdsBefore);
    QCOMPARE(countEntries(tasks), tasksBefore);
}

QTEST_GUILESS_MAIN(TestFaultyProxy)
#include "tst_faultyproxy.moc"
