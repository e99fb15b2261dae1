#include "faultyproxy.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace qf::test {

namespace {

constexpr int kPollMs = 100;
constexpr qsizetype kHeadLimit = 64 * 1024;
// Bytes held for one direction before the proxy stops reading from its source: the
// slower side sets the pace, as it would without the proxy.
constexpr qsizetype kBufferLimit = 256 * 1024;
constexpr qsizetype kReadChunk = 64 * 1024;
// How long a finished connection waits for the client to close its side, and a reset
// for the bytes before it to reach the client.
constexpr qint64 kGraceMs = 2000;

using Fault = FaultyProxy::Fault;

QByteArray requestKey(const QByteArray &method, const QByteArray &path)
{
    return method + ' ' + path;
}

QByteArray fixedAnswer(const QByteArray &status, const QByteArray &extraHeaders = {})
{
    const QByteArray body = "<html><body><h1>" + status + "</h1></body></html>\n";
    return "HTTP/1.1 " + status + "\r\n" + extraHeaders +
           "Content-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray answerFor(Fault fault)
{
    switch (fault) {
    case Fault::Forbidden:
        return fixedAnswer("403 Forbidden");
    case Fault::Unavailable:
        return fixedAnswer("503 Service Unavailable", "Retry-After: 1\r\n");
    case Fault::TooManyRequests:
        return fixedAnswer("429 Too Many Requests", "Retry-After: 1\r\n");
    case Fault::LoginDemand:
        return fixedAnswer("401 Unauthorized",
                           "WWW-Authenticate: Basic realm=\"" + FaultyProxy::realm() + "\"\r\n");
    case Fault::ServerError:
    case Fault::ResetMidBody:
    case Fault::Stall:
    case Fault::SlowUpload:
        break;
    }
    return fixedAnswer("500 Internal Server Error");
}

// Closes at once with a reset instead of the orderly end: a reset drops what is still
// queued for the peer.
void closeWithReset(int &fd)
{
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    closeFd(fd);
}

QByteArray badGateway()
{
    return fixedAnswer("502 Bad Gateway");
}

// A request head as it came, taken apart as far as the proxy needs it.
struct RequestHead
{
    QByteArray method;
    QByteArray path;
    qint64 bodyLength = 0;
    bool chunked = false;
    QByteArray forwarded; // the head to send on, with "Connection: close"
};

std::optional<RequestHead> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.first().trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    RequestHead request;
    request.method = parts.at(0);
    const QByteArray &target = parts.at(1);
    const qsizetype query = target.indexOf('?');
    request.path = query < 0 ? target : target.left(query);
    request.forwarded = requestLine + "\r\n";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = (colon < 0 ? line : line.left(colon)).trimmed().toLower();
        const QByteArray value = colon < 0 ? QByteArray() : line.mid(colon + 1).trimmed();
        if (name == "connection" || name == "keep-alive" || name == "proxy-connection")
            continue;
        if (name == "content-length") {
            bool ok = false;
            request.bodyLength = value.toLongLong(&ok);
            if (!ok || request.bodyLength < 0)
                return std::nullopt;
        }
        if (name == "transfer-encoding" && value.toLower() != "identity")
            request.chunked = true;
        request.forwarded += line + "\r\n";
    }
    request.forwarded += "Connection: close\r\n\r\n";
    return request;
}

// What becomes of a connection just accepted.
enum class Admission
{
    Serve,
    Refuse,
    AnswerUnavailable
};

} // namespace

struct FaultyProxyShared
{
    mutable std::mutex mutex;
    QList<FaultyProxy::Rule> rules;
    QHash<QByteArray, int> served;
    QList<QByteArray> requests;
    QHash<QByteArray, qint64> bodySent; // by requestKey()
    int connections = 0;
    int limit = 0;
    FaultyProxy::LimitAnswer limitAnswer = FaultyProxy::LimitAnswer::Refuse;
    int open = 0;
    int peak = 0;
    int limited = 0;

    // Counts a connection just accepted while `serving` others are served, and says
    // whether it is served too.
    Admission admit(int serving)
    {
        std::lock_guard lock(mutex);
        ++connections;
        if (limit > 0 && serving >= limit) {
            ++limited;
            return limitAnswer == FaultyProxy::LimitAnswer::Refuse ? Admission::Refuse
                                                                   : Admission::AnswerUnavailable;
        }
        setOpenLocked(serving + 1);
        return Admission::Serve;
    }

