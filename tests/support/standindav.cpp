/*
 * Serves a small in-memory WebDAV tree over HTTP to clients on 127.0.0.1. One thread polls all
 * connections: bytes read gather in a Connection, whole requests are cut out and parsed,
 * StandInDavShared answers them from its nodes, and the answer waits in the connection until the
 * socket takes it. Tests fill the tree and read the request log from their own thread, so both
 * sides go through the shared mutex.
 */
#include "standindav.h"

#include <QHash>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <optional>
#include <vector>

namespace qf::test {

namespace {

// The longest the loop sleeps before it looks at stopping() again, even if nothing wakes it.
constexpr int kPollMs = 100;
constexpr qsizetype kHeadLimit = 64 * 1024;
constexpr qsizetype kBodyLimit = 1024 * 1024;
constexpr qsizetype kReadChunk = 64 * 1024;
// Old enough for the client to print the year: the same text whenever the test runs.
constexpr char kLastModified[] = "Mon, 01 Dec 2025 10:00:00 GMT";

// A path of the tree as requests are matched against it: percent-decoded, without the
// trailing "/" a folder's path is asked for with ("/" itself stays).
QByteArray treeKey(const QByteArray &path)
{
    QByteArray key = QByteArray::fromPercentEncoding(path);
    // "/dav/a%20b/" becomes "/dav/a b"; the size check keeps "/" from shrinking to an empty key.
    while (key.size() > 1 && key.endsWith('/'))
        key.chop(1);
    return key;
}

QByteArray parentOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // "/dav/a" gives "/dav"; "/dav" has its only slash at 0 and gives "/", as does "/" itself.
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// Quotes stay as they are: the result is used as element text, never inside an attribute.
QByteArray xmlEscaped(const QByteArray &text)
{
    QByteArray out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// One line of a folder's listing. It is kept apart from the node it names, so a listing can hold
// an entry with no node behind it, and `size` is a copy that addFile() has to keep current.
struct Member
{
    QByteArray href;
    bool folder = false;
    qint64 size = 0;
};

struct Node
{
    bool folder = false;
    QByteArray content;
    QList<Member> members; // a folder's, in the order added
};

QByteArray responseXml(const Member &member)
{
    QByteArray xml =
        "<D:response><D:href>" + xmlEscaped(member.href) + "</D:href><D:propstat><D:prop>";
    if (member.folder)
        xml += "<D:resourcetype><D:collection/></D:resourcetype>";
    else
        xml += "<D:resourcetype/><D:getcontentlength>" + QByteArray::number(member.size) +
               "</D:getcontentlength>";
    xml += QByteArray("<D:getlastmodified>") + kLastModified + "</D:getlastmodified>";
    xml += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response>\n";
    return xml;
}

// `headers` must end each of its lines with "\r\n". Content-Length counts the body even when it is
// withheld, as HEAD requires: for a file of 5 bytes the answer says 5 and carries none.
QByteArray answer(const QByteArray &status, const QByteArray &headers, const QByteArray &body,
                  bool withBody = true)
{
    return "HTTP/1.1 " + status + "\r\nServer: StandInDav\r\n" + headers +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
           (withBody ? body : QByteArray());
}

QByteArray plainAnswer(const QByteArray &status, bool withBody = true)
{
    return answer(status, "Content-Type: text/plain\r\n", status + "\n", withBody);
}

struct Request
{
    QByteArray method;
    QByteArray path; // as on the wire, without the query
    QByteArray depth;
    qint64 bodyLength = 0;
    bool chunked = false;
    bool expectsContinue = false;
    bool close = false;
};

// Gives nothing when the request line or the length is malformed, which the caller answers with
// 400. Lines are split at "\n" and trimmed, which also drops the "\r"; "GET /dav/a?x=1 HTTP/1.1"
// yields the path "/dav/a".
std::optional<Request> parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/1."))
        return std::nullopt;
    Request request;
    request.method = parts.at(0);
    const QByteArray &target = parts.at(1);
    const qsizetype query = target.indexOf('?');
    request.path = query < 0 ? target : target.left(query);
    // HTTP/1.0 closes after the answer by default; a Connection header further down overrides this
    // either way.
    request.close = parts.at(2) == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            request.bodyLength = value.toLongLong(&ok);
            // The length decides where the next request begins, so one that is negative, not a
            // number or too large for 64 bits cannot be used.
            if (!ok || request.bodyLength < 0)
                return std::nullopt;
        } else if (name == "transfer-encoding" && value.toLower() != "identity") {
            request.chunked = true;
        } else if (name == "expect" && value.toLower() == "100-continue") {
            request.expectsContinue = true;
        } else if (name == "connection") {
            request.close = value.toLower() == "close";
        } else if (name == "depth") {
            request.depth = value.toLower();
        }
    }
    return request;
}

} // namespace

