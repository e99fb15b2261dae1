#include "transferprogress.h"

#include "copyprogress.h"

#include <cmath>

namespace qf {

namespace {

// A time left beyond this is no estimate worth showing.
constexpr double kLongestSecondsLeft = 24 * 60 * 60;

} // namespace

void TransferRate::add(qint64 nowMs, quint64 bytesDone)
{
    if (!m_points.isEmpty()) {
        const Point &last = m_points.last();
        if (nowMs < last.ms)
            return;
        bytesDone = std::max(bytesDone, last.bytes);
        if (nowMs == last.ms) {
            m_points.last().bytes = bytesDone;
            return;
        }
    }
    m_points.append({nowMs, bytesDone});
    // The oldest point kept is the last one at or before the window's start.
    while (m_points.size() > 2 && nowMs - m_points.at(1).ms >= kWindowMs)
        m_points.removeFirst();
}

std::optional<double> TransferRate::bytesPerSecond() const
{
    if (m_points.size() < 2)
        return std::nullopt;
    const Point &first = m_points.first();
    const Point &last = m_points.last();
    const qint64 span = last.ms - first.ms;
    if (span < kSettleMs)
        return std::nullopt;
    return double(last.bytes - first.bytes) * 1000.0 / double(span);
}

int secondsLeftAt(quint64 bytesLeft, double bytesPerSecond)
{
    if (bytesLeft == 0)
        return 0;
    if (!(bytesPerSecond > 0))
        return -1;
    const double seconds = std::ceil(double(bytesLeft) / bytesPerSecond);
    return seconds > kLongestSecondsLeft ? -1 : int(seconds);
}

void QueueProgress::update(const CopyProgress &progress)
{
    // Once every job has finished, the next one starts a new sum.
    const bool allFinished = std::all_of(m_jobs.cbegin(), m_jobs.cend(),
                                         [](const CopyProgress &job) { return job.finished; });
    if (allFinished)
        m_jobs.clear();
    for (CopyProgress &job : m_jobs) {
        if (job.job == progress.job) {
            job = progress;
            return;
        }
    }
    m_jobs << progress;
}

CopyProgress QueueProgress::total() const
{
    CopyProgress sum;
    bool timeKnown = true;
    sum.finished = !m_jobs.isEmpty();
    for (const CopyProgress &job : m_jobs) {
        sum.filesDone += job.filesDone;
        sum.filesTotal += job.filesTotal;
        sum.bytesDone += job.bytesDone;
        sum.bytesTotal += job.bytesTotal;
        sum.files += job.files;
        sum.finished = sum.finished && job.finished;
        if (job.finished)
            continue;
        sum.bytesPerSecond += job.bytesPerSecond;
        timeKnown = timeKnown && job.secondsLeft >= 0;
    }
    if (m_jobs.size() == 1) {
        sum.job = m_jobs.first().job;
        sum.secondsLeft = m_jobs.first().secondsLeft;
        return sum;
    }
    // The jobs share the clients: what is left goes at the speed of all of them together.
    sum.secondsLeft = timeKnown
                          ? secondsLeftAt(sum.bytesTotal - std::min(sum.bytesDone, sum.bytesTotal),
                                          sum.bytesPerSecond)
                          : -1;
    return sum;
}

} // namespace qf
