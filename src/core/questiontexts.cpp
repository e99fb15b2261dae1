/*
 * Builds the texts that ask before files are deleted, overwritten or a running client is stopped,
 * and works out which existing files a copy must leave alone. The facts of each side pair a date
 * text for display with a time for comparison. datesOf turns the two sides into source and target
 * by copy direction; existingDates and keptFiles both go through it, so the counts in a question
 * match what Overwrite if newer then does. Nothing is remembered between calls.
 */
#include "questiontexts.h"

#include "copyprogress.h"
#include "listinganswer.h"
#include "listingparse.h"
#include "rawtext.h"
#include "scriptbuilders.h"
#include "sizedate.h"
#include "translation.h"

#include <algorithm>

#include <sys/stat.h>

namespace qf {

namespace {

const QLatin1Char kLineBreak('\n');

// The names in order, up to the limit, then how many more there are.
QStringList limitedNames(const QStringList &names)
{
    QStringList lines = names.mid(0, kQuestionNameLimit);
    // The extra line appears only past the limit: three names too many give the full limit of
    // names and then "and 3 more".
    if (names.size() > kQuestionNameLimit) {
        lines << qf::tr("unit1.sqmore", "and %1 more")
                     .arg(QString::number(names.size() - kQuestionNameLimit));
    }
    return lines;
}

// A folder goes with everything in it; the question says so wherever it names one.
QString deletedName(const QString &entry)
{
    if (!isFolderEntry(entry))
        return visibleText(entry);
    // The first character of a folder entry is dropped, so that only the name itself is shown.
    return qf::tr("unit1.sqfolderall", "%1 (folder, with everything in it)")
        .arg(visibleText(entry.mid(1)));
}

// The folders are part of items, not added to it: five entries with two folders among them read "5
// items, including 2 folders". The wording is plural throughout because deleteQuestion handles a
// single entry before it gets here.
QString deleteCountLine(qsizetype items, qsizetype folders)
{
    const QString count = QString::number(items);
    if (folders == 0)
        return qf::tr("unit1.sqitems", "%1 items:").arg(count);
    if (folders == 1) {
        return qf::tr("unit1.sqitemsfolder", "%1 items, including 1 folder with everything in it:")
            .arg(count);
    }
    return qf::tr("unit1.sqitemsfolders", "%1 items, including %2 folders with everything in them:")
        .arg(count, QString::number(folders));
}

// A folder as the question names it: the share's top folder in words, a local folder
// without its closing "/".
QString folderText(CopyDirection direction, const QString &folder)
{
    if (direction == CopyDirection::Upload && folder == QLatin1String("."))
        return qf::tr("unit1.sqsharetop", "its top folder");
    QString shown = folder;
    // The size check keeps the root folder "/" from becoming an empty text; "/home/a/" turns into
    // "/home/a".
    if (direction == CopyDirection::Download && shown.size() > 1 && shown.endsWith('/'))
        shown.chop(1);
    return visibleText(shown);
}

QString replacedHeader(CopyDirection direction, const QString &folder, qsizetype count)
{
    const QString where = folderText(direction, folder);
    if (direction == CopyDirection::Upload) {
        if (count == 1)
            return qf::tr("unit1.sqreplaceshare1", "1 file on the share in %1 would be replaced:")
                .arg(where);
        return qf::tr("unit1.sqreplaceshare", "%1 files on the share in %2 would be replaced:")
            .arg(QString::number(count), where);
    }
    if (count == 1)
        return qf::tr("unit1.sqreplacelocal1", "1 file on this computer in %1 would be replaced:")
            .arg(where);
    return qf::tr("unit1.sqreplacelocal", "%1 files on this computer in %2 would be replaced:")
        .arg(QString::number(count), where);
}

// The dates of a selected file there already: the copied side's, then the target's.
std::pair<QDateTime, QDateTime> datesOf(CopyDirection direction, const ExistingFile &file)
{
    // A side without facts yields a null date, which is invalid. compareDates then answers
    // Unknown, so the file is counted as undated and Overwrite if newer keeps it.
    const QDateTime share = file.onShare ? file.onShare->modified : QDateTime();
    const QDateTime computer = file.onComputer ? file.onComputer->modified : QDateTime();
    if (direction == CopyDirection::Download)
        return {share, computer};
    return {computer, share};
}

// The cases are tested in an order that matters: a single file first, then none, all and exactly
// one older. What reaches the last text has at least two older files and at least one that is not,
// such as "3 of the 5 existing files are older here."
QString olderCountLine(CopyDirection direction, const DateCount &dates)
{
    const bool here = direction == CopyDirection::Download;
    const QString total = QString::number(dates.existing);
    // "Not older" is a known fact here, since dateLines has already dealt with a single file whose
    // dates cannot be compared.
    if (dates.existing == 1) {
        if (dates.older == 1)
            return here ? qf::tr("unit1.sqolder1here", "The existing file is older here.")
                        : qf::tr("unit1.sqolder1share", "The existing file is older on the share.");
        return here ? qf::tr("unit1.sqnotolder1here", "The existing file is not older here.")
                    : qf::tr("unit1.sqnotolder1share",
                             "The existing file is not older on the share.");
    }
    if (dates.older == 0)
        return here ? qf::tr("unit1.sqnoneolderhere", "None of the %1 existing files is older "
                                                      "here.")
                          .arg(total)
                    : qf::tr("unit1.sqnoneoldershare", "None of the %1 existing files is older "
                                                       "on the share.")
                          .arg(total);
    // Undated files count in existing but not in older, so four files with three older and one
    // undated read "3 of the 4", not "All 4".
    if (dates.older == dates.existing)
        return here ? qf::tr("unit1.sqallolderhere", "All %1 existing files are older here.")
                          .arg(total)
                    : qf::tr("unit1.sqalloldershare",
                             "All %1 existing files are older on the share.")
                          .arg(total);
    if (dates.older == 1)
        return here ? qf::tr("unit1.sqoneolderhere", "1 of the %1 existing files is older here.")
                          .arg(total)
                    : qf::tr("unit1.sqoneoldershare",
                             "1 of the %1 existing files is older on the share.")
                          .arg(total);
    const QString older = QString::number(dates.older);
    return here ? qf::tr("unit1.sqolderhere", "%1 of the %2 existing files are older here.")
                      .arg(older, total)
                : qf::tr("unit1.sqoldershare", "%1 of the %2 existing files are older on the "
                                               "share.")
                      .arg(older, total);
}

// Files whose dates cannot be compared are named: Overwrite if newer leaves them alone,
// which the person may not expect of a file that is older.
QString undatedLine(const DateCount &dates)
{
    if (dates.existing == 1)
        return qf::tr("unit1.squndatedfile", "The dates of the existing file cannot be compared; "
                                             "Overwrite if newer leaves it as it is.");
    QStringList names;
    names.reserve(dates.undated.size());
    for (const QString &name : dates.undated)
        names << visibleText(name);
    // The limit applies here as well, and its closing "and %1 more" simply becomes the last item
    // of the comma-separated list.
    const QString named = limitedNames(names).join(QStringLiteral(", "));
    if (dates.undated.size() == 1)
        return qf::tr("unit1.squndated1", "The dates of 1 of them cannot be compared; Overwrite "
                                          "if newer leaves it as it is: %1")
            .arg(named);
    return qf::tr("unit1.squndated", "The dates of %1 of them cannot be compared; Overwrite if "
                                     "newer leaves those as they are: %2")
        .arg(QString::number(dates.undated.size()), named);
}

// What Overwrite if newer would do: how many of the files there are older, and which
// cannot be compared.
QStringList dateLines(CopyDirection direction, const DateCount &dates)
{
    if (dates.existing == 0)
        return {};
    // When no file can be compared, older is 0 and olderCountLine would claim that none is older,
    // which nobody knows. This branch returns before that; it gives no names, as every file is
    // affected.
    if (dates.undated.size() == dates.existing) {
        if (dates.existing == 1)
            return {undatedLine(dates)};
        return {qf::tr("unit1.squndatedall", "The dates of the %1 existing files cannot be "
                                             "compared; Overwrite if newer leaves them as they "
                                             "are.")
                    .arg(QString::number(dates.existing))};
    }
    QStringList lines{olderCountLine(direction, dates)};
    // For five files with two older and one undated, the count line reads "2 of the 5" and a
    // second line names the undated one.
    if (!dates.undated.isEmpty())
        lines << undatedLine(dates);
    return lines;
}

QString sideText(const std::optional<FileFacts> &facts)
{
    if (!facts)
        return qf::tr("unit1.sqnotknown", "not known");
    const QString size = byteText(facts->size);
    // simplified() trims the date and collapses runs of spaces, so padding does not show in the
    // sentence. A blank date becomes empty and leaves the size alone, without a trailing comma.
    const QString date = shownDate(facts->date).simplified();
    return date.isEmpty() ? size : size + QStringLiteral(", ") + date;
}

QString existingFileLine(const ExistingFile &file)
{
    // All three values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a file name containing "%2" would have the share's facts put into it.
    return qf::tr("unit1.sqfilesides", "%1 (on the share: %2; on this computer: %3)")
        .arg(visibleText(file.name), sideText(file.onShare), sideText(file.onComputer));
}

} // namespace

QString deleteQuestion(const QStringList &entries)
{
    QStringList lines{qf::tr("unit1.sdelete", "Delete selected objects?")};
    // A single entry needs no count line: its name, with the folder warning if it applies, follows
    // the question directly.
    if (entries.size() == 1) {
        lines << deletedName(entries.constFirst());
        return lines.join(kLineBreak);
    }
    const qsizetype folders = std::count_if(entries.cbegin(), entries.cend(), isFolderEntry);
    lines << deleteCountLine(entries.size(), folders);
    QStringList names;
    names.reserve(entries.size());
    for (const QString &entry : entries)
        names << deletedName(entry);
    lines << limitedNames(names);
    return lines.join(kLineBreak);
}

FileFacts remoteFileFacts(const RemoteEntry &entry)
{
    // The client writes "(unknown)" where the server gave no date.
    const bool dated = !entry.date.isEmpty() && !entry.date.startsWith(QLatin1Char('('));
    // The time for comparison is passed on even when the date text is left empty, because the two
    // serve different purposes: one is shown, the other decides what is replaced.
    return {entry.size, dated ? entry.date : QString(), entry.modified};
}

std::optional<FileFacts> localFileFacts(const QString &path, const QDateTime &now)
{
    struct stat info = {};
    // stat() follows a symbolic link, so size and date are those of the file it points to; a
    // dangling link gives nothing, just like a missing file.
    if (::stat(encodeRaw(path).constData(), &info) != 0)
        return std::nullopt;
    // This date is in local time and serves only for display; the comparison uses localFileTime,
    // which is in UTC.
    const QDateTime modified = QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec);
    return FileFacts{quint64(info.st_size), listingDate(modified, now),
                     localFileTime(info.st_mtim)};
}

