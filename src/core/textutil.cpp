/*
 * Trims text at both ends and wraps tooltips for display. Both trims share one template and differ
 * only in the characters they drop.
 */
#include "textutil.h"

namespace qf {

namespace {

template <typename Pred> QString trimWhere(const QString &text, Pred drop)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && drop(text.at(first)))
        ++first;
    // Stopping at first keeps the length from going negative: text made up only of dropped
    // characters gives an empty string.
    while (last > first && drop(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

} // namespace

QString trimControl(const QString &text)
{
    return trimWhere(text, [](QChar c) { return c.unicode() < 33; });
}

QString trimBlanks(const QString &text)
{
    return trimWhere(text, [](QChar c) { return c.unicode() == ' '; });
}

QString plainToolTip(const QString &text)
{
    if (text.isEmpty())
        return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace qf
