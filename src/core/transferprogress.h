#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace qf {

// The pace of one transfer (a file, or a whole job) from samples of its bytes done on a
// steady clock: the speed over the latest few seconds, not since the start, so that a
// stall or a change of pace shows within seconds and one burst is soon forgotten.
class TransferRate
{
public:
    // The speed is taken over this much of the latest samples.
    static constexpr qint64 kWindowMs = 3000;
    // Below this much of samples the speed is not known yet: the first moments of a
    // transfer (the server's first answer, a buffer filled at once) say little.
    static constexpr qint64 kSettleMs = 1000;

    // `bytesDone` so far at `nowMs`. A count that goes back (a reader that reads ahead and
    // steps back) is taken as no progress; a clock that goes back is ignored.
    void add(qint64 nowMs, quint64 bytesDone);
    // Bytes a second; nothing while not known.
    std::optional<double> bytesPerSecond() const;
    quint64 bytesDone() const { return m_points.isEmpty() ? 0 : m_points.last().bytes; }

private:
    struct Point
    {
        qint64 ms;
        quint64 bytes;
    };
    QList<Point> m_points; // oldest first; the first lies at or before the window's start
};

// Whole seconds left for `bytesLeft` at `bytesPerSecond`; -1 when that is not known: no
// speed (not known yet, or stalled) or more than a day, which no speed of the moment can
// promise.
int secondsLeftAt(quint64 bytesLeft, double bytesPerSecond);

} // namespace qf
