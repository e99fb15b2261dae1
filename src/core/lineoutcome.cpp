#include "lineoutcome.h"

#include <QList>

#include <array>
#include <optional>

namespace qf {

namespace {

// Longest reason kept from an unknown last line.
constexpr qsizetype kReasonLimit = 200;

// The last lines of the output, the last one first, without the characters below 33 at
// their ends (carriage returns of a server's text included); blank lines at the end of the
// output are left out.
QList<QStringView> lastLines(QStringView output, int count)
{
    QList<QStringView> lines;
    qsizetype end = output.size();
    while (end > 0 && output.at(end - 1).unicode() < 33)
        --end;
    while (end > 0 && lines.size() < count) {
        const qsizetype feed = output.first(end).lastIndexOf(QLatin1Char('\n'));
        QStringView line = output.sliced(feed + 1, end - feed - 1);
        while (!line.isEmpty() && line.last().unicode() < 33)
            line.chop(1);
        lines << line;
        end = feed < 0 ? 0 : feed;
    }
    return lines;
}

// Results the client prints at the end of the line that names the entry.
struct ClosingPhrase
{
    QLatin1StringView text;
    bool failure;
};
constexpr std::array kClosingPhrases{
    ClosingPhrase{QLatin1StringView(" succeeded."), false},
    ClosingPhrase{QLatin1StringView(" could not connect to server."), true},
    ClosingPhrase{QLatin1StringView(" connection timed out."), true},
    ClosingPhrase{QLatin1StringView(" authentication failed."), true},
};

// Failures that the client explains on the lines after the one that names the entry. The
// line before `explanation` ends with `reason` (a name may stand before it).
struct ExplainedFailure
{
    QLatin1StringView reason;
    QLatin1StringView explanation;
};
constexpr std::array kExplainedFailures{
    ExplainedFailure{QLatin1StringView("is a collection resource."),
                     QLatin1StringView("The `rm' command cannot be used to delete a collection.")},
    ExplainedFailure{QLatin1StringView("is not a collection."),
                     QLatin1StringView("The `rmcol' command can only be used to delete "
                                       "collections.")},
};

// Last lines of the client's own that say why the line before them failed.
constexpr std::array kExplainingLastLines{
    QLatin1StringView("Try running `open' first (see `help open' for more details)."),
    QLatin1StringView("When moving multiple resources, the last argument must be a collection."),
};

constexpr QLatin1StringView kUnrecognised("Unrecognised command. Type 'help' for a list of "
                                          "commands.");
constexpr QLatin1StringView kRedirect(" redirect to ");
constexpr QLatin1StringView kCouldNotOpen("Could not open file: ");
constexpr QLatin1StringView kFailedColon("failed:");

// A one-line result at the end of `last`, after the name: success or a named failure.
std::optional<LineOutcome> closingResult(QStringView last)
{
    for (const ClosingPhrase &phrase : kClosingPhrases) {
        if (!last.endsWith(phrase.text))
            continue;
        if (!phrase.failure)
            return LineOutcome::done();
        return LineOutcome::failed(phrase.text.sliced(1).toString());
    }
    const qsizetype redirect = last.lastIndexOf(kRedirect);
    if (redirect >= 0 && !last.sliced(redirect + kRedirect.size()).contains(QLatin1Char(' ')))
        return LineOutcome::failed(last.sliced(redirect + 1).toString());
    const qsizetype notOpened = last.lastIndexOf(kCouldNotOpen);
    if (notOpened >= 0)
        return LineOutcome::failed(last.sliced(notOpened).toString());
    return std::nullopt;
}

// A failure the client explains over several lines, by the last two or three of them.
std::optional<LineOutcome> explainedResult(const QList<QStringView> &lines)
{
    const QStringView last = lines.value(0);
    const QStringView before = lines.value(1);
    if (before.endsWith(kFailedColon))
        return LineOutcome::failed(last.toString()); // the server's status or the error
    for (const ExplainedFailure &failure : kExplainedFailures) {
        if (lines.size() >= 3 && before == failure.explanation &&
            lines.at(2).endsWith(failure.reason))
            return LineOutcome::failed(failure.reason.toString());
    }
    for (QLatin1StringView explaining : kExplainingLastLines) {
        if (last == explaining && !before.isEmpty())
            return LineOutcome::failed(before.toString());
    }
    if (before.startsWith(QLatin1StringView("The `")) &&
        before.contains(QLatin1StringView("' command requires ")))
        return LineOutcome::failed(before.endsWith(QLatin1Char(':')) ? before.chopped(1).toString()
                                                                     : before.toString());
    if (last == kUnrecognised)
        return LineOutcome::failed(QStringLiteral("Unrecognised command."));
    return std::nullopt;
}

QString withoutClosingColon(QStringView text)
{
    while (!text.isEmpty() && text.last().unicode() < 33)
        text.chop(1);
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.toString();
}

} // namespace

LineOutcome questionOutcome(QStringView output, QStringView question)
{
    const QList<QStringView> lines = lastLines(output, 1);
    if (!lines.isEmpty())
        return LineOutcome::failed(withoutClosingColon(lines.first().left(kReasonLimit)));
    return LineOutcome::failed(withoutClosingColon(question.trimmed().left(kReasonLimit)));
}

LineOutcome cutShortOutcome(QStringView output, const QString &reason)
{
    const QList<QStringView> lines = lastLines(output, 1);
    if (!lines.isEmpty() && lines.first().endsWith(kClosingPhrases.front().text))
        return LineOutcome::done();
    return LineOutcome::failed(reason);
}

LineOutcome classifyLineOutput(QStringView output)
{
    const QList<QStringView> lines = lastLines(output, 3);
    if (lines.isEmpty())
        return LineOutcome::done(); // nothing printed, or only blank lines
    // The explained failures first: their last line may end like a closing phrase.
    if (const auto explained = explainedResult(lines))
        return *explained;
    if (const auto closing = closingResult(lines.first()))
        return *closing;
    return LineOutcome::failed(lines.first().left(kReasonLimit).toString());
}

} // namespace qf
