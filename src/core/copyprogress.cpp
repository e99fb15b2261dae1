/*
 * Turns the counts of a running copy into speeds, times left and a bar position, puts them into
 * words, and sums up the copy at its end. ProgressMeter::sample() is called again and again during
 * the copy and keeps the rates between calls; its result feeds progressText(), fileProgressText()
 * and progressPosition(). fdinfoPosition() reads a file offset from the system's text about an
 * open file. copySummary() needs no meter and works from the reports alone.
 */
#include "copyprogress.h"

#include "rawtext.h"
#include "runsummary.h"
#include "sizedate.h"
#include "translation.h"

#include <QStringList>

#include <cmath>

namespace qf {

namespace {

QString counted(int done, int total, const char *id, const char *text)
{
    return qf::tr(id, text).arg(done).arg(total);
}

} // namespace

QString byteText(quint64 bytes, const QLocale &locale)
{
    if (bytes < 1000)
        return QStringLiteral("%1 B").arg(bytes);
    static const char *const units[] = {"kB", "MB", "GB", "TB"};
    double value = double(bytes);
    // At least 1000 bytes get here, so the loop divides at least once and the index is valid
    // afterwards.
    int unit = -1;
    // From 999.95 on, one decimal would round to "1000.0", so the next unit is taken: 999,949
    // bytes give "999.9 kB", 999,950 give "1.0 MB". Beyond the last unit the number simply grows.
    while (value >= 999.95 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(locale.toString(value, 'f', 1), QLatin1String(units[unit]));
}

QString progressText(const CopyProgress &progress)
{
    QStringList parts;
    parts << counted(progress.filesDone, progress.filesTotal, "unit1.sprogressfiles",
                     "%1 of %2 files");
    parts << qf::tr("unit1.sprogressbytes", "%1 of %2")
                 .arg(byteText(progress.bytesDone), byteText(progress.bytesTotal));
    // A speed of 0 and a negative time left mean "not known", and the part is left out.
    if (progress.bytesPerSecond > 0)
        parts << speedText(progress.bytesPerSecond);
    if (progress.secondsLeft >= 0)
        parts << timeLeftText(progress.secondsLeft);
    return parts.join(QStringLiteral(", "));
}

QString fileProgressText(const QList<FileProgress> &files)
{
    if (files.isEmpty())
        return {};
    // Names the first file and just counts the others: three files end in "; 2 more under way".
    const FileProgress &file = files.first();
    QStringList parts;
    // A total of 0 means the size is unknown or was exceeded, so the bytes done stand alone.
    parts << (file.bytesTotal > 0 ? qf::tr("unit1.sprogressbytes", "%1 of %2")
                                        .arg(byteText(file.bytesDone), byteText(file.bytesTotal))
                                  : byteText(file.bytesDone));
    if (file.bytesPerSecond > 0)
        parts << speedText(file.bytesPerSecond);
    if (file.secondsLeft >= 0)
        parts << timeLeftText(file.secondsLeft);
    // Both texts go in with one arg() call; with two calls in a row, a file name containing "%2"
    // would have the second text put into it.
    QString text = qf::tr("unit1.sprogressfile", "%1: %2")
                       .arg(visibleText(file.name), parts.join(QStringLiteral(", ")));
    if (files.size() > 1)
        text += qf::tr("unit1.sprogressmorefiles", "; %1 more under way").arg(files.size() - 1);
    return text;
}

// Bytes decide where there are any. A copy of empty files goes by the number of files, and one
// with nothing to do counts as complete.
int progressPosition(const CopyProgress &progress, int scale)
{
    if (progress.bytesTotal > 0) {
        const quint64 done = std::min(progress.bytesDone, progress.bytesTotal);
        // Reckoned in double because bytes times scale could overflow an integer. 250 of 1000
        // bytes on a scale of 100 give 25; fractions are cut off.
        return int(double(done) * scale / double(progress.bytesTotal));
    }
    if (progress.filesTotal > 0)
        return int(qint64(progress.filesDone) * scale / progress.filesTotal);
    return scale;
}

ProgressMeter::ProgressMeter(int filesTotal, quint64 bytesTotal, quint64 job)
    : m_filesTotal(filesTotal), m_bytesTotal(bytesTotal), m_job(job)
{
}

// The times of successive calls must come from one clock, since the speeds are worked out from
// them.
CopyProgress ProgressMeter::sample(qint64 nowMs, int filesDone, quint64 bytesDone,
                                   const QList<FileSample> &files)
{
    // Never past the plan's total: a file that grew since it was listed does not take the
    // bar beyond its end.
    m_rate.add(nowMs, std::min(bytesDone, m_bytesTotal));
    CopyProgress progress;
    progress.filesDone = filesDone;
    progress.filesTotal = m_filesTotal;
    progress.bytesDone = m_rate.bytesDone();
    progress.bytesTotal = m_bytesTotal;
    progress.job = m_job;
    progress.bytesPerSecond = m_rate.bytesPerSecond().value_or(0);
    // The difference is unsigned and would wrap round if more than the total were counted; the cap
    // applied before m_rate.add() prevents that.
    progress.secondsLeft =
        secondsLeftAt(m_bytesTotal - progress.bytesDone, progress.bytesPerSecond);

    // Built anew from the files of this sample, then put in place of m_fileRates. A file no longer
    // under way thus drops out, and a key used again later starts with a fresh rate.
    QHash<int, TransferRate> rates;
    for (const FileSample &file : files) {
        TransferRate rate = m_fileRates.value(file.key);
        rate.add(nowMs, file.bytesDone);
        // -1 stays as the time left unless a total is known below.
        FileProgress shown{file.name, rate.bytesDone(), file.bytesTotal,
                           rate.bytesPerSecond().value_or(0), -1};
        // A file larger than listed has no known end; its time left is not guessed.
        if (shown.bytesDone > shown.bytesTotal)
            shown.bytesTotal = 0;
        if (shown.bytesTotal > 0)
            shown.secondsLeft =
                secondsLeftAt(shown.bytesTotal - shown.bytesDone, shown.bytesPerSecond);
        progress.files << shown;
        rates.insert(file.key, rate);
    }
    m_fileRates = std::move(rates);
    return progress;
}

// Takes the number after "pos:": "pos:\t4096" gives 4096. The first such line decides; if its
// number cannot be read, the result is none and later lines are not tried.
std::optional<quint64> fdinfoPosition(QByteArrayView fdinfo)
{
    for (QByteArrayView rest = fdinfo; !rest.isEmpty();) {
        // -1 on a last line without a line break; that line is then read to its end, and `rest`
        // becomes empty, which ends the loop.
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (!line.startsWith("pos:"))
            continue;
        bool ok = false;
        const quint64 pos = line.sliced(4).trimmed().toULongLong(&ok);
        return ok ? std::optional<quint64>(pos) : std::nullopt;
    }
    return std::nullopt;
}

namespace {

// "a/b (reason)" for each.
QStringList namedReasons(const QList<CopySkip> &items)
{
    QStringList named;
    for (const CopySkip &item : items)
        named << QStringLiteral("%1 (%2)").arg(visibleText(item.relative),
                                               visibleText(item.reason));
    return named;
}

} // namespace

QString copySummary(const QList<CopyReport> &reports, const QList<CopySkip> &skipped,
                    int existingSkipped, bool cancelled, bool download,
                    const QList<CopySkip> &doubts)
{
    // The totals count all reports, including lines that did not run, so a cancelled copy shows
    // how much was left.
    int files = 0, filesDone = 0, folders = 0, foldersDone = 0;
    QStringList failures;
    for (const CopyReport &report : reports) {
        (report.folder ? folders : files) += 1;
        if (report.outcome.state == LineState::Done) {
            (report.folder ? foldersDone : filesDone) += 1;
            continue;
        }
        QString reason = report.outcome.reason;
        // Tested before NotRun, so that a file cut off midway is named whatever its state. With
        // one of three files done, one under way and one not run, the text says "1 of 3 files" and
        // names one failure.
        if (report.underWay)
            reason = download ? qf::tr("unit1.scopycutdownload",
                                       "cancelled while copying; nothing of it was kept")
                              : qf::tr("unit1.scopycutupload",
                                       "cancelled while copying; the server keeps what it got");
        else if (report.outcome.state == LineState::NotRun)
            continue;
        failures << QStringLiteral("%1 (%2)").arg(visibleText(report.name), visibleText(reason));
    }
    const QString counts = qf::tr("unit1.scopycounts", "%1 of %2 files and %3 of %4 folders")
                               .arg(filesDone)
                               .arg(files)
                               .arg(foldersDone)
                               .arg(folders);
    QString summary =
        cancelled ? qf::tr("unit1.scopycancelled", "Quillfold: cancelled after %1").arg(counts)
                  : qf::tr("unit1.scopydone", "Quillfold: %1 copied").arg(counts);
    if (!failures.isEmpty())
        summary += qf::tr("unit1.ssummaryfailed", "; failed: %1").arg(summaryList(failures));
    const QStringList skips = namedReasons(skipped);
    if (!skips.isEmpty())
        summary += qf::tr("unit1.scopyskipped", "; skipped: %1").arg(summaryList(skips));
    if (existingSkipped > 0)
        summary += qf::tr("unit1.scopyexisting", "; %1 existing files left as they were")
                       .arg(existingSkipped);
    // Kept apart from the skipped items: these folders were copied as far as listed, but the
    // listing may have lacked entries.
    const QStringList unsure = namedReasons(doubts);
    if (!unsure.isEmpty())
        summary += qf::tr("unit1.scopydoubts",
                          "; not every entry of these folders may have been listed: %1")
                       .arg(summaryList(unsure));
    return summary;
}

} // namespace qf
