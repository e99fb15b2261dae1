// The proxy that makes a private share fail on purpose, checked with the real cadaver: what
// passes through unchanged, what the client prints for each fault, and what it prints when
// the proxy's limit on connections served at once turns it away. The expected lines are the
// client's own output (progress dots shortened to "[..."), for the developers who read it.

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

#include <cerrno>
#include <memory>
#include <vector>

using qf::test::DavServer;
using qf::test::FaultyProxy;
using qf::test::pattern;
using qf::test::readFile;
using qf::test::TestHome;
using Fault = FaultyProxy::Fault;
using LimitAnswer = FaultyProxy::LimitAnswer;

namespace {

constexpr int kClientTimeoutMs = 60000;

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

bool startClient(QProcess &process, const TestHome &home, const QString &url)
{
    prepareClient(process, home);
    process.start(QStringLiteral("cadaver"), {url});
    return process.waitForStarted(10000);
}

// Adds what the client prints to `output` until it ends with `tail` (its prompt, say).
bool waitForOutputEnd(QProcess &process, QByteArray &output, const QByteArray &tail)
{
    return QTest::qWaitFor(
        [&] {
            output += process.readAll();
            return output.endsWith(tail);
        },
        kClientTimeoutMs);
}

// Gives a started client the rest of its script; `output` and what it prints until it
// ends, or a note that it did not end.
QString finishClient(QProcess &process, const QByteArray &output, const QByteArray &script)
{
    process.write(script);
    process.closeWriteChannel();
    if (!process.waitForFinished(kClientTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("<cadaver did not end>");
    }
    return QString::fromUtf8(output + process.readAll());
}

// Runs the whole script; the output, or a note that the client did not end.
QString runClient(const TestHome &home, const QString &url, const QByteArray &script)
{
    QProcess process;
    if (!startClient(process, home, url))
        return QStringLiteral("<cadaver did not start>");
    return finishClient(process, {}, script);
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

// True when lines that match `patterns`, each a whole line, appear in `lines` one after
// another.
bool containsMatchingRun(const QStringList &lines, const QStringList &patterns)
{
    QList<QRegularExpression> expressions;
    for (const QString &pattern : patterns)
        expressions << QRegularExpression(QRegularExpression::anchoredPattern(pattern));
    for (qsizetype start = 0; start + expressions.size() <= lines.size(); ++start) {
        qsizetype matched = 0;
        while (matched < expressions.size() &&
               expressions.at(matched).match(lines.at(start + matched)).hasMatch())
            ++matched;
        if (matched == expressions.size())
            return true;
    }
    return false;
}

// Patterns that match these lines exactly.
QStringList literally(const QStringList &lines)
{
    QStringList patterns;
    for (const QString &line : lines)
        patterns << QRegularExpression::escape(line);
    return patterns;
}

// What the client says of a connection reset before the answer. It depends on how far its
// request got before the reset arrived: not out at all, the head out but not the whole
// body, or out whole.
const QString kResetBeforeRequest =
    QStringLiteral("Could not (send request|read status line): Connection reset by peer");
const QString kResetBeforeBody = QStringLiteral(
    "Could not (send request|send request body|read status line): Connection reset by peer");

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

// What arrives on `fd` until the other side closes, then "<reset>" if it reset the
// connection; or "<timeout>" after `ms`.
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
        if (got < 0 && errno == ECONNRESET)
            return data + "<reset>";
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
    void answeredConnectionFreesItsPlace_data();
    void answeredConnectionFreesItsPlace();
    void faults_data();
    void faults();
    void answersOnTheWire_data();
    void answersOnTheWire();
    void limitTurnsClientAway_data();
    void limitTurnsClientAway();
    void limitWithSimultaneousClients_data();
    void limitWithSimultaneousClients();
    void stalledDownloadEndsWhenProxyStops();
    void stopLeavesNoThreadOrSocket();

private:
    QString local(const QString &name) const { return m_home.path() + QLatin1Char('/') + name; }
    // A GET of `path` with the login, asking to keep the connection.
    QByteArray keepAliveGet(const QByteArray &path) const;

    TestHome m_home;
    DavServer m_server;
    std::unique_ptr<FaultyProxy> m_proxy;
    QByteArray m_big;
    QByteArray m_upload;
    QByteArray m_slow; // in the slow share as slow0.bin and slow1.bin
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
    // About four seconds from the slow share.
    m_slow = pattern(256 * 1024, 4);
    for (const char *name : {"slow0.bin", "slow1.bin"})
        QVERIFY(m_server.makeSlowFile(QLatin1String(name), m_slow));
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
    for (const char *name : {"got.bin", "s.txt", "got0.bin", "got1.bin"})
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
    const QByteArray request = keepAliveGet("/dav/small.txt");
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
    const QByteArray answer = readToEnd(fd, 3000);
    ::close(fd);
    QVERIFY2(answer.startsWith("HTTP/1.1 200 OK\r\n"), answer.constData());
    QVERIFY2(answer.toLower().contains("\r\nconnection: close\r\n"), answer.constData());
    QVERIFY2(answer.endsWith("\r\n\r\nsmall\n"), answer.constData());
}

QByteArray TestFaultyProxy::keepAliveGet(const QByteArray &path) const
{
    const QByteArray login = (m_server.user() + ':' + m_server.password()).toUtf8().toBase64();
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + login +
           "\r\nConnection: keep-alive\r\n\r\n";
}

// Under a limit of one, a client that has had its whole answer no longer takes the place,
// although it keeps its end of the connection open: its next request, on a new
// connection, is served.
void TestFaultyProxy::answeredConnectionFreesItsPlace_data()
{
    QTest::addColumn<FaultyProxy::Rule>("rule"); // none when its method is empty
    QTest::addColumn<QByteArray>("firstStatus");

    QTest::newRow("answer passed on from the server")
        << FaultyProxy::Rule{} << QByteArray("HTTP/1.1 200 OK\r\n");
    QTest::newRow("the proxy's own answer")
        << FaultyProxy::Rule{"GET", "/dav/small.txt", Fault::Forbidden, 0, 1}
        << QByteArray("HTTP/1.1 403 Forbidden\r\n");
}

void TestFaultyProxy::answeredConnectionFreesItsPlace()
{
    QFETCH(FaultyProxy::Rule, rule);
    QFETCH(QByteArray, firstStatus);

    if (!rule.method.isEmpty())
        m_proxy->addRule(rule);
    m_proxy->setConnectionLimit(1, LimitAnswer::Refuse);
    const QByteArray request = keepAliveGet("/dav/small.txt");
    QByteArray answers[2];
    int fds[2] = {-1, -1};
    for (int i = 0; i < 2; ++i) {
        fds[i] = connectTo(m_proxy->port());
        QVERIFY(fds[i] >= 0);
        QCOMPARE(::send(fds[i], request.constData(), size_t(request.size()), 0),
                 ssize_t(request.size()));
        // Ends when the proxy closes its side; ours stays open.
        answers[i] = readToEnd(fds[i], 3000);
    }
    for (const int fd : fds)
        ::close(fd);
    QVERIFY2(answers[0].startsWith(firstStatus), answers[0].constData());
    QVERIFY2(answers[1].startsWith("HTTP/1.1 200 OK\r\n"), answers[1].constData());
    QVERIFY2(answers[1].endsWith("\r\n\r\nsmall\n"), answers[1].constData());
    QCOMPARE(m_proxy->limitedConnections(), 0);
    QCOMPARE(m_proxy->peakConnections(), 1);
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
    // A server that is busy: the client gives up at once, Retry-After or not.
    QTest::newRow("GET answered 503")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::Unavailable} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [... failed:",
                       "503 Service Unavailable", next, nextDone}
        << 1 << qint64(0);
    QTest::newRow("GET answered 429")
        << FaultyProxy::Rule{"GET", "/dav/big.bin", Fault::TooManyRequests} << twoGets
        << QStringList{"Downloading `/dav/big.bin' to got.bin: [... failed:",
                       "429 Too Many Requests", next, nextDone}
        << 1 << qint64(0);
    QTest::newRow("PUT answered 503")
        << FaultyProxy::Rule{"PUT", "/dav/refused.bin", Fault::Unavailable}
        << QByteArray("put up.bin refused.bin\nget small.txt s.txt\n")
        << QStringList{"Uploading up.bin to `/dav/refused.bin': [... failed:",
                       "503 Service Unavailable", next, nextDone}
        << 1 << qint64(-1);
    QTest::newRow("PUT answered 429")
        << FaultyProxy::Rule{"PUT", "/dav/refused.bin", Fault::TooManyRequests}
        << QByteArray("put up.bin refused.bin\nget small.txt s.txt\n")
        << QStringList{"Uploading up.bin to `/dav/refused.bin': [... failed:",
                       "429 Too Many Requests", next, nextDone}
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

// The proxy's own busy answers as they go on the wire: a whole answer the client can read
// to its end, telling it to close and when to come back; and the reset of a connection
// beyond the limit.
void TestFaultyProxy::answersOnTheWire_data()
{
    QTest::addColumn<FaultyProxy::Rule>("rule"); // none when its method is empty
    QTest::addColumn<int>("limit");
    QTest::addColumn<LimitAnswer>("limitAnswer");
    QTest::addColumn<QByteArray>("statusLine"); // "<reset>": reset without an answer

    const FaultyProxy::Rule none;
    const QByteArray unavailable = "HTTP/1.1 503 Service Unavailable";
    QTest::newRow("fault Unavailable")
        << FaultyProxy::Rule{"GET", "/dav/small.txt", Fault::Unavailable} << 0
        << LimitAnswer::Refuse << unavailable;
    QTest::newRow("fault TooManyRequests")
        << FaultyProxy::Rule{"GET", "/dav/small.txt", Fault::TooManyRequests} << 0
        << LimitAnswer::Refuse << QByteArray("HTTP/1.1 429 Too Many Requests");
    QTest::newRow("over the limit, answered")
        << none << 1 << LimitAnswer::Unavailable << unavailable;
    QTest::newRow("over the limit, refused")
        << none << 1 << LimitAnswer::Refuse << QByteArray("<reset>");
}

void TestFaultyProxy::answersOnTheWire()
{
    QFETCH(FaultyProxy::Rule, rule);
    QFETCH(int, limit);
    QFETCH(LimitAnswer, limitAnswer);
    QFETCH(QByteArray, statusLine);

    if (!rule.method.isEmpty())
        m_proxy->addRule(rule);
    m_proxy->setConnectionLimit(limit, limitAnswer);
    // A connection that has sent nothing yet is served all the same: it takes the place.
    const int holder = limit > 0 ? connectTo(m_proxy->port()) : -1;
    if (limit > 0) {
        QVERIFY(holder >= 0);
        QTRY_COMPARE(m_proxy->openConnections(), 1);
    }
    const int fd = connectTo(m_proxy->port());
    QVERIFY(fd >= 0);
    const bool reset = statusLine == "<reset>";
    // Whether a request sent to a connection about to be reset still goes out is a race:
    // none is sent there.
    const QByteArray request = "GET /dav/small.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (!reset)
        QCOMPARE(::send(fd, request.constData(), size_t(request.size()), 0),
                 ssize_t(request.size()));
    const QByteArray answer = readToEnd(fd, 3000);
    ::close(fd);
    QCOMPARE(m_proxy->limitedConnections(), limit > 0 ? 1 : 0);
    // The holder is still served; an answered connection stops counting once its answer
    // is out, which the proxy notes a moment after it sent it.
    QTRY_COMPARE(m_proxy->openConnections(), limit > 0 ? 1 : 0);
    if (holder >= 0)
        ::close(holder);
    if (reset) {
        QCOMPARE(answer, QByteArray("<reset>"));
        return;
    }
    QVERIFY(m_proxy->requests().contains("GET /dav/small.txt"));
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    QVERIFY2(headEnd > 0, answer.constData());
    const QList<QByteArray> head = answer.left(headEnd + 2).split('\n');
    QCOMPARE(head.first(), statusLine + '\r');
    QVERIFY2(head.contains("Retry-After: 1\r"), answer.constData());
    QVERIFY2(head.contains("Connection: close\r"), answer.constData());
    const QByteArray body = answer.mid(headEnd + 4);
    QVERIFY2(head.contains("Content-Length: " + QByteArray::number(body.size()) + '\r'),
             answer.constData());
    QVERIFY2(body.contains(statusLine.mid(9)), answer.constData());
}

// A client turned away by the limit, at its first request or later, while another one holds
// the only place (its download stalled, unanswered), and what it prints for that.
void TestFaultyProxy::limitTurnsClientAway_data()
{
    QTest::addColumn<LimitAnswer>("answer");
    QTest::addColumn<bool>("atStartUp"); // the first request of the client is turned away
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QStringList>("expected"); // patterns of consecutive lines

    const QByteArray get = "get small.txt s.txt\n";
    const QByteArray put = "put up.bin refused.bin\n";
    const QString getLine = QRegularExpression::escape("Downloading `/dav/small.txt' to s.txt: ");
    const QString putLine = QRegularExpression::escape("Uploading up.bin to `/dav/refused.bin': ");
    // The progress dots come when the request got out before the reset (the shortened
    // "[..." and, once the body is out, "[...]"), or not at all.
    const QString progress = QStringLiteral("(\\[\\.\\.\\.\\]? )?");
    const QStringList notConnected =
        literally({"dav:/dav/? get small.txt s.txt",
                   "The `get' command can only be used when connected to the server.",
                   "Try running `open' first (see `help open' for more details)."});

    QTest::newRow("get refused") << LimitAnswer::Refuse << false << get
                                 << QStringList{getLine + "failed:", kResetBeforeRequest};
    QTest::newRow("get answered 503")
        << LimitAnswer::Unavailable << false << get
        << QStringList{getLine + QRegularExpression::escape("[... failed:"),
                       "503 Service Unavailable"};
    QTest::newRow("put refused") << LimitAnswer::Refuse << false << put
                                 << QStringList{putLine + progress + "failed:", kResetBeforeBody};
    QTest::newRow("put answered 503")
        << LimitAnswer::Unavailable << false << put
        << QStringList{putLine + QRegularExpression::escape("[... failed:"),
                       "503 Service Unavailable"};
    // The client does not try again: it stays at a prompt without a connection, and refuses
    // every command that needs one.
    QTest::newRow("start-up refused")
        << LimitAnswer::Refuse << true << get
        << QStringList{"Could not open collection:", kResetBeforeRequest} + notConnected;
    QTest::newRow("start-up answered 503")
        << LimitAnswer::Unavailable << true << get
        << QStringList{"Could not open collection:", "503 Service Unavailable"} + notConnected;
}

void TestFaultyProxy::limitTurnsClientAway()
{
    QFETCH(LimitAnswer, answer);
    QFETCH(bool, atStartUp);
    QFETCH(QByteArray, script);
    QFETCH(QStringList, expected);

    m_proxy->setConnectionLimit(1, answer);
    m_proxy->addRule({"GET", "/dav/held.bin", Fault::Stall});
    QProcess client;
    QByteArray output;
    if (!atStartUp) {
        // At its prompt the client has had all the answers of its start-up; it holds no
        // connection until its next command.
        QVERIFY(startClient(client, m_home, m_proxy->url()));
        QVERIFY2(waitForOutputEnd(client, output, "dav:/dav/> "), output.constData());
    }
    QProcess holder;
    QVERIFY(startClient(holder, m_home, m_proxy->url()));
    holder.write("get held.bin held.bin\n");
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->faultsServed("GET", "/dav/held.bin"), 1, kClientTimeoutMs);
    // Each start-up took a connection after another, and each was served.
    QCOMPARE(m_proxy->limitedConnections(), 0);

    if (atStartUp)
        QVERIFY(startClient(client, m_home, m_proxy->url()));
    const QString text = finishClient(client, output, script);
    QVERIFY2(containsMatchingRun(outputLines(text), expected), qPrintable(text));
    QCOMPARE(m_proxy->limitedConnections(), 1);
    QCOMPARE(m_proxy->peakConnections(), 1);
    QVERIFY(!m_server.exists(QStringLiteral("refused.bin")));
    holder.kill();
    holder.waitForFinished();
}

// Clients at once against a limit: as many as it allows download from the slow share, each
// for seconds, and the clients that come meanwhile are turned away at their first request.
void TestFaultyProxy::limitWithSimultaneousClients_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<LimitAnswer>("answer");
    QTest::addColumn<QString>("reason"); // the pattern of the turned-away client's reason

