#include "targetcheck.h"

#include "listinganswer.h"

namespace qf {

namespace {

constexpr QLatin1StringView kHeader("Fetching properties for `");
constexpr QLatin1StringView kFailed(" failed:");
constexpr QLatin1StringView kRedirect(" redirect to ");
constexpr QLatin1StringView kNotFound("404 ");
constexpr QLatin1StringView kFolderType("DAV: resourcetype = <DAV:collection>");
constexpr QLatin1StringView kModified("DAV: getlastmodified = ");

// The first line of `text` without its line break and trailing carriage return.
QStringView firstLine(QStringView text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    QStringView line = end < 0 ? text : text.first(end);
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

QStringView afterFirstLine(QStringView text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? QStringView() : text.sliced(end + 1);
}

TargetCheck unknown(QStringView why)
{
    return {TargetCheck::Found::Unknown, why.trimmed().left(200).toString(), {}};
}

} // namespace

bool mayBeLeftOutOfListings(const QString &name)
{
    return name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('%'));
}

TargetCheck readTargetCheck(QStringView output, QStringView argument)
{
    const QString header = kHeader + argument.toString() + QLatin1String("':");
    const qsizetype at = output.indexOf(header);
    if (at < 0)
        return unknown(firstLine(output.trimmed()));
    const QStringView rest = output.sliced(at + header.size());
    const QStringView result = firstLine(rest);
    if (result.isEmpty()) {
        // The properties follow, one a line; a folder's type names a collection. A file's
        // date counts as a listing's would when Overwrite if newer compares dates.
        QDateTime modified;
        for (QStringView lines = afterFirstLine(rest); !lines.isEmpty();
             lines = afterFirstLine(lines)) {
            const QStringView line = firstLine(lines);
            if (line.startsWith(kFolderType))
                return {TargetCheck::Found::Folder, {}, {}};
            if (line.startsWith(kModified))
                modified = parseHttpDate(line.sliced(kModified.size()).toString());
        }
        return {TargetCheck::Found::File, {}, modified};
    }
    if (result == kFailed) {
        const QStringView status = firstLine(afterFirstLine(rest));
        if (status.startsWith(kNotFound))
            return {TargetCheck::Found::Nothing, {}, {}};
        return unknown(status);
    }
    // A server that holds a folder there may point the client at the name with a "/".
    if (result.startsWith(kRedirect) && result.endsWith(QLatin1Char('/')))
        return {TargetCheck::Found::Folder, {}, {}};
    return unknown(result);
}

} // namespace qf
