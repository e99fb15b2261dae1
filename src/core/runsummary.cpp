#include "runsummary.h"

#include "rawtext.h"
#include "scriptwords.h"
#include "translation.h"

#include <QSet>

namespace qf {

namespace {

// The command words whose lines act on one entry; their first argument names it (the
// remote file of get, the source of move, the local path of put).
bool actsOnEntry(const QString &command)
{
    static const QSet<QString> commands{QStringLiteral("get"),    QStringLiteral("put"),
                                        QStringLiteral("delete"), QStringLiteral("rmcol"),
                                        QStringLiteral("mkcol"),  QStringLiteral("move")};
    return commands.contains(command);
}

bool isDeletePair(const QStringList &first, const QStringList &second)
{
    return first.size() == 2 && second.size() == 2 && commandWord(first) == QLatin1String("rmcol") &&
           commandWord(second) == QLatin1String("delete") && first.at(1) == second.at(1);
}

// The client's refusal of the command that does not fit the server's answer: it says
// nothing about the folder itself.
bool isMismatchRefusal(const LineOutcome &outcome)
{
    return outcome.state == LineState::Failed &&
           (outcome.reason == QLatin1String("is not a collection.") ||
            outcome.reason == QLatin1String("is a collection resource."));
}

LineOutcome pairOutcome(const LineOutcome &rmcol, const LineOutcome &del)
{
    if (rmcol.state == LineState::Done || del.state == LineState::Done)
        return LineOutcome::done();
    if (del.state == LineState::NotRun) // stopped before the second try
        return isMismatchRefusal(rmcol) ? LineOutcome::notRun() : rmcol;
    if (!isMismatchRefusal(del) || isMismatchRefusal(rmcol))
        return del;
    return rmcol;
}

} // namespace

void mergeFolderDeletePairs(QList<LineReport> &reports, const QList<QStringList> &words)
{
    const qsizetype count = qMin(reports.size(), words.size());
    for (qsizetype i = 0; i + 1 < count; ++i) {
        if (!reports.at(i).entry || !isDeletePair(words.at(i), words.at(i + 1)))
            continue;
        reports[i].outcome = pairOutcome(reports.at(i).outcome, reports.at(i + 1).outcome);
        reports[i + 1].entry.reset();
        ++i;
    }
}

QString lastPathSegment(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<QString> lineEntry(const QStringList &words)
{
    const QString command = commandWord(words);
    if (!actsOnEntry(command))
        return std::nullopt;
    // A line without its argument still counts; the client refuses it.
    return words.size() > 1 ? lastPathSegment(words.at(1)) : command;
}

QString summaryList(const QStringList &items)
{
    const QString named = items.mid(0, kSummaryNamed).join(QStringLiteral(", "));
    if (items.size() <= kSummaryNamed)
        return named;
    // One pass over both: a marker such as "%2" inside a name stays text.
    return qf::tr("unit1.ssummarymore", "%1 … and %2 more")
        .arg(named, QString::number(items.size() - kSummaryNamed));
}

QString runSummary(const QList<LineReport> &lines, bool cancelled)
{
    int counted = 0;
    int done = 0;
    QStringList failures;
    for (const LineReport &line : lines) {
        if (!line.entry)
            continue;
        ++counted;
        if (line.outcome.state == LineState::Done)
            ++done;
        else if (line.outcome.state == LineState::Failed)
            failures << QStringLiteral("%1 (%2)").arg(visibleText(*line.entry),
                                                      visibleText(line.outcome.reason));
    }
    QString summary =
        cancelled ? qf::tr("unit1.ssummarycancelled", "Quillfold: cancelled after %1 of %2")
                        .arg(done)
                        .arg(counted)
                  : qf::tr("unit1.ssummarydone", "Quillfold: %1 of %2 done").arg(done).arg(counted);
    if (!failures.isEmpty())
        summary += qf::tr("unit1.ssummaryfailed", "; failed: %1").arg(summaryList(failures));
    return summary;
}

} // namespace qf