    QTest::newRow("1 served, the others refused")
        << 1 << LimitAnswer::Refuse << kResetBeforeRequest;
    QTest::newRow("2 served, the others answered 503")
        << 2 << LimitAnswer::Unavailable << QStringLiteral("503 Service Unavailable");
}

void TestFaultyProxy::limitWithSimultaneousClients()
{
    QFETCH(int, limit);
    QFETCH(LimitAnswer, answer);
    QFETCH(QString, reason);
    constexpr int kLate = 2;

    m_proxy->setConnectionLimit(limit, answer);
    const QString slowShare = m_proxy->url(QStringLiteral("/slow/"));
    std::vector<std::unique_ptr<QProcess>> served;
    for (int i = 0; i < limit; ++i) {
        served.push_back(std::make_unique<QProcess>());
        QVERIFY(startClient(*served.back(), m_home, slowShare));
        served.back()->write(QStringLiteral("get slow%1.bin got%1.bin\n").arg(i).toUtf8());
        served.back()->closeWriteChannel();
    }
    for (int i = 0; i < limit; ++i) {
        const QByteArray path = "/slow/slow" + QByteArray::number(i) + ".bin";
        QTRY_VERIFY_WITH_TIMEOUT(m_proxy->bodyBytesSent("GET", path) > 0, kClientTimeoutMs);
    }
    QCOMPARE(m_proxy->limitedConnections(), 0);

    std::vector<std::unique_ptr<QProcess>> late;
    for (int i = 0; i < kLate; ++i) {
        late.push_back(std::make_unique<QProcess>());
        QVERIFY(startClient(*late.back(), m_home, slowShare));
        late.back()->write("get slow0.bin late.bin\n");
        late.back()->closeWriteChannel();
    }
    for (const auto &client : late) {
        QVERIFY(client->waitForFinished(kClientTimeoutMs));
        const QString text = QString::fromUtf8(client->readAll());
        QVERIFY2(containsMatchingRun(outputLines(text), {"Could not open collection:", reason}),
                 qPrintable(text));
    }
    // One each: a download that had ended before would have left its place to one of them.
    QCOMPARE(m_proxy->limitedConnections(), kLate);

    for (int i = 0; i < limit; ++i) {
        QVERIFY(served[i]->waitForFinished(kClientTimeoutMs));
        const QString text = QString::fromUtf8(served[i]->readAll());
        QVERIFY2(text.contains(QStringLiteral("to got%1.bin: [").arg(i)) &&
                     text.contains(QStringLiteral("succeeded.")),
                 qPrintable(text));
        QCOMPARE(readFile(local(QStringLiteral("got%1.bin").arg(i))), m_slow);
    }
    QCOMPARE(m_proxy->peakConnections(), limit);
    QTRY_COMPARE(m_proxy->openConnections(), 0);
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
    // The proxy has the request and holds it: what would let the client go on (a byte of
    // the answer, the connection closed) has not happened, and the next line never left.
    QTRY_COMPARE_WITH_TIMEOUT(m_proxy->faultsServed("GET", "/dav/big.bin"), 1, 10000);
    QCOMPARE(m_proxy->bodyBytesSent("GET", "/dav/big.bin"), qint64(0));
    QCOMPARE(m_proxy->openConnections(), 1);
    QVERIFY(!m_proxy->requests().contains("GET /dav/small.txt"));
    output += process.readAll();
    QVERIFY2(output.endsWith("to got.bin:"), output.constData());
    QCOMPARE(process.state(), QProcess::Running);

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