    void setOpen(int serving)
    {
        std::lock_guard lock(mutex);
        setOpenLocked(serving);
    }

    void setOpenLocked(int serving)
    {
        open = serving;
        peak = qMax(peak, serving);
    }

    void noteRequest(const QByteArray &method, const QByteArray &path)
    {
        std::lock_guard lock(mutex);
        requests << requestKey(method, path);
    }

    void addBodySent(const QByteArray &key, qint64 bytes)
    {
        std::lock_guard lock(mutex);
        bodySent[key] += bytes;
    }

    // Notes the request and returns the rule that applies to it, if any.
    std::optional<FaultyProxy::Rule> take(const QByteArray &method, const QByteArray &path)
    {
        std::lock_guard lock(mutex);
        requests << requestKey(method, path);
        for (qsizetype i = 0; i < rules.size(); ++i) {
            FaultyProxy::Rule &rule = rules[i];
            if (rule.method != method || rule.path != path || rule.times == 0)
                continue;
            if (rule.times > 0)
                --rule.times;
            ++served[requestKey(method, path)];
            return rule;
        }
        return std::nullopt;
    }
};

namespace {

// One client connection and the server connection made for it. Every socket is
// non-blocking; the proxy's loop asks events() what to wait for and hands what came to
// onClient() and onUpstream().
class Link
{
public:
    // A connection `turnedAway` by the limit gets the answer 503 to its request.
    Link(int client, quint16 upstreamPort, FaultyProxyShared &shared, bool turnedAway)
        : m_client(client), m_upstreamPort(upstreamPort), m_shared(shared), m_turnedAway(turnedAway)
    {
    }
    ~Link()
    {
        closeFd(m_client);
        closeFd(m_upstream);
    }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    int clientFd() const { return m_client; }
    int upstreamFd() const { return m_upstream; }
    bool finished() const { return m_phase == Phase::Done; }
    // Counts against the limit: its answer is not out whole yet.
    bool serving() const
    {
        return !m_turnedAway && m_phase != Phase::Drain && m_phase != Phase::Done;
    }

    short clientEvents() const
    {
        short events = 0;
        if (wantsClientInput())
            events |= POLLIN;
        if (!m_toClient.isEmpty() && m_phase != Phase::Stall)
            events |= POLLOUT;
        return events;
    }

    short upstreamEvents() const
    {
        if (m_upstream < 0)
            return 0;
        short events = 0;
        if (m_connecting || !m_toUpstream.isEmpty())
            events |= POLLOUT;
        if (!m_connecting && !m_upstreamEnded && !m_resetPending &&
            m_toClient.size() < kBufferLimit)
            events |= POLLIN;
        return events;
    }

    void onClient(short revents)
    {
        if (revents & (POLLERR | POLLNVAL)) {
            m_phase = Phase::Done;
            return;
        }
        if (revents & POLLOUT)
            writeClient();
        if (m_phase != Phase::Done && (revents & (POLLIN | POLLHUP)))
            readClient();
    }

    void onUpstream(short revents)
    {
        if (m_connecting) {
            if (revents & (POLLOUT | POLLERR | POLLHUP))
                finishConnect();
            return;
        }
        if (revents & POLLOUT)
            writeUpstream();
        if (revents & (POLLIN | POLLHUP | POLLERR))
            readUpstream();
    }

    // Deadlines and steps that wait on no event.
    void tick()
    {
        if (m_phase == Phase::Drain && m_deadline.hasExpired())
            m_phase = Phase::Done;
        if (m_phase == Phase::Forward && m_resetPending && m_toClient.isEmpty())
            resetWhenDelivered();
    }

private:
    enum class Phase
    {
        Head,    // reading the request head
        Forward, // passing the request on and the answer back
        Answer,  // sending an answer of our own
        Stall,   // reading what comes, answering nothing
        Drain,   // answer sent: waiting for the client to close
        Done
    };

    bool wantsClientInput() const
    {
        switch (m_phase) {
        case Phase::Head:
        case Phase::Stall:
        case Phase::Drain:
        case Phase::Answer:
            return true;
        case Phase::Forward:
            // A close of the client is seen once the body is through.
            return m_bodyLeft == 0 || (m_toUpstream.size() < kBufferLimit && paceAllows() > 0);
        case Phase::Done:
            break;
        }
        return false;
    }