// The state shared by the server thread and the test's thread; whoever touches a field holds the
// mutex.
struct StandInDavShared
{
    mutable std::mutex mutex;
    QHash<QByteArray, Node> nodes; // by treeKey()
    QList<QByteArray> requests;
    std::optional<QByteArray> everyGet;

    // Called with the mutex held.
    void ensureFolder(const QByteArray &path)
    {
        if (path == "/" || nodes.contains(path))
            return;
        const QByteArray parent = parentOf(path);
        // Ancestors first, so the new folder can be entered in its parent's list: "/dav/a/b" makes
        // "/dav", then "/dav/a", then itself. The recursion ends at "/" or at a path that already
        // exists.
        ensureFolder(parent);
        nodes[path].folder = true;
        if (nodes.contains(parent))
            nodes[parent].members << Member{StandInDav::plainHref(path) + '/', true, 0};
    }

    // Holds the mutex for the whole answer, so `node` stays valid and a listing never shows a
    // half-made change. Each request is logged before it is judged, refused ones included, with
    // its path still percent-encoded.
    QByteArray serve(const Request &request)
    {
        std::lock_guard lock(mutex);
        requests << request.method + ' ' + request.path;
        const QByteArray key = treeKey(request.path);
        const auto node = nodes.constFind(key);
        const bool found = node != nodes.constEnd();
        const QByteArray &method = request.method;
        if (method == "OPTIONS") {
            return answer("200 OK",
                          "DAV: 1,2\r\nMS-Author-Via: DAV\r\nAllow: OPTIONS, GET, HEAD, "
                          "PROPFIND\r\n",
                          {});
        }
        if (method == "GET" || method == "HEAD") {
            const bool withBody = method == "GET";
            // Checked before everyGet, so a folder stays forbidden even when every other path has
            // content.
            if (found && node->folder)
                return plainAnswer("403 Forbidden", withBody);
            // A file's own content wins; everyGet only fills in for paths that have no node.
            if (found || everyGet)
                return answer("200 OK",
                              QByteArray("Content-Type: application/octet-stream\r\n"
                                         "Last-Modified: ") +
                                  kLastModified + "\r\n",
                              found ? node->content : *everyGet, withBody);
            return plainAnswer("404 Not Found", withBody);
        }
        if (method == "PROPFIND") {
            // A request without a Depth header has an empty depth here and is refused as well.
            if (request.depth != "0" && request.depth != "1")
                return plainAnswer("403 Forbidden"); // Depth infinity, as Apache by default
            if (!found)
                return plainAnswer("404 Not Found");
            QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<D:multistatus xmlns:D=\"DAV:\">\n";
            if (node->folder) {
                // The root is passed as "" because the slash is added afterwards; "/" would come
                // out as "//".
                xml += responseXml({StandInDav::plainHref(key == "/" ? "" : key) + '/', true, 0});
                if (request.depth == "1") {
                    for (const Member &member : node->members)
                        xml += responseXml(member);
                }
            } else {
                xml += responseXml({StandInDav::plainHref(key), false, node->content.size()});
            }
            xml += "</D:multistatus>\n";
            return answer("207 Multi-Status", "Content-Type: text/xml; charset=\"utf-8\"\r\n", xml);
        }
        return answer("405 Method Not Allowed",
                      "Allow: OPTIONS, GET, HEAD, PROPFIND\r\nContent-Type: text/plain\r\n",
                      "405 Method Not Allowed\n");
    }
};

