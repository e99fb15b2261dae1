#pragma once

#include "loopbacklistener.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>
#include <mutex>

namespace qf::test {

struct FaultyProxyShared; // the rules and counts, shared by the test and the proxy's thread

// A TCP proxy on 127.0.0.1 in front of a WebDAV server's port, for tests of what the
// program does when the server fails. It passes every request on unchanged, except that
// it asks the server to close the connection after each answer ("Connection: close"), so
// that every connection carries one request; the client opens a new one by itself.
// Requests that match a rule the test has set get a fault instead:
//   Forbidden      the answer "403 Forbidden", the server is not asked
//   ServerError    the answer "500 Internal Server Error", the server is not asked
//   Unavailable    the answer "503 Service Unavailable" with Retry-After: 1, the server is
//                  not asked
//   TooManyRequests the answer "429 Too Many Requests" with Retry-After: 1, the server is
//                  not asked
//   LoginDemand    the answer "401 Unauthorized" with WWW-Authenticate: Basic realm=...
//   ResetMidBody   the request goes to the server; after `bodyBytes` bytes of its answer's
//                  body (as sent on the wire) have reached the client, the connection to
//                  the client is reset (SO_LINGER 0, close)
//   Stall          the request is read and never answered, until the proxy stops or the
//                  client gives up
//   SlowUpload     the request goes to the server; its body is passed on at `bodyBytes`
//                  bytes a second, as across a slow link (an upload that takes its time)
// A limit on the connections served at once stands for a server that is full: while that
// many are served, every further connection is turned away (see LimitAnswer), whatever
// its request. A connection is served from its acceptance until the proxy has sent its
// answer whole (or it ends): a client that has its answer may keep its end open a little
// longer, and its next request comes on a new connection.
// The proxy works on a thread of its own and keeps no thread or socket beyond stop().
class FaultyProxy
{
public:
    enum class Fault
    {
        Forbidden,
        ServerError,
        Unavailable,
        TooManyRequests,
        LoginDemand,
        ResetMidBody,
        Stall,
        SlowUpload
    };

    // What a connection beyond the limit gets.
    enum class LimitAnswer
    {
        Refuse,     // accepted and closed at once with a reset (SO_LINGER 0), nothing read
        Unavailable // its request is read and answered as the fault Unavailable does
    };

    struct Rule
    {
        QByteArray method; // "GET", "PUT", ...
        QByteArray path;   // as sent on the wire: percent-encoded, without the query
        Fault fault = Fault::Forbidden;
        qint64 bodyBytes = 0; // ResetMidBody: the body bytes that reach the client first;
                              // SlowUpload: the body bytes passed on a second
        int times = -1;       // how many matching requests get the fault; -1 = all of them
    };

    explicit FaultyProxy(quint16 upstreamPort);
    ~FaultyProxy(); // stops
    FaultyProxy(const FaultyProxy &) = delete;
    FaultyProxy &operator=(const FaultyProxy &) = delete;

    // Listens on a free port of 127.0.0.1 and starts the proxy's thread. On failure
    // returns false and, when `error` is given, says why.
    bool start(QString *error = nullptr);
    // Closes every connection (a stalled one too) and ends the thread; returns within
    // about a second.
    void stop();
    bool isRunning() const { return m_net.isRunning(); }

    quint16 port() const { return m_net.port(); }
    // "http://127.0.0.1:PORT" + path, e.g. url("/dav/") for the share of a DavServer.
    QString url(const QString &path = QStringLiteral("/dav/")) const;

    // Rules apply to requests whose head arrives after the call; the first rule that
    // matches a request decides.
    void addRule(const Rule &rule);
    void clearRules();

    // At most `limit` connections served at once; 0: no limit. Applies to connections
    // accepted after the call.
    void setConnectionLimit(int limit, LimitAnswer answer = LimitAnswer::Refuse);

    // How many requests got a fault from a rule for this method and path so far.
    int faultsServed(const QByteArray &method, const QByteArray &path) const;
    // "METHOD path" of every request seen so far, in order of arrival.
    QList<QByteArray> requests() const;
    // Client connections accepted so far, the ones turned away by the limit included.
    int connections() const;
    // Connections served now, the most that were served at the same time so far, and how
    // many the limit turned away so far.
    int openConnections() const;
    int peakConnections() const;
    int limitedConnections() const;
    // Bytes of the server's answer bodies (after the head, as sent on the wire) that the
    // proxy has written to the client so far for requests of this method and path, all of
    // them together. A test sees from it that a transfer is under way, and how far.
    qint64 bodyBytesSent(const QByteArray &method, const QByteArray &path) const;

    // The realm a LoginDemand names.
    static QByteArray realm() { return QByteArrayLiteral("Quillfold fault"); }

private:
    void run();

    const quint16 m_upstreamPort;
    std::shared_ptr<FaultyProxyShared> m_shared;
    LoopbackListener m_net; // last: its thread stops before the rest goes
};

} // namespace qf::test

// Rules travel in the rows of data-driven tests.
Q_DECLARE_METATYPE(qf::test::FaultyProxy::Rule)
Q_DECLARE_METATYPE(qf::test::FaultyProxy::LimitAnswer)
