/*
 * Turns the text the client prints for a folder listing into a report of entries. The output is
 * walked line by line: nothing counts until a header naming exactly the expected path, which has
 * to be built the same way as the client prints it, and the lines after that header are cut into
 * columns until the prompt returns. A line that does not fit still yields an entry, marked
 * unusable, so that nothing vanishes silently. Names are compared only after the whole list is
 * read, since a later line can make an earlier one ambiguous. Without a matching header the report
 * carries the client's messages instead.
 */
#include "listingparse.h"

#include "rawtext.h"
#include "textutil.h"
#include "translation.h"

#include <QHash>
#include <QUrl>

#include <algorithm>

namespace qf {

namespace {

// The client pads names to this many bytes; a shorter name's trailing blanks are padding.
constexpr qsizetype kNameWidth = 29;
// A minimum, not a limit: a size with more digits widens its field and shifts the columns before
// it.
constexpr qsizetype kSizeWidth = 10;
constexpr qsizetype kDateWidth = 12;
constexpr qsizetype kMarkColumns = 8; // type field, blank, version mark, executable mark
constexpr qsizetype kErrorLineLimit = 20;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool allBlanks(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// "Dec 15 09:36" (the last six months), "Mar  5  2020" (older) or "  (unknown) ".
bool isListingDate(QByteArrayView d)
{
    // This form has its blanks in other places than the dated ones, so it is matched whole, all 12
    // bytes with the padding.
    if (d == QByteArrayView("  (unknown) "))
        return true;
    if (d.size() != kDateWidth || !isUpper(d[0]) || !isLower(d[1]) || !isLower(d[2]) ||
        d[3] != ' ' || (d[4] != ' ' && !isDigit(d[4])) || !isDigit(d[5]) || d[6] != ' ')
        return false;
    // The five bytes after "Dec 15 " are either "09:36" or a blank and four digits, " 2020". Only
    // the shape is checked, so "99:99" passes too.
    const QByteArrayView time = d.sliced(7);
    const bool clock = isDigit(time[0]) && isDigit(time[1]) && time[2] == ':' && isDigit(time[3]) &&
                       isDigit(time[4]);
    const bool year = time[0] == ' ' &&
                      std::all_of(time.begin() + 1, time.end(), [](char c) { return isDigit(c); });
    return clock || year;
}

QString brokenLineReason()
{
    return qf::tr("unit1.sunusablebroken",
                  "The client's listing line for this entry does not have its usual form (a "
                  "line break in the name?), so the exact name is not known.");
}

QString duplicateReason()
{
    return qf::tr("unit1.sunusableduplicate",
                  "The client lists more than one entry named \"%1\" here (a name that ends in "
                  "blanks cannot be told from the padding of the listing), so none of them can "
                  "be addressed exactly.");
}

// Keeps the trimmed line as the name, for display only: the reason set here makes isUsable()
// false, and size and date stay at their defaults.
RemoteEntry brokenEntry(QByteArrayView line)
{
    RemoteEntry entry;
    entry.name = decodeRaw(line.trimmed());
    entry.unusable = brokenLineReason();
    return entry;
}

// Calls `take` for each line of `text` (split at line feeds, which belong to no line);
// stops early when it returns false.
template <typename Take> void forEachLine(QByteArrayView text, Take take)
{
    // Empty text gives no line, and a line feed at the very end does not add an empty one after
    // it; empty lines in between are passed on.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        if (!take(text.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

bool startsLikeEntry(QByteArrayView line)
{
    return line.startsWith("Coll:") || line.startsWith(' ');
}

QStringList errorLinesOf(QByteArrayView output)
{
    QStringList lines;
    forEachLine(output, [&](QByteArrayView raw) {
        const QString line = displayText(trimControl(decodeRaw(raw)));
        if (line.isEmpty() || line.startsWith(QStringLiteral("dav:")) ||
            line.startsWith(QStringLiteral("Connection to `")))
            return true;
        // Skipped lines do not count towards the limit. The twenty-first message is replaced by
        // the ellipsis and ends the walk, so the list holds at most 21 strings.
        if (lines.size() == kErrorLineLimit) {
            lines << QStringLiteral("…");
            return false;
        }
        lines << line;
        return true;
    });
    return lines;
}

} // namespace

bool isAddressableName(QByteArrayView name)
{
    return !name.isEmpty() && name != QByteArrayView(".") && name != QByteArrayView("..") &&
           !name.contains('/') && !name.contains('\0');
}

QString unaddressableReason()
{
    return qf::tr("unit1.sunusablename",
                  "The server names this entry in a way no command of the client can address "
                  "(a \"/\" or a zero byte in the name, or the name \".\" or \"..\"), so it is "
                  "left alone.");
}

namespace {

// A file and a folder of one name are one path to the client: a script line names either
// by the same words, and the server alone decides which it acts on.
QStringView bareName(const RemoteEntry &entry)
{
    return QStringView(entry.name).mid(entry.isFolder() ? 1 : 0);
}

} // namespace

void markDuplicates(QList<RemoteEntry> &entries, const QString &reason)
{
    // The keys are views into the entries' own names, so no name may be changed while this table
    // is in use; the second loop writes only the reason.
    QHash<QStringView, int> seen;
    seen.reserve(entries.size());
    bool any = false;
    for (const RemoteEntry &entry : entries) {
        // Entries already unusable are not counted, so a broken line cannot spoil a good entry
        // that happens to share its text. "/docs" and "docs" both count as "docs", which makes 2.
        if (entry.isUsable() && ++seen[bareName(entry)] > 1)
            any = true;
    }
    if (!any)
        return;
    // A second pass is needed because the first of two equal names was still unique when it was
    // counted. The counts are not touched here, so marking one entry does not spare the next.
    for (RemoteEntry &entry : entries) {
        if (entry.isUsable() && seen.value(bareName(entry)) > 1)
            entry.unusable = reason.arg(visibleText(bareName(entry).toString()));
    }
}

RemoteEntry parseEntryLine(QByteArrayView line)
{
    // Shorter lines are allowed in, hence the min(); the size test below comes before line[5] to
    // line[7] are read, and that order must stay.
    const QByteArrayView type = line.first(std::min<qsizetype>(5, line.size()));
    const bool folder = type == QByteArrayView("Coll:");
    if ((!folder && type != QByteArrayView("     ")) || line.size() < kMarkColumns ||
        line[5] != ' ' || (line[6] != ' ' && line[6] != '>' && line[6] != '<') ||
        (line[7] != ' ' && line[7] != '*') || line.indexOf('\r') >= 0)
        return brokenEntry(line);

    // From here the line is read from its right end, because the name may hold blanks and digits
    // itself and may be longer than its column. The minimum is 12 + 2 + 10 + 1 = 25 bytes, which
    // keeps the cuts below in range.
    const QByteArrayView rest = line.sliced(kMarkColumns);
    if (rest.size() < kDateWidth + 2 + kSizeWidth + 1)
        return brokenEntry(line);
    const QByteArrayView date = rest.last(kDateWidth);
    if (!isListingDate(date) || rest.chopped(kDateWidth).last(2) != QByteArrayView("  "))
        return brokenEntry(line);
    const QByteArrayView before = rest.chopped(kDateWidth + 2);

    // Counts the size's digits backwards. For "1234" that is 4 in a field of 10, so the 7 bytes
    // before them (6 of padding, 1 separator) must be blank; a 12-digit size fills a field of 12
    // and needs just the separator.
    qsizetype digits = 0;
    while (digits < before.size() && isDigit(before[before.size() - 1 - digits]))
        ++digits;
    const qsizetype fieldWidth = std::max(digits, kSizeWidth);
    if (digits == 0 || before.size() < fieldWidth + 1 ||
        !allBlanks(before.sliced(before.size() - fieldWidth - 1, fieldWidth + 1 - digits)))
        return brokenEntry(line);

    QByteArrayView nameField = before.chopped(fieldWidth + 1);
    if (nameField.size() < kNameWidth)
        return brokenEntry(line); // the client always pads to the full width
    // Only a field of exactly 29 bytes can contain padding: "a" and 28 blanks becomes "a". A field
    // of 31 bytes was not padded, so blanks at its end belong to the name and stay.
    if (nameField.size() == kNameWidth) {
        while (!nameField.isEmpty() && nameField.back() == ' ')
            nameField.chop(1);
    }
    if (nameField.isEmpty())
        return brokenEntry(line);

    RemoteEntry entry;
    entry.name = decodeRaw(nameField);
    if (folder)
        entry.name.prepend(QLatin1Char('/'));
    // A number too large for 64 bits gives 0 here, without making the entry unusable.
    entry.size = before.last(digits).toULongLong();
    entry.date = QString::fromLatin1(date).trimmed();
    entry.executable = line[7] == '*';
    // Tested on the raw bytes without the "/" put before folder names, which would otherwise fail
    // every folder.
    if (!isAddressableName(nameField))
        entry.unusable = unaddressableReason();
    return entry;
}

QByteArray listedPath(const QString &serverAddress, const QString &folder)
{
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and decoding it gives
    // the raw bytes. An address path "/my%20files" with folder "./a/b" ends as "/my files/a/b/".
    QByteArray path =
        QByteArray::fromPercentEncoding(QUrl(serverAddress).path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/'))
        path.prepend('/');
    if (!path.endsWith('/'))
        path += '/';
    // The folder is "." or "./" and the names walked through, each after a "/".
    QString relative = folder;
    if (relative.startsWith(QLatin1String("./")))
        relative.remove(0, 2);
    else if (relative == QLatin1String("."))
        relative.clear();
    if (!relative.isEmpty()) {
        path += encodeRaw(relative);
        if (!path.endsWith('/'))
            path += '/';
    }
    return path;
}

ListingReport readListingOutput(const QByteArray &output, const QByteArray &expectedPath,
                                bool withEntries)
{
    // The header must equal one of these lines byte for byte, so a path that differs even in its
    // final "/" leaves the folder unlisted.
    const QByteArray head = "Listing collection `" + expectedPath + "': ";
    const QByteArray succeeded = head + "succeeded.";
    const QByteArray empty = head + "collection is empty.";

    ListingReport report;
    bool inListing = false;
    forEachLine(output, [&](QByteArrayView line) {
        if (inListing) {
            if (line.startsWith("dav:"))
                return false; // the prompt after the listing
            // A line that cannot begin an entry, such as the rest of a name split by a line feed,
            // becomes an unusable entry of its own.
            report.entries << (startsLikeEntry(line) ? parseEntryLine(line) : brokenEntry(line));
            return true;
        }
        if (line == QByteArrayView(succeeded)) {
            report.listed = inListing = true;
            // Stops the walk at once when only the header is wanted; the entries then stay empty
            // though the folder counts as listed.
            return withEntries;
        } else if (line == QByteArrayView(empty)) {
            report.listed = true;
            return false;
        }
        return true;
    });
    if (!report.listed) {
        report.entries.clear();
        report.errorLines = errorLinesOf(output);
    }
    markDuplicates(report.entries, duplicateReason());
    return report;
}

} // namespace qf
