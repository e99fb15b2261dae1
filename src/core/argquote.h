#pragma once

#include <QString>

namespace qf {

// The quoted-insert key of the client's line editor: the byte after it is taken literally.
inline constexpr QChar kLiteralNext = QChar(0x16);

// Quotes one path argument for a client script line so that the client receives exactly
// `value` as one argument: single quotes around it, "\" written "\\", "'" written "\'",
// and every control byte (0x01-0x1F, 0x7F) preceded by the quoted-insert key so the
// line editor does not act on it. An empty value becomes "." because an empty quoted
// token would end the client's reading of the whole line.
QString quoteArgument(const QString &value);

// A script line: the command word, then each argument quoted.
QString scriptLine(const char *word, const QString &argument);
QString scriptLine(const char *word, const QString &first, const QString &second);

// Makes every control character of `text` literal for the client's line editor, without
// adding quotes. For text lines that are not client commands.
QString literalControls(const QString &text);

// Splits a script into the lines the client reads: at line feeds, except a line feed
// made literal by the quoted-insert key. Empty lines are kept.
QStringList splitScriptLines(const QString &script);

// True for names the client would expand as a pattern against the server listing
// (even inside quotes) in its remote commands: names holding "*", "?" or "[".
bool expandsAsPattern(const QString &name);

} // namespace qf
