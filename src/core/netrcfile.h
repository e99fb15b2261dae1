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

// The login and password of the `default` entry of the file at `path`; empty texts when the
// file cannot be read or has no such entry.
struct NetrcCredentials
{
    QString login;
    QString password;
};
NetrcCredentials readNetrcCredentials(const QString &path);

// A netrc token that the reader above (and cadaver's) gives back as `value`: unchanged when
// nothing in it would split, end or hide it, else written as quoted pieces.
QByteArray netrcQuoteValue(const QString &value);

// The new text of the file: everything of `oldText` except its `default` entries and the
// "#server " comments, byte for byte, followed by
//   default / login LOGIN / password PASSWORD / #server SERVER
// The new entry stands last, since cadaver stops at the first `default`: every `machine`
// entry before it stays reachable. Macros that belonged to an old `default` entry follow
// the new one. Values are trimmed of characters below 33 at both ends and quoted where
// needed (an empty one as ""); the server address is written as it is, on a comment line.
// Throws qf::Error when a value holds a line break, which no netrc reader could take back.
QByteArray composeNetrc(const QByteArray &oldText, const QString &login, const QString &password,
                        const QString &server);

// Replaces the file at `path` with `content` so that readers see either the old or the whole
// new file, never a part of it, and so that nobody but the owner can read it at any moment
// (mode 0600). On failure the old file stays and qf::Error carries the system's reason.
void writeFileAtomically(const QString &path, const QByteArray &content);

// Reads the credentials file at `path` (when it exists), composes the new text and writes it
// atomically. A symbolic link is followed, so the file it points to gets the new text.
void saveNetrc(const QString &path, const QString &login, const QString &password,
               const QString &server);

} // namespace qf
