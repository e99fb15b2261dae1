// A TCP proxy on 127.0.0.1 that makes a local WebDAV share behave like one across a slow
// link: every chunk of data, in each direction, reaches the other side a fixed delay after
// the proxy read it. Chunks are held in a queue per direction and released when due, so the
// data keeps streaming (a chunk read at t leaves at t + D, in order) and one slow direction
// never holds up another connection. The TCP handshake itself is not delayed: the client's
// connection is accepted at once, so only the data pays, once each way. What is read is
// held without limit until due: fine for a benchmark's traffic, not meant for bulk data.
//
//   bench_delayproxy --target-port T [--delay-ms D] [--listen-port P]
//
// Prints "port <n>" once it listens and runs until SIGTERM or SIGINT.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <deque>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// One direction of a proxied connection: what is read from `from` goes to `to` `delayNs`
// later. The end of `from` travels through the same queue, so the far side is closed only
// after everything sent before the close has arrived.
class DelayedStream : public QObject
{
public:
    DelayedStream(QTcpSocket *from, QTcpSocket *to, qint64 delayNs, const QElapsedTimer &clock,
                  QObject *parent)
        : QObject(parent), m_from(from), m_to(to), m_delayNs(delayNs), m_clock(clock)
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, &DelayedStream::release);
        connect(from, &QTcpSocket::readyRead, this, &DelayedStream::takeAvailable);
        connect(from, &QTcpSocket::disconnected, this, &DelayedStream::takeEnd);
        // Data read before the far side was reached waits for it.
        connect(to, &QTcpSocket::connected, this, &DelayedStream::release);
    }

    // Writes every chunk that is due; the rest waits for the timer.
    void release()
    {
        if (m_to->state() == QAbstractSocket::ConnectingState ||
            m_to->state() == QAbstractSocket::HostLookupState)
            return;
        const qint64 now = m_clock.nsecsElapsed();
        while (!m_held.empty() && m_held.front().dueNs <= now) {
            Held chunk = std::move(m_held.front());
            m_held.pop_front();
            if (chunk.end) {
                m_held.clear();
                m_to->disconnectFromHost(); // after what is still in its write buffer
                return;
            }
            if (m_to->state() == QAbstractSocket::ConnectedState)
                m_to->write(chunk.data);
        }
        armTimer();
    }

