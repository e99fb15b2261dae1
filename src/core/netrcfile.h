#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace qf {

// One entry of a netrc file as cadaver's reader sees it: a `machine NAME` or the
// `default` entry with the values given after it.
struct NetrcEntry
{
    bool isDefault = false;
    QString machine;
    QString login;    // "login" or "user"
    QString password; // "password" or "passwd"
    QString account;
    bool hasLogin = false;
    bool hasPassword = false;
};

// Reads the entries of a netrc text in file order. Tokens are separated by blanks, tabs and
// line breaks; '...' and "..." pieces are taken literally (no backslash escapes) and joined
// with what stands next to them; a '#' at the start of a token hides the rest of its line;
// `macdef NAME` hides the following lines up to an empty one. This is how cadaver reads
// ~/.netrc, so what this reader returns is what the client will use.
QList<NetrcEntry> parseNetrc(const QByteArray &text);

// The first `default` entry (cadaver stops its search there); none when the text has none.
std::optional<NetrcEntry> netrcDefaultEntry(const QByteArray &text);

// The entry cadaver takes for a server on `host`: entries are looked at in file order, the
// first `machine` entry whose name equals the host exactly (no port, no case folding) or the
// first `default` entry, whichever comes first. An empty host finds only a `default` entry.
std::optional<NetrcEntry> netrcEntryForHost(const QByteArray &text, const QString &host);

// The login and password the client will use for `host` from the file at `path` (read as
// readNetrcFile reads it); empty texts when the file cannot be read or no entry applies.
struct NetrcCredentials
{
    QString login;
    QString password;
};
NetrcCredentials readNetrcCredentials(const QString &path, const QString &host);

// A text that ends while a keyword still waits for its value ("machine", "login",
// "password", "account" with nothing after them): anything appended would become that
// value, the new entry's keyword included.
struct NetrcUnfinished
{
    int line = 0;    // 1-based line of the waiting keyword
    QString keyword; // as written
};
std::optional<NetrcUnfinished> findUnfinishedEntry(const QByteArray &text);
// The person's explanation of it, naming the file and the line.
QString unfinishedEntryMessage(const QString &path, const NetrcUnfinished &unfinished);

// What the lines that begin with "#server " hold after those eight characters, joined with
// line breaks and trimmed of control characters and blanks at both ends; none when no line
// names a server. Lines of a macro body are the macro's text (the client would run them),
// so they name nothing.
std::optional<QString> netrcServerAddress(const QByteArray &text);

// The most of a credentials file that is read: far more than any person's, and a device
// that never ends (a link to /dev/zero) gives no more than this.
inline constexpr qint64 kNetrcReadLimit = 1024 * 1024;

// The file at `path` as the program reads ~/.netrc: only a regular file (a link to one
// counts), opened without waiting (a named pipe would hold open() until something wrote to
// it), and only when it holds at most kNetrcReadLimit bytes.
struct NetrcFileRead
{
    bool exists = false; // something is there (a link that leads nowhere is not)
    QByteArray text;     // the whole file; empty unless it was read
    QString problem;     // why what is there was not read, naming it; empty when it was
};
NetrcFileRead readNetrcFile(const QString &path);

// Why the client must not be started with the file at `path` as its ~/.netrc: it reads the
// file as it starts, and a named pipe or a device would hold it there for good. Empty for
// a regular file, a missing one, or one the client merely cannot read.
QString netrcHoldsClient(const QString &path);

// The whole file at `path`; empty when it does not exist. Throws qf::Error when it exists
// but cannot be read (readNetrcFile's problem), since writing over it would lose what other
// programs keep there.
QByteArray readNetrcText(const QString &path);

// A netrc token that the reader above (and cadaver's) gives back as `value`: unchanged when
// nothing in it would split, end or hide it, else written as quoted pieces.
QByteArray netrcQuoteValue(const QString &value);

// The new text of the file: everything of `oldText` except its `default` entries and the
// lines that begin with "#server ", byte for byte, followed by
//   default / login LOGIN / password PASSWORD / #server SERVER
// The new entry stands last, since cadaver stops at the first `default`: every `machine`
// entry before it stays reachable. `machine` entries of the server's host, which the client
// prefers to the `default` entry, get the new login and password in place of their values
// (a missing one is added behind the entry's login or name); their other tokens stay.
// Macros that belonged to an old `default` entry follow the new one. The login and the
// server address are trimmed of characters below 33 at both ends, the password is kept as
// typed, since every character of it counts; values are quoted where needed (an empty one
// as ""), and the server address is written as it is, on a comment line. Throws qf::Error when a
// value holds a line break, which no netrc reader could take back, and when the old text is
// unfinished.
QByteArray composeNetrc(const QByteArray &oldText, const QString &login, const QString &password,
                        const QString &server);

// Replaces the file at `path` with `content` so that readers see either the old or the whole
// new file, never a part of it, and so that nobody but the owner can read it at any moment
// (mode 0600). On failure the old file stays and qf::Error carries the system's reason.
void writeFileAtomically(const QString &path, const QByteArray &content);

// Reads the credentials file at `path` (when it exists), composes the new text and writes it
// atomically. A symbolic link is followed, so the file it points to gets the new text. An
// unfinished old file is left as it is (qf::Error with unfinishedEntryMessage).
void saveNetrc(const QString &path, const QString &login, const QString &password,
               const QString &server);

} // namespace qf
