#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace qf {

// Names come from the server and the disk as bytes, and not every name is valid UTF-8.
// They are carried as text in which each byte that is not part of valid UTF-8 stands as
// one of the 128 code units U+DC80..U+DCFF (which valid UTF-8 never yields), so the
// exact bytes can be given back to the client or the file system.

// UTF-8 decoded; every byte that does not belong to a valid sequence becomes U+DC00+byte.
QString decodeRaw(QByteArrayView bytes);

// The inverse of decodeRaw: U+DC80..U+DCFF become their byte again, the rest is UTF-8.
QByteArray encodeRaw(QStringView text);

// True when the text holds bytes that are not valid UTF-8.
bool holdsRawBytes(QStringView text);

// The path with its symbolic links resolved (realpath(3)), in the same form; the path as
// written when it cannot be resolved (it, or a folder on the way, is missing).
QString resolvedPath(const QString &path);

// The text as a person should see it: every stand-in for an undecodable byte shown as
// the replacement character U+FFFD.
QString displayText(const QString &text);

// The text as one line of the window shows it: what displayText() shows, with every
// control character (the line break included), line and paragraph separator and mark that
// turns the direction of the text ("txt.exe" read as "exe.txt") shown as U+FFFD as well, so
// that no name can break into a line of its own and pass for the program's words. Every
// name, and every reason the client gave, goes through it on its way into a summary, a
// status line, a note in the log or a question.
QString visibleText(const QString &text);

} // namespace qf