    void readClient()
    {
        char buffer[kReadChunk];
        qint64 want = kReadChunk;
        if (m_phase == Phase::Forward && m_bodyLeft > 0)
            want = qMin<qint64>(want, qMin<qint64>(m_bodyLeft, qMin(kBufferLimit, paceAllows())));
        const ssize_t got = ::recv(m_client, buffer, size_t(want), 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            // The client is gone or has given up: so is the request.
            m_phase = Phase::Done;
            return;
        }
        const QByteArray data(buffer, got);
        switch (m_phase) {
        case Phase::Head:
            m_in += data;
            takeHeadIfComplete();
            break;
        case Phase::Forward:
            passBody(data);
            break;
        case Phase::Answer:
            m_bodyLeft = qMax<qint64>(0, m_bodyLeft - got);
            afterAnswerProgress();
            break;
        default:
            break; // discarded
        }
    }

    void takeHeadIfComplete()
    {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > kHeadLimit)
                answer(fixedAnswer("431 Request Header Fields Too Large"));
            return;
        }
        const QByteArray rest = m_in.mid(end + 4);
        const std::optional<RequestHead> request = parseHead(m_in.left(end));
        m_in.clear();
        if (!request || request->chunked) {
            // Not a request this proxy can pass on whole; nothing sends one in the tests.
            answer(fixedAnswer("501 Not Implemented"));
            return;
        }
        m_bodyLeft = request->bodyLength;
        m_key = requestKey(request->method, request->path);
        if (m_turnedAway) {
            m_shared.noteRequest(request->method, request->path);
            answerUnasked(answerFor(Fault::Unavailable), rest);
            return;
        }
        const std::optional<FaultyProxy::Rule> rule = m_shared.take(request->method, request->path);
        if (rule && rule->fault == Fault::Stall) {
            m_phase = Phase::Stall;
            return;
        }
        if (rule && rule->fault != Fault::ResetMidBody && rule->fault != Fault::SlowUpload) {
            answerUnasked(answerFor(rule->fault), rest);
            return;
        }
        if (rule && rule->fault == Fault::SlowUpload) {
            m_pace = qMax<qint64>(1, rule->bodyBytes);
            m_paceClock.start();
        } else if (rule) {
            m_resetAt = rule->bodyBytes;
        }
        m_toUpstream = request->forwarded;
        m_phase = Phase::Forward;
        passBody(rest);
        connectUpstream();
    }

    void passBody(const QByteArray &data)
    {
        const qint64 take = qMin<qint64>(data.size(), m_bodyLeft);
        m_toUpstream += data.left(take); // more than the body is not passed on
        m_bodyLeft -= take;
        m_bodyPassed += take;
    }

    // The request body bytes that may be read now; without a pace, as many as come.
    qint64 paceAllows() const
    {
        if (m_pace <= 0)
            return kReadChunk;
        return qMax<qint64>(0, m_pace * m_paceClock.elapsed() / 1000 - m_bodyPassed);
    }

    // Answers without asking the server; `bodyRead` is the part of the request body
    // that came with the head.
    void answerUnasked(const QByteArray &response, const QByteArray &bodyRead)
    {
        answer(response);
        m_bodyLeft = qMax<qint64>(0, m_bodyLeft - bodyRead.size());
        afterAnswerProgress();
    }

    void answer(const QByteArray &response)
    {
        closeFd(m_upstream);
        m_connecting = false;
        m_toUpstream.clear();
        m_toClient = response;
        m_phase = Phase::Answer;
    }

    // Our answer is out and the request body read: the client may close now. Closing
    // with unread bytes would reset the connection before the client has read the answer.
    void afterAnswerProgress()
    {
        if (m_phase == Phase::Answer && m_toClient.isEmpty() && m_bodyLeft == 0)
            startDrain();
    }

    void startDrain()
    {
        ::shutdown(m_client, SHUT_WR);
        m_deadline.setRemainingTime(kGraceMs);
        m_phase = Phase::Drain;
    }

    void writeClient()
    {
        const ssize_t sent =
            ::send(m_client, m_toClient.constData(), size_t(m_toClient.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR)
                m_phase = Phase::Done;
            return;
        }
        // The answer's body bytes stand last in the queue: what was sent beyond the bytes
        // before them is body.
        const qint64 bodySent = qMax<qint64>(0, sent - (m_toClient.size() - m_bodyQueued));
        m_bodyQueued -= bodySent;
        if (bodySent > 0)
            m_shared.addBodySent(m_key, bodySent);
        m_toClient.remove(0, sent);
        if (!m_toClient.isEmpty())
            return;
        if (m_phase == Phase::Answer)
            afterAnswerProgress();
        else if (m_phase == Phase::Forward && m_upstreamEnded && !m_resetPending)
            startDrain();
    }

    void connectUpstream()
    {
        m_upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (m_upstream < 0) {
            answer(badGateway());
            return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_upstreamPort);
        if (::connect(m_upstream, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            return;
        if (errno == EINPROGRESS) {
            m_connecting = true;
            return;
        }
        answer(badGateway());
    }

    void finishConnect()
    {
        m_connecting = false;
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_upstream, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            answer(badGateway());
    }

    void writeUpstream()
    {
        if (m_toUpstream.isEmpty())
            return;
        const ssize_t sent =
            ::send(m_upstream, m_toUpstream.constData(), size_t(m_toUpstream.size()), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EINTR)
                upstreamEnded();
            return;
        }
        m_toUpstream.remove(0, sent);
    }

    void readUpstream()
    {
        if (m_upstreamEnded || m_resetPending || m_toClient.size() >= kBufferLimit)
            return;
        char buffer[kReadChunk];
        const ssize_t got = ::recv(m_upstream, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (got <= 0) {
            upstreamEnded();
            return;
        }
        passAnswer(QByteArray(buffer, got));
    }

    void upstreamEnded()
    {
        m_upstreamEnded = true;
        closeFd(m_upstream);
        m_toClient += std::exchange(m_responseHead, QByteArray()); // an unfinished head
        if (m_toClient.isEmpty() && !m_resetPending)
            startDrain();
    }

    // Passes the server's answer on and counts its body bytes; interim answers (100
    // Continue) come before the head that counts.
    void passAnswer(QByteArray data)
    {
        while (!data.isEmpty()) {
            if (!m_inBody) {
                m_responseHead += data;
                data.clear();
                const qsizetype end = m_responseHead.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const bool interim = m_responseHead.startsWith("HTTP/1.1 1") ||
                                     m_responseHead.startsWith("HTTP/1.0 1");
                m_toClient += m_responseHead.left(end + 4);
                data = m_responseHead.mid(end + 4);
                m_responseHead.clear();
                m_inBody = !interim;
                continue;
            }
            if (m_resetAt >= 0 && m_bodySent + data.size() >= m_resetAt) {
                const qint64 allowed = m_resetAt - m_bodySent;
                m_toClient += data.left(allowed);
                m_bodySent += allowed;
                m_bodyQueued += allowed;
                m_resetPending = true;
                m_deadline.setRemainingTime(kGraceMs);
                closeFd(m_upstream);
                return;
            }
            m_toClient += data;
            m_bodySent += data.size();
            m_bodyQueued += data.size();
            data.clear();
        }
    }

    // Resets once the client's side has taken every byte sent before (or after a
    // while): a reset drops what is still queued for the client.
    void resetWhenDelivered()
    {
        int queued = 0;
        if (::ioctl(m_client, TIOCOUTQ, &queued) == 0 && queued > 0 && !m_deadline.hasExpired())
            return;
        closeWithReset(m_client);
        m_phase = Phase::Done;
    }

    int m_client;
    int m_upstream = -1;
    const quint16 m_upstreamPort;
    FaultyProxyShared &m_shared;
    Phase m_phase = Phase::Head;
    QByteArray m_in;
    QByteArray m_toUpstream;
    QByteArray m_toClient;
    QByteArray m_responseHead;
    qint64 m_bodyLeft = 0;
    qint64 m_bodySent = 0;   // body bytes of the server's answer queued for the client
    qint64 m_bodyQueued = 0; // of those, the ones still in m_toClient
    qint64 m_resetAt = -1;
    qint64 m_pace = 0;       // SlowUpload: request body bytes a second; 0: no pace
    qint64 m_bodyPassed = 0; // request body bytes passed on so far
    QElapsedTimer m_paceClock;
    QByteArray m_key; // "METHOD path" of the request
    bool m_connecting = false;
    bool m_upstreamEnded = false;
    bool m_inBody = false;
    bool m_resetPending = false;
    const bool m_turnedAway;
    QDeadlineTimer m_deadline;
};

using Links = std::vector<std::unique_ptr<Link>>;

int countServing(const Links &links)
{
    return int(std::count_if(links.begin(), links.end(),
                             [](const auto &link) { return link->serving(); }));
}

// Takes every connection that is waiting and serves it, or turns it away when the limit
// is reached.
void acceptWaiting(int listener, quint16 upstreamPort, FaultyProxyShared &shared, Links &links)
{
    int serving = countServing(links);
    for (;;) {
        int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        switch (shared.admit(serving)) {
        case Admission::Serve:
            links.push_back(std::make_unique<Link>(client, upstreamPort, shared, false));
            ++serving;
            break;
        case Admission::Refuse:
            closeWithReset(client);
            break;
        case Admission::AnswerUnavailable:
            links.push_back(std::make_unique<Link>(client, upstreamPort, shared, true));
            break;
        }
    }
}

} // namespace

