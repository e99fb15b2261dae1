/*
 * Cuts text that arrives in pieces into finished lines and keeps the unfinished rest for the next
 * call. add() looks for line breaks, hands each finished stretch to endLine() and the remainder to
 * growOpenLine(). When either has something to show, it first releases the held blank lines, so
 * the order of the output is kept.
 */
#include "loglines.h"

namespace qf {

QString shownLogLine(QStringView line)
{
    while (!line.isEmpty() && line.last().unicode() < 33)
        line.chop(1);
    return line.toString();
}

LogLines::Update LogLines::add(QStringView text)
{
    Update update;
    qsizetype start = 0;
    // "a\r" followed by "\nb" gives the line "a" and the open line "b", with no blank line between
    // them.
    if (m_afterCarriageReturn && text.startsWith(QLatin1Char('\n')))
        start = 1;
    // An empty piece keeps the flag, since the line feed may still come.
    if (!text.isEmpty())
        m_afterCarriageReturn = false;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        endLine(text.sliced(start, i - start), update);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            else if (i + 1 == text.size())
                m_afterCarriageReturn = true;
        }
        start = i + 1;
    }
    if (start < text.size())
        growOpenLine(text.sliced(start), update);
    return update;
}

void LogLines::endLine(QStringView piece, Update &update)
{
    QString line;
    if (m_open.isEmpty()) {
        line = shownLogLine(piece);
    } else {
        m_open += piece;
        line = shownLogLine(m_open);
    }
    m_open.clear();
    m_openText.clear();
    m_openShown = false;
    if (line.isEmpty()) {
        // A blank line shows only between lines that are not: it waits for the next one.
        if (m_shownAny)
            ++m_heldBlanks;
        return;
    }
    showHeldBlanks(update);
    update.complete << line;
    m_shownAny = true;
}

void LogLines::growOpenLine(QStringView piece, Update &update)
{
    // Kept untrimmed, because blanks at the end of one piece may turn out to stand inside the
    // line: "a " and then "b" must give "a b".
    m_open += piece;
    const QString shown = shownLogLine(m_open);
    if (shown.isEmpty() || (m_openShown && shown == m_openText))
        return;
    showHeldBlanks(update);
    update.open = shown;
    update.openChanged = true;
    m_openShown = true;
    m_openText = shown;
    m_shownAny = true;
}

void LogLines::showHeldBlanks(Update &update)
{
    for (; m_heldBlanks > 0; --m_heldBlanks)
        update.complete << QString();
}

// m_shownAny stays set, so blank lines after a reset are still held for the next line.
void LogLines::reset()
{
    m_open.clear();
    m_openText.clear();
    m_openShown = false;
    m_afterCarriageReturn = false;
    m_heldBlanks = 0;
}

} // namespace qf