private:
    struct Held
    {
        qint64 dueNs = 0;
        QByteArray data;
        bool end = false; // `from` closed here
    };

    void takeAvailable() { hold({m_clock.nsecsElapsed() + m_delayNs, m_from->readAll(), false}); }

    void takeEnd()
    {
        if (m_from->bytesAvailable() > 0)
            takeAvailable();
        hold({m_clock.nsecsElapsed() + m_delayNs, {}, true});
    }

    void hold(Held chunk)
    {
        if (!chunk.end && chunk.data.isEmpty())
            return;
        // Every chunk gets the same delay, so the queue is in order of due time and only
        // its head needs a timer.
        const bool wasIdle = m_held.empty();
        m_held.push_back(std::move(chunk));
        if (wasIdle)
            armTimer();
    }

    void armTimer()
    {
        if (m_held.empty())
            return;
        const qint64 waitNs = m_held.front().dueNs - m_clock.nsecsElapsed();
        // Rounded up: a timer that fires early only finds nothing due and waits again.
        m_timer.start(int(std::max<qint64>(0, (waitNs + 999'999) / 1'000'000)));
    }

    QTcpSocket *m_from;
    QTcpSocket *m_to;
    const qint64 m_delayNs;
    const QElapsedTimer &m_clock;
    std::deque<Held> m_held;
    QTimer m_timer;
};

// A client's connection and the one the proxy opened to the target for it; deletes itself
// once both are closed.
class ProxiedConnection : public QObject
{
public:
    ProxiedConnection(QTcpSocket *client, quint16 targetPort, qint64 delayNs,
                      const QElapsedTimer &clock, QObject *parent)
        : QObject(parent), m_client(client), m_target(new QTcpSocket(this))
    {
        client->setParent(this);
        for (QTcpSocket *socket : {m_client, m_target}) {
            connect(socket, &QTcpSocket::disconnected, this, &ProxiedConnection::finishIfClosed);
            connect(socket, &QTcpSocket::errorOccurred, this, &ProxiedConnection::onError);
        }
        // Small requests and answers must not wait for Nagle's algorithm: that would add
        // a delay of its own to the one being simulated.
        connect(m_target, &QTcpSocket::connected, this,
                [this] { m_target->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        new DelayedStream(m_client, m_target, delayNs, clock, this);
        new DelayedStream(m_target, m_client, delayNs, clock, this);
        m_target->connectToHost(QStringLiteral("127.0.0.1"), targetPort);
    }

private:
    void onError(QAbstractSocket::SocketError)
    {
        // A target that cannot be reached leaves the client nothing to wait for.
        if (m_target->state() == QAbstractSocket::UnconnectedState &&
            m_client->state() == QAbstractSocket::ConnectedState)
            m_client->disconnectFromHost();
        finishIfClosed();
    }

    void finishIfClosed()
    {
        if (m_client->state() == QAbstractSocket::UnconnectedState &&
            m_target->state() == QAbstractSocket::UnconnectedState)
            deleteLater();
    }

    QTcpSocket *m_client;
    QTcpSocket *m_target;
};

class DelayProxy : public QObject
{
public:
    DelayProxy(quint16 targetPort, qint64 delayNs) : m_targetPort(targetPort), m_delayNs(delayNs)
    {
        m_clock.start();
        connect(&m_server, &QTcpServer::newConnection, this, &DelayProxy::acceptAll);
    }

    bool listen(quint16 port, QString *error)
    {
        if (m_server.listen(QHostAddress::LocalHost, port))
            return true;
        *error = m_server.errorString();
        return false;
    }

    quint16 port() const { return m_server.serverPort(); }

private:
    void acceptAll()
    {
        while (QTcpSocket *client = m_server.nextPendingConnection())
            new ProxiedConnection(client, m_targetPort, m_delayNs, m_clock, this);
    }

    const quint16 m_targetPort;
    const qint64 m_delayNs;
    QElapsedTimer m_clock; // monotonic; every due time is counted on it
    QTcpServer m_server;
};

// SIGTERM and SIGINT end the event loop through a socket pair, so that the proxy closes its
// sockets the ordinary way instead of dying inside the signal handler.
int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

bool quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

// A port number from the command line: 1-65535, or 0 where `zeroAllowed`.
bool readPort(const QString &text, bool zeroAllowed, quint16 *port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535 || (value == 0 && !zeroAllowed))
        return false;
    *port = quint16(value);
    return true;
}

int fail(const char *message)
{
    std::fprintf(stderr, "bench_delayproxy: %s\n", message);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Forwards TCP connections on 127.0.0.1, every chunk delayed one way."));
    parser.addHelpOption();
    const QCommandLineOption targetOption(QStringLiteral("target-port"),
                                          QStringLiteral("Port on 127.0.0.1 to forward to."),
                                          QStringLiteral("T"));
    const QCommandLineOption delayOption(QStringLiteral("delay-ms"),
                                         QStringLiteral("One-way delay in milliseconds."),
                                         QStringLiteral("D"), QStringLiteral("0"));
    const QCommandLineOption listenOption(QStringLiteral("listen-port"),
                                          QStringLiteral("Port to listen on (0: a free one)."),
                                          QStringLiteral("P"), QStringLiteral("0"));
    parser.addOptions({targetOption, delayOption, listenOption});
    parser.process(app);

    quint16 targetPort = 0;
    quint16 listenPort = 0;
    if (!readPort(parser.value(targetOption), false, &targetPort))
        return fail("--target-port needs a port number from 1 to 65535");
    if (!readPort(parser.value(listenOption), true, &listenPort))
        return fail("--listen-port needs a port number from 0 to 65535");
    bool ok = false;
    const double delayMs = parser.value(delayOption).toDouble(&ok);
    if (!ok || !std::isfinite(delayMs) || delayMs < 0 || delayMs > 3'600'000)
        return fail("--delay-ms needs a number of milliseconds from 0 to 3600000");
    if (!quitOnSignals(app))
        return fail("cannot catch SIGTERM");

    DelayProxy proxy(targetPort, qint64(std::llround(delayMs * 1e6)));
    QString error;
    if (!proxy.listen(listenPort, &error))
        return fail(qPrintable(QStringLiteral("cannot listen: ") + error));
    std::printf("port %u\n", unsigned(proxy.port()));
    std::fflush(stdout);
    return app.exec();
}