FaultyProxy::FaultyProxy(quint16 upstreamPort)
    : m_upstreamPort(upstreamPort), m_shared(std::make_shared<FaultyProxyShared>()),
      m_net([this] { run(); })
{
}

FaultyProxy::~FaultyProxy()
{
    stop();
}

QString FaultyProxy::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_net.port()) + path;
}

bool FaultyProxy::start(QString *error)
{
    return m_net.start("FaultyProxy", error);
}

void FaultyProxy::stop()
{
    m_net.stop();
}

void FaultyProxy::addRule(const Rule &rule)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->rules << rule;
}

void FaultyProxy::setConnectionLimit(int limit, LimitAnswer answer)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->limit = qMax(0, limit);
    m_shared->limitAnswer = answer;
}

void FaultyProxy::clearRules()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->rules.clear();
}

int FaultyProxy::faultsServed(const QByteArray &method, const QByteArray &path) const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->served.value(requestKey(method, path));
}

QList<QByteArray> FaultyProxy::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

int FaultyProxy::connections() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->connections;
}

int FaultyProxy::openConnections() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->open;
}

int FaultyProxy::peakConnections() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->peak;
}

int FaultyProxy::limitedConnections() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->limited;
}

qint64 FaultyProxy::bodyBytesSent(const QByteArray &method, const QByteArray &path) const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->bodySent.value(requestKey(method, path));
}