DateCount existingDates(CopyDirection direction, const QList<ExistingFile> &files)
{
    DateCount count;
    for (const ExistingFile &file : files) {
        const auto [source, target] = datesOf(direction, file);
        count.add(file.name, source, target);
    }
    return count;
}

// Under All the set is empty, under None it holds every name. Under Older it holds the files not
// known to be older: a target from the same second or later, and one with a missing date. Files
// are told apart by name alone, so names must be unique within the list.
QSet<QString> keptFiles(ReplaceExisting rule, CopyDirection direction,
                        const QList<ExistingFile> &files)
{
    QSet<QString> kept;
    for (const ExistingFile &file : files) {
        const auto [source, target] = datesOf(direction, file);
        if (!replacesTarget(rule, source, target))
            kept.insert(file.name);
    }
    return kept;
}

QString overwriteQuestion(CopyDirection direction, const QString &targetFolder,
                          const QList<ExistingFile> &files)
{
    QStringList lines{qf::tr("unit1.soverwriteobject", "Overwrite existing objects?"),
                      replacedHeader(direction, targetFolder, files.size())};
    QStringList names;
    names.reserve(files.size());
    for (const ExistingFile &file : files)
        names << existingFileLine(file);
    lines << limitedNames(names);
    // With no files the list is empty and adds no line.
    lines << dateLines(direction, existingDates(direction, files));
    return lines.join(kLineBreak);
}

