#include "scriptwords.h"

#include "argquote.h"

namespace qf {

namespace {

bool separates(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// What the line editor hands to the tokenizer: each quoted-insert key gone, the character
// after it kept as it is.
QString editedLine(const QString &line)
{
    if (!line.contains(kLiteralNext))
        return line;
    QString out;
    out.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) == kLiteralNext && i + 1 < line.size())
            ++i;
        out += line.at(i);
    }
    return out;
}

} // namespace

QStringList scriptWords(const QString &line)
{
    const QString text = editedLine(line);
    const qsizetype end = text.size();
    const QLatin1Char backslash('\\');
    QStringList words;
    qsizetype i = 0;
    for (;;) {
        while (i < end && separates(text.at(i)))
            ++i;
        if (i >= end)
            return words;
        QString word;
        const QChar first = text.at(i);
        if (first == QLatin1Char('\'') || first == QLatin1Char('"')) {
            for (++i; i < end && text.at(i) != first; ++i) {
                if (text.at(i) == backslash && i + 1 < end)
                    ++i;
                word += text.at(i);
            }
            ++i; // the closing quote, when there is one
            if (word.isEmpty())
                return words; // the client stops reading the line here
            words << word;
            continue;
        }
        for (; i < end && !separates(text.at(i)); ++i) {
            if (text.at(i) == QLatin1Char('#')) {
                if (!word.isEmpty())
                    words << word;
                return words;
            }
            if (text.at(i) == backslash && i + 1 < end)
                ++i;
            word += text.at(i);
        }
        words << word;
    }
}

QString commandWord(const QStringList &words)
{
    return words.isEmpty() ? QString() : words.first().toLower();
}

} // namespace qf