namespace {

// One client connection: requests are read whole (head and body), answered in order.
struct Connection
{
    int fd = -1;
    QByteArray in;
    QByteArray out;
    bool continued = false; // "100 Continue" sent for the request under way
    bool closeWhenSent = false;
    bool done = false;

    // Owns the descriptor, so connections are kept by pointer and not copied: a copy would close
    // the same number twice.
    ~Connection() { closeFd(fd); }

    // Answers as many whole requests as `in` holds and leaves an unfinished one there for the next
    // read. Its head is then parsed again, which is harmless because nothing is logged or removed
    // until the body is complete.
    void takeRequests(StandInDavShared &shared)
    {
        while (!closeWhenSent) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end < 0) {
                // Only a head whose end has not arrived is measured, so input without a blank line
                // cannot grow forever.
                if (in.size() > kHeadLimit)
                    fail("431 Request Header Fields Too Large");
                return;
            }
            const std::optional<Request> request = parseHead(in.left(end));
            if (!request) {
                fail("400 Bad Request");
                return;
            }
            if (request->chunked || request->bodyLength > kBodyLimit) {
                // Nothing the tests send; a body that is not read would spoil the next head.
                fail("501 Not Implemented");
                return;
            }
            // The 4 is the blank line "\r\n\r\n": a head ending at 60 with a body of 10 bytes
            // takes 74 bytes in all.
            const qsizetype whole = end + 4 + request->bodyLength;
            if (in.size() < whole) {
                // Such a client may hold its body back until it gets this line; `continued` keeps
                // further partial reads from sending it twice.
                if (request->expectsContinue && !continued) {
                    out += "HTTP/1.1 100 Continue\r\n\r\n";
                    continued = true;
                }
                return;
            }
            in.remove(0, whole);
            continued = false;
            out += shared.serve(*request);
            if (request->close)
                closeWhenSent = true;
        }
    }

    // Queues an error as the last answer. The rest of the input is dropped, since the start of the
    // next request is no longer known, and the connection closes once `out` has been sent.
    void fail(const QByteArray &status)
    {
        out += answer(status, "Connection: close\r\nContent-Type: text/plain\r\n", status + "\n");
        closeWhenSent = true;
        in.clear();
    }

    void onEvents(short revents, StandInDavShared &shared)
    {
        if (revents & (POLLERR | POLLNVAL)) {
            done = true;
            return;
        }
        if ((revents & POLLOUT) && !out.isEmpty()) {
            const ssize_t sent =
                ::send(fd, out.constData(), size_t(out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && errno != EAGAIN && errno != EINTR) {
                done = true;
                return;
            }
            // The socket may take only part of the answer; the remainder waits for the next
            // POLLOUT.
            if (sent > 0)
                out.remove(0, sent);
            if (out.isEmpty() && closeWhenSent) {
                done = true;
                return;
            }
        }
        // A hang-up is read too, so bytes that came before it are still taken; recv() then returns
        // 0 and ends the connection.
        if (revents & (POLLIN | POLLHUP)) {
            char buffer[kReadChunk];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            if (got <= 0) {
                done = true; // the client has gone; nothing it asked for is still owed
                return;
            }
            // After the last answer is queued, input is still read but thrown away; left unread,
            // it would make poll() return at once every time.
            if (!closeWhenSent) {
                in.append(buffer, got);
                takeRequests(shared);
            }
        }
    }

    short events() const
    {
        // POLLOUT is asked for only while something waits, because an idle socket is nearly always
        // writable and the loop would spin.
        short wanted = POLLIN;
        if (!out.isEmpty())
            wanted |= POLLOUT;
        return wanted;
    }
};

} // namespace

// The loop is only stored here; its thread begins with start(), when the object is complete.
StandInDav::StandInDav() : m_shared(std::make_shared<StandInDavShared>()), m_net([this] { run(); })
{
    addFolder("/dav");
}