// The paths supply the names and the number in the first line, while the date lines rely on the
// counts in dates. The caller must therefore fill both from the same files, or the question
// contradicts itself.
QString folderOverwriteQuestion(CopyDirection direction, const QString &targetFolder,
                                const QStringList &existingPaths, const DateCount &dates)
{
    const qsizetype count = existingPaths.size();
    QStringList lines{count == 1
                          ? qf::tr("unit1.sfileexists", "1 file exists already. Overwrite it?")
                          : qf::tr("unit1.sfilesexist", "%1 files exist already. Overwrite them?")
                                .arg(QString::number(count))};
    const QString where = folderText(direction, targetFolder);
    lines << (direction == CopyDirection::Upload
                  ? qf::tr("unit1.sqexistshare", "On the share in %1:").arg(where)
                  : qf::tr("unit1.sqexistlocal", "On this computer in %1:").arg(where));
    QStringList names;
    names.reserve(count);
    for (const QString &path : existingPaths)
        names << visibleText(path);
    lines << limitedNames(names);
    lines << dateLines(direction, dates);
    return lines.join(kLineBreak);
}

QString stopRunningQuestion()
{
    return qf::tr("unit1.sclosequery", "Cadaver is active! Finish the process?") + kLineBreak +
           qf::tr("unit1.sqstopexplain",
                  "The client is still at work. Stop and quit ends it now: what it has not done "
                  "yet stays undone, and files not yet copied are not copied.");
}

// Expects at least 1; any number other than 1 gets the plural text.
QString nothingLeftToCopyLine(int existing)
{
    if (existing == 1)
        return qf::tr("unit1.sqnothingleft1",
                      "Quillfold: nothing was copied; the file exists already.");
    return qf::tr("unit1.sqnothingleft", "Quillfold: nothing was copied; all %1 files exist "
                                         "already.")
        .arg(QString::number(existing));
}

// "Known to be" matters: this wording also holds for files whose dates could not be compared,
// which Overwrite if newer keeps just like those that are not older.
QString nothingNewerToCopyLine()
{
    return qf::tr("unit1.sqnothingnewer",
                  "Quillfold: nothing was copied; none of the existing files is known to be "
                  "older than the file that would replace it.");
}

} // namespace qf
