#pragma once

#include "loopbacklistener.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace qf::test {

struct StandInDavShared; // the tree and the requests seen, shared by the test and the thread

// A small WebDAV server of the tests' own on 127.0.0.1, for answers no real server gives:
// hrefs that name the folder's parent, hold an escaped "/" or NUL, or point outside the
// share. It serves a fixed, read-only tree that the test lays out beforehand:
//   OPTIONS             200 with "DAV: 1,2"
//   PROPFIND Depth 0/1  207 multistatus: the folder's own href, then (Depth 1) one response
//                       per member, each href written exactly as the test gave it
//   GET / HEAD          a file's bytes; a folder gets 403, anything else 404 (or the bytes
//                       of answerEveryGet())
//   anything else       405 Method Not Allowed
// No login is asked for. Paths of requests are matched percent-decoded, so that the
// client's way of escaping a name does not matter; hrefs in answers are never made from a
// request. The server works on a thread of its own and keeps no thread or socket beyond
// stop().
class StandInDav
{
public:
    StandInDav();
    ~StandInDav(); // stops
    StandInDav(const StandInDav &) = delete;
    StandInDav &operator=(const StandInDav &) = delete;

    // Listens on a free port of 127.0.0.1 and starts the server's thread. On failure
    // returns false and, when `error` is given, says why.
    bool start(QString *error = nullptr);
    void stop(); // closes every connection and ends the thread
    bool isRunning() const { return m_net.isRunning(); }

    quint16 port() const { return m_net.port(); }
    // "http://127.0.0.1:PORT" + path.
    QString url(const QString &path = QStringLiteral("/dav/")) const;

    // The tree. Paths are absolute and unescaped ("/dav/x/good.txt"); missing parent
    // folders are made, each listed in its parent under a plainly escaped href, as
    // Apache writes them. The share's root "/dav" is there from the start.
    void addFolder(const QByteArray &path);
    void addFile(const QByteArray &path, const QByteArray &content);
    // A member of `folder` listed under `href` exactly as given (only '&', '<' and '>' are
    // written as XML entities): the server's word alone, nothing a request reaches. A file
    // member reports `size` bytes.
    void addRawMember(const QByteArray &folder, const QByteArray &href, bool isFolder,
                      qint64 size = 0);
    // Every GET or HEAD of a path that is neither a file nor a folder of the tree answers
    // 200 with these bytes, as a server that maps any path to some file would: what a
    // client fetches for a name it should not have used then lands on the disk.
    void answerEveryGet(const QByteArray &content);

    // "METHOD path" of every request so far, path as sent on the wire, in order of arrival.
    QList<QByteArray> requests() const;

    // An href as Apache writes it for `path`: bytes other than letters, digits and
    // -._~!$&'()*+,;=:@/ as %xx (lower-case hex).
    static QByteArray plainHref(const QByteArray &path);

private:
    void run();

    std::shared_ptr<StandInDavShared> m_shared;
    LoopbackListener m_net; // last: its thread stops before the rest goes
};

} // namespace qf::test
