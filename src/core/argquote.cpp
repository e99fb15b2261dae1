/*
 * Turns names and text into script lines for the client and cuts a script back into such lines,
 * both on one convention: a control character behind kLiteralNext is data. Quoting and
 * literalControls add that prefix through appendLiteral and splitScriptLines honours it, so a
 * quoted name holding a line feed stays within one line.
 */
#include "argquote.h"

#include <QStringList>

namespace qf {

namespace {

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x01 && u <= 0x1F) || u == 0x7F;
}

void appendLiteral(QString &out, QChar c)
{
    if (isControl(c))
        out += kLiteralNext;
    out += c;
}

} // namespace

QString scriptLine(const char *word, const QString &argument)
{
    return QLatin1String(word) + QLatin1Char(' ') + quoteArgument(argument);
}

QString scriptLine(const char *word, const QString &first, const QString &second)
{
    return scriptLine(word, first) + QLatin1Char(' ') + quoteArgument(second);
}

QString quoteArgument(const QString &value)
{
    if (value.isEmpty())
        return QStringLiteral("'.'");
    QString out;
    out.reserve(value.size() + 8);
    out += QLatin1Char('\'');
    for (QChar c : value) {
        // The backslash is added outside appendLiteral, which only knows control characters: a'b
        // becomes 'a\'b'.
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            out += QLatin1Char('\\');
        appendLiteral(out, c);
    }
    out += QLatin1Char('\'');
    return out;
}

QString literalControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        appendLiteral(out, c);
    return out;
}

QStringList splitScriptLines(const QString &script)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // The pair stays in the line unchanged; a kLiteralNext that ends the script has nothing to
        // protect and is kept as an ordinary character.
        if (c == kLiteralNext && i + 1 < script.size()) {
            current += c;
            current += script.at(++i);
        } else if (c == QLatin1Char('\n')) {
            lines << current;
            current.clear();
        } else {
            current += c;
        }
    }
    // A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    if (!current.isEmpty())
        lines << current;
    return lines;
}

bool expandsAsPattern(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) ||
           name.contains(QLatin1Char('['));
}

} // namespace qf
