#pragma once

#include <QString>
#include <QStringList>

namespace qf {

// The words the client takes from one script line, read as its line editor and then its
// tokenizer read it: the quoted-insert key makes the character after it literal; blanks
// and tabs separate words; a word that begins with a single or double quote runs to the
// matching quote (or the end of the line), and inside it "\X" stands for X; outside quotes
// "\X" stands for X and a "#" ends the line; an empty quoted word ends the reading.
// For every non-empty value, scriptWords("get " + quoteArgument(value)) is {"get", value}.
QStringList scriptWords(const QString &line);

// The command word of a script line, in lower case (the client ignores case there);
// empty for a line without words.
QString commandWord(const QStringList &words);

} // namespace qf
