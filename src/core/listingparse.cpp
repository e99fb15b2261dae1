#include "listingparse.h"

#include "textutil.h"

namespace qf {

namespace {

bool isWhitespace(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

bool hasNonWhitespace(const QString &line)
{
    for (QChar c : line)
        if (!isWhitespace(c))
            return true;
    return false;
}

// The client prints each entry as a five-character type field ("Coll:" or blanks), a
// blank, a version-control mark (" ", ">" or "<") and an executable mark (" " or "*")
// before the name. The marks are not part of the name: blank them out.
void blankMarkerColumns(QString &line)
{
    static const QString collPrefix = QStringLiteral("Coll: ");
    static const QString filePrefix = QStringLiteral("      ");
    if (line.size() < 8)
        return;
    if (!line.startsWith(collPrefix) && !line.startsWith(filePrefix))
        return;
    const QChar vcr = line.at(6);
    const QChar exec = line.at(7);
    const bool vcrMark = vcr == QLatin1Char(' ') || vcr == QLatin1Char('>') || vcr == QLatin1Char('<');
    const bool execMark = exec == QLatin1Char(' ') || exec == QLatin1Char('*');
    if (vcrMark && execMark) {
        line[6] = QLatin1Char(' ');
        line[7] = QLatin1Char(' ');
    }
}

// Removes the trailing whitespace run and then the non-whitespace run before it.
void dropLastField(QString &line)
{
    qsizetype end = line.size();
    while (end > 0 && isWhitespace(line.at(end - 1)))
        --end;
    while (end > 0 && !isWhitespace(line.at(end - 1)))
        --end;
    line.truncate(end);
}

} // namespace

void parseListingLine(QString line, QStringList &entries)
{
    static const QString coll = QStringLiteral("Coll:");
    static const QString collFolder = QStringLiteral("Coll:   ");
    if (!line.startsWith(coll) && !line.startsWith(QLatin1Char(' ')))
        return;
    blankMarkerColumns(line);
    for (int field = 0; field < 4; ++field) {
        if (!hasNonWhitespace(line))
            break;
        dropLastField(line);
    }
    line = trimBlanks(line);
    if (line.startsWith(collFolder))
        line.replace(0, collFolder.size(), QStringLiteral("/"));
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    entries += line.split(QLatin1Char('\r'));
}

QStringList parseListing(const QString &output)
{
    QStringList entries;
    qsizetype start = 0;
    while (start < output.size()) {
        qsizetype end = output.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = output.size();
        parseListingLine(output.mid(start, end - start), entries);
        start = end + 1;
    }
    return entries;
}

ListingReport readListingOutput(const QByteArray &output)
{
    const QString text = QString::fromUtf8(output);
    ListingReport report;
    report.entries = parseListing(text);
    static const QString listingHead = QStringLiteral("Listing collection `");
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(listingHead) &&
            (line.endsWith(QStringLiteral("': succeeded.")) ||
             line.endsWith(QStringLiteral("': collection is empty.")))) {
            report.listed = true;
            report.errorLines.clear();
            return report;
        }
    }
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimControl(raw);
        if (line.isEmpty() || line.startsWith(QStringLiteral("dav:")) ||
            line.startsWith(QStringLiteral("Connection to `")))
            continue;
        report.errorLines << line;
    }
    return report;
}

} // namespace qf
