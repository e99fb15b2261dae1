/*
 * Turns the line reports of a copy's command run into progress figures and a closing summary.
 * Index i means the same line in the reports and in m_job.lineInfo, and the loops stop at the
 * shorter of the two. Both sample() forms are throttled through m_lastUpdateMs; they add the bytes
 * of ended lines to those of lines under way and pass the sums to m_meter. makeLocalFolders()
 * fills m_folders, so it has to come before summary(), which puts those folders ahead of the
 * lines.
 */
#include "copytracker.h"

#include "copyprobe.h"
#include "downloadparts.h"
#include "partfiles.h"
#include "rawtext.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qf {

namespace {

// Jobs of one program run are numbered, so that the window can tell their figures apart.
std::atomic<quint64> g_lastJob{0};

CopyTracker::Clock steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

} // namespace

// m_meter is built from m_job, not from the moved-from `job`; this relies on m_job being declared
// before m_meter. The number is raised before use, so the first job of the program gets 1.
CopyTracker::CopyTracker(CopyJob job, Clock clock)
    : m_job(std::move(job)), m_clock(clock ? std::move(clock) : steadyClock()),
      m_meter(m_job.totalFiles, m_job.totalBytes, ++g_lastJob)
{
}

bool CopyTracker::due() const
{
    // A negative time means no figures yet, so the first call is due at once. After figures at
    // 1000 ms, 1124 is too early and 1125 is due.
    return m_lastUpdateMs < 0 || m_clock() - m_lastUpdateMs >= kUpdateIntervalMs;
}

void CopyTracker::makeLocalFolders(const std::atomic<bool> *cancel)
{
    bool cancelled = false;
    for (const QString &folder : m_job.localFolders) {
        // Named by its place below the target folder, as the files are.
        const QString name =
            folder.startsWith(m_job.localBase) ? folder.mid(m_job.localBase.size()) : folder;
        // Checked before every folder: a cancelled copy of a large tree stops at once.
        cancelled = cancelled || (cancel && cancel->load(std::memory_order_relaxed));
        CopyReport report{true, name, LineOutcome::notRun(), false};
        if (!cancelled) {
            // Made where its parent really is: never through a link to a folder.
            QString error;
            report.outcome = makeFolderBelow(m_job.localBase, name, &error)
                                 ? LineOutcome::done()
                                 : LineOutcome::failed(error);
        }
        m_folders << report;
    }
}

// One client works through the script in order, so the first line that has not ended is its
// current one: with reports done, failed, not run, the result is index 2.
std::optional<CopyTracker::LineUnderWay>
CopyTracker::firstUnderWay(const QList<LineReport> &reports, qint64 clientPid) const
{
    const QList<CopyLine> &lines = m_job.lineInfo;
    for (int i = 0; i < reports.size() && i < lines.size(); ++i) {
        if (reports.at(i).outcome.state != LineState::NotRun)
            continue;
        // A folder has no bytes to measure, and the lines after it have not begun.
        if (lines.at(i).folder)
            return std::nullopt;
        return LineUnderWay{i, clientPid};
    }
    return std::nullopt;
}

std::optional<CopyProgress> CopyTracker::sample(const QList<LineReport> &reports,
                                                const DownloadParts &downloads, qint64 clientPid,
                                                bool force)
{
    // Looked for only when a figure is due: a long script is not walked for every batch.
    if (!force && !due())
        return std::nullopt;
    QList<LineUnderWay> underWay;
    if (const std::optional<LineUnderWay> first = firstUnderWay(reports, clientPid))
        underWay << *first;
    return sample(reports, downloads, underWay, true);
}

std::optional<CopyProgress> CopyTracker::sample(const QList<LineReport> &reports,
                                                const DownloadParts &downloads,
                                                const QList<LineUnderWay> &underWay, bool force)
{
    if (!force && !due())
        return std::nullopt;
    const qint64 now = m_clock();
    m_lastUpdateMs = now;
    quint64 bytesDone = 0;
    const int filesDone = filesEnded(reports, &bytesDone);
    const QList<CopyLine> &lines = m_job.lineInfo;
    QList<ProgressMeter::FileSample> files;
    for (const LineUnderWay &current : underWay) {
        // An ended line's full size is already in bytesDone from filesEnded(); taking it here too
        // would count it twice.
        if (current.line < 0 || current.line >= lines.size() || lines.at(current.line).folder ||
            reports.value(current.line).outcome.state != LineState::NotRun)
            continue;
        const CopyLine &line = lines.at(current.line);
        const quint64 partial = m_job.download ? currentFileSize(downloads.partFile(current.line))
                                               : clientReadPosition(current.clientPid, line.local);
        // Capped at the planned size: 1200 bytes read of a file of 1000 count as 1000, the same as
        // once its line has ended.
        bytesDone += std::min(partial, line.size);
        files.append({current.line, line.name, partial, line.size});
    }
    return m_meter.sample(now, filesDone, bytesDone, files);
}

// Adds to `*bytes` without clearing it, so callers start from zero. Sizes 100 done, 200 failed and
// 50 not run give 2 files and 300 bytes.
int CopyTracker::filesEnded(const QList<LineReport> &reports, quint64 *bytes) const
{
    int files = 0;
    const QList<CopyLine> &lines = m_job.lineInfo;
    for (int i = 0; i < reports.size() && i < lines.size(); ++i) {
        if (lines.at(i).folder || reports.at(i).outcome.state == LineState::NotRun)
            continue;
        // A failed file counts as dealt with: the bar still reaches its end.
        ++files;
        *bytes += lines.at(i).size;
    }
    return files;
}

CopyProgress CopyTracker::finalSample(const QList<LineReport> &reports)
{
    const qint64 now = m_clock();
    m_lastUpdateMs = now;
    quint64 bytesDone = 0;
    const int filesDone = filesEnded(reports, &bytesDone);
    CopyProgress last = m_meter.sample(now, filesDone, bytesDone);
    // Nothing is on its way any more: no pace to tell.
    last.bytesPerSecond = 0;
    // -1 when the run ended short, as with 300 of 1000 bytes after a cancel; 0 when all bytes are
    // accounted for, failed files included.
    last.secondsLeft = last.bytesDone < last.bytesTotal ? -1 : 0;
    last.finished = true;
    return last;
}

QString CopyTracker::summary(const QList<LineReport> &reports, bool cancelled,
                             const QList<int> &underWay) const
{
    QList<CopyReport> all = m_folders;
    for (int i = 0; i < reports.size() && i < m_job.lineInfo.size(); ++i) {
        const CopyLine &line = m_job.lineInfo.at(i);
        // The last field is set just for a line a client was on when the run was cancelled; after
        // a normal end `underWay` has no effect.
        all.append(
            {line.folder, line.name, reports.at(i).outcome, cancelled && underWay.contains(i)});
    }
    return copySummary(all, m_job.skipped, m_job.existingSkipped, cancelled, m_job.download,
                       m_job.doubts);
}

} // namespace qf
