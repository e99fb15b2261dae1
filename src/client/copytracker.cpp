#include "copytracker.h"

#include "copyprobe.h"
#include "downloadparts.h"
#include "partfiles.h"
#include "rawtext.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace qf {

CopyTracker::CopyTracker(CopyJob job)
    : m_job(std::move(job)), m_meter(m_job.totalFiles, m_job.totalBytes)
{
    m_clock.start();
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

std::optional<CopyTracker::LineUnderWay>
CopyTracker::firstUnderWay(const QList<LineReport> &reports, qint64 clientPid) const
{
    const QList<CopyLine> &lines = m_job.lineInfo;
    for (int i = 0; i < reports.size() && i < lines.size(); ++i) {
        if (reports.at(i).outcome.state != LineState::NotRun)
            continue;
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
    if (!force && !m_meter.due(m_clock.elapsed()))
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
    const qint64 now = m_clock.elapsed();
    if (!force && !m_meter.due(now))
        return std::nullopt;
    int filesDone = 0;
    quint64 bytesDone = 0;
    const QList<CopyLine> &lines = m_job.lineInfo;
    for (int i = 0; i < reports.size() && i < lines.size(); ++i) {
        if (lines.at(i).folder || reports.at(i).outcome.state == LineState::NotRun)
            continue;
        // A failed file counts as dealt with: the bar still reaches its end.
        ++filesDone;
        bytesDone += lines.at(i).size;
    }
    for (const LineUnderWay &current : underWay) {
        if (current.line < 0 || current.line >= lines.size() || lines.at(current.line).folder ||
            reports.value(current.line).outcome.state != LineState::NotRun)
            continue;
        const CopyLine &line = lines.at(current.line);
        const quint64 partial = m_job.download ? currentFileSize(downloads.partFile(current.line))
                                               : clientReadPosition(current.clientPid, line.local);
        bytesDone += std::min(partial, line.size);
    }
    return m_meter.sample(now, filesDone, bytesDone, force);
}

QString CopyTracker::summary(const QList<LineReport> &reports, bool cancelled,
                             const QList<int> &underWay) const
{
    QList<CopyReport> all = m_folders;
    for (int i = 0; i < reports.size() && i < m_job.lineInfo.size(); ++i) {
        const CopyLine &line = m_job.lineInfo.at(i);
        all.append(
            {line.folder, line.name, reports.at(i).outcome, cancelled && underWay.contains(i)});
    }
    return copySummary(all, m_job.skipped, m_job.existingSkipped, cancelled, m_job.download,
                       m_job.doubts);
}

} // namespace qf
