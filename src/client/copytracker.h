#pragma once

#include "copyplan.h"
#include "copyprogress.h"
#include "runsummary.h"

#include <QList>

#include <atomic>
#include <functional>
#include <optional>

namespace qf {

class DownloadParts;

// Follows a copy through its command run: makes a download's local folders before the
// client starts, measures how far the copy and each file under way have got, and writes the
// summary of a copy of folders.
class CopyTracker
{
public:
    // Milliseconds on a steady clock; tests give a clock of their own.
    using Clock = std::function<qint64()>;
    // The window gets new figures at most this often: a fast copy must not flood it.
    static constexpr qint64 kUpdateIntervalMs = 125;

    explicit CopyTracker(CopyJob job, Clock clock = {});

    const CopyJob &job() const { return m_job; }

    // Makes the local folders of a download, parents first; a folder that cannot be made
    // is a failure of its own, and the downloads into it fail when their lines are prepared.
    // Once `cancel` is set no further folder is made; those left count as not made.
    void makeLocalFolders(const std::atomic<bool> *cancel = nullptr);

    // A line a client is carrying out, with the client's process.
    struct LineUnderWay
    {
        int line;
        qint64 clientPid;
    };
    // The figures for the window when an update is due (or `force`d): files done from the
    // lines that ended, bytes done from their sizes and from the lines under way: the
    // growing part file of a download, the client's read position in an upload's file.
    // Each line under way is also a file under way of its own figures.
    std::optional<CopyProgress> sample(const QList<LineReport> &reports,
                                       const DownloadParts &downloads,
                                       const QList<LineUnderWay> &underWay, bool force = false);
    // The same for one client carrying out the whole script: it is at the first line that
    // has not ended.
    std::optional<CopyProgress> sample(const QList<LineReport> &reports,
                                       const DownloadParts &downloads, qint64 clientPid,
                                       bool force = false);

    // The job's last figures, once its run has ended: whatever is due, with `finished` set.
    CopyProgress finalSample(const QList<LineReport> &reports);

    // `underWay`: the lines the clients were carrying out when the run was cancelled.
    QString summary(const QList<LineReport> &reports, bool cancelled,
                    const QList<int> &underWay) const;

private:
    std::optional<LineUnderWay> firstUnderWay(const QList<LineReport> &reports,
                                              qint64 clientPid) const;

    CopyJob m_job;
    QList<CopyReport> m_folders; // the local folders made for a download
    bool due() const;
    // The files whose lines have ended, done or failed, and their bytes added to `bytes`.
    int filesEnded(const QList<LineReport> &reports, quint64 *bytes) const;

    Clock m_clock;
    qint64 m_lastUpdateMs = -1; // when the window last got figures; -1 before the first
    ProgressMeter m_meter;
};

} // namespace qf