StandInDav::~StandInDav()
{
    // Ends the thread before the members its loop uses are destroyed.
    stop();
}

QString StandInDav::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_net.port()) + path;
}

// Escapes a decoded path for a listing: "/dav/a b" becomes "/dav/a%20b". A "%" in the name is
// itself escaped to "%25", so every "%" in the result begins a three-character escape.
QByteArray StandInDav::plainHref(const QByteArray &path)
{
    QByteArray href = path.toPercentEncoding("/!$&'()*+,;=:@");
    // Qt writes upper-case hex; Apache writes lower case.
    for (qsizetype i = 0; i + 2 < href.size(); ++i) {
        if (href.at(i) != '%')
            continue;
        for (const qsizetype digit : {i + 1, i + 2}) {
            if (href.at(digit) >= 'A' && href.at(digit) <= 'F')
                href[digit] = char(href.at(digit) - 'A' + 'a');
        }
        i += 2;
    }
    return href;
}

void StandInDav::addFolder(const QByteArray &path)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->ensureFolder(treeKey(path));
}

// Adding a path again replaces its content and corrects the listed size instead of listing it
// twice.
void StandInDav::addFile(const QByteArray &path, const QByteArray &content)
{
    std::lock_guard lock(m_shared->mutex);
    const QByteArray key = treeKey(path);
    const QByteArray parent = parentOf(key);
    m_shared->ensureFolder(parent);
    Node &node = m_shared->nodes[key];
    // Set before the parent is looked up: that lookup may insert into the hash and leave `node`
    // dangling.
    node.content = content;
    QList<Member> &members = m_shared->nodes[parent].members;
    const QByteArray href = plainHref(key);
    for (Member &member : members) {
        if (member.href == href) {
            member.size = content.size();
            return;
        }
    }
    members << Member{href, false, content.size()};
}

// Lists `href` exactly as given, escaped for XML only, and makes no node for it. A GET for it
// finds nothing unless a file was added at that path or answerEveryGet() was called.
void StandInDav::addRawMember(const QByteArray &folder, const QByteArray &href, bool isFolder,
                              qint64 size)
{
    std::lock_guard lock(m_shared->mutex);
    const QByteArray key = treeKey(folder);
    m_shared->ensureFolder(key);
    m_shared->nodes[key].members << Member{href, isFolder, size};
}

void StandInDav::answerEveryGet(const QByteArray &content)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->everyGet = content;
}

QList<QByteArray> StandInDav::requests() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->requests;
}

bool StandInDav::start(QString *error)
{
    return m_net.start("StandInDav", error);
}

void StandInDav::stop()
{
    m_net.stop();
}

void StandInDav::run()
{
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<pollfd> fds;
    while (!m_net.stopping()) {
        // Rebuilt on each turn: entry 0 is the wake pipe, 1 the listener, and 2 + i belongs to
        // connections[i].
        fds.clear();
        fds.push_back({m_net.wakeFd(), POLLIN, 0});
        fds.push_back({m_net.listenerFd(), POLLIN, 0});
        for (const auto &connection : connections)
            fds.push_back({connection->fd, connection->events(), 0});
        if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            break;
        // Runs before connections are removed or accepted, while the indexes still match those in
        // `fds`.
        for (size_t i = 0; i < connections.size(); ++i) {
            if (const short revents = fds[2 + i].revents)
                connections[i]->onEvents(revents, *m_shared);
        }
        std::erase_if(connections, [](const auto &connection) { return connection->done; });
        if (fds[1].revents & POLLIN) {
            // Several clients may be waiting behind one event; the listener does not block, so
            // accept4() fails once none is left.
            for (;;) {
                const int client =
                    ::accept4(m_net.listenerFd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (client < 0)
                    break;
                auto connection = std::make_unique<Connection>();
                connection->fd = client;
                connections.push_back(std::move(connection));
            }
        }
    }
    // Closed first, so no new client can connect while the others are dropped; stop() later finds
    // it at -1 and skips it.
    m_net.closeListener();
    connections.clear(); // closes every connection
}

} // namespace qf::test
