#pragma once

#include "copyplan.h"
#include "copyprogress.h"
#include "runsummary.h"

#include <QElapsedTimer>
#include <QList>

#include <atomic>
#include <optional>

namespace qf {

class DownloadParts;

// Follows a copy of folders through its command run: makes a download's local folders
// before the client starts, measures how far the copy has got, and writes its summary.
class CopyTracker
{
public:
    explicit CopyTracker(CopyJob job);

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
    std::optional<CopyProgress> sample(const QList<LineReport> &reports,
                                       const DownloadParts &downloads,
                                       const QList<LineUnderWay> &underWay, bool force = false);
    // The same for one client carrying out the whole script: it is at the first line that
    // has not ended.
    std::optional<CopyProgress> sample(const QList<LineReport> &reports,
                                       const DownloadParts &downloads, qint64 clientPid,
                                       bool force = false);

    // `underWay`: the lines the clients were carrying out when the run was cancelled.
    QString summary(const QList<LineReport> &reports, bool cancelled,
                    const QList<int> &underWay) const;

private:
    std::optional<LineUnderWay> firstUnderWay(const QList<LineReport> &reports,
                                              qint64 clientPid) const;

    CopyJob m_job;
    QList<CopyReport> m_folders; // the local folders made for a download
    ProgressMeter m_meter;
    QElapsedTimer m_clock;
};

} // namespace qf