void FaultyProxy::run()
{
    Links links;
    std::vector<pollfd> fds;
    while (!m_net.stopping()) {
        fds.clear();
        fds.push_back({m_net.wakeFd(), POLLIN, 0});
        fds.push_back({m_net.listenerFd(), POLLIN, 0});
        // A side with nothing to wait for is left out (a negative descriptor), so that a
        // hang-up there cannot wake the loop over and over.
        for (const auto &link : links) {
            const short clientEvents = link->clientEvents();
            const short upstreamEvents = link->upstreamEvents();
            fds.push_back({clientEvents ? link->clientFd() : -1, clientEvents, 0});
            fds.push_back({upstreamEvents ? link->upstreamFd() : -1, upstreamEvents, 0});
        }
        if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        for (size_t i = 0; i < links.size(); ++i) {
            Link &link = *links[i];
            if (const short revents = fds[2 + 2 * i].revents)
                link.onClient(revents);
            if (const short revents = fds[3 + 2 * i].revents; revents && !link.finished())
                link.onUpstream(revents);
            if (!link.finished())
                link.tick();
        }
        std::erase_if(links, [](const auto &link) { return link->finished(); });
        // The connections are seen to end before new ones are taken: a client that has
        // closed its last connection and opened the next finds its place free.
        m_shared->setOpen(countServing(links));
        if (fds[1].revents & POLLIN)
            acceptWaiting(m_net.listenerFd(), m_upstreamPort, *m_shared, links);
    }
    // The listener goes first: a connection the backlog took meanwhile would otherwise be
    // reset later instead of refused now.
    m_net.closeListener();
    links.clear(); // closes every connection
}

} // namespace qf::test
