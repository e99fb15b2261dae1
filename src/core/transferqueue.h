#pragma once

#include "copyplan.h"
#include "lineoutcome.h"

#include <QHash>
#include <QList>

#include <optional>
#include <set>

namespace qf {

// The order in which the lines of a copy go to several clients at once. A line is handed
// out only when the line it needs has ended: a file's upload waits until the line that
// makes its folder on the share has ended. Of the lines that may go, the first in the
// script goes first, so that the copy keeps its order as far as it can. Not thread-safe:
// the clients' threads share it under a lock of their own.
class TransferQueue
{
public:
    // `prerequisites[i]`: the line that must have ended before line i may start, or -1.
    explicit TransferQueue(const QList<int> &prerequisites);

    // The next line that may start, taken from the queue; nothing when none may start now
    // (every line left waits for a line under way) or none is left.
    std::optional<int> take();
    // Line `line`, taken before, has ended (done or failed): the lines that wait for it
    // may start.
    void ended(int line);
    // Line `line`, taken before, did not run and goes back to the head of the queue.
    void putBack(int line);

    bool finished() const { return m_ended == m_waitingFor.size(); }
    int underWay() const { return m_taken; }

private:
    QList<int> m_waitingFor;
    QHash<int, QList<int>> m_dependents; // by the line they wait for
    std::set<int> m_ready;
    int m_taken = 0; // taken and not ended or put back
    int m_ended = 0;
};

// For the lines of a copy: the line that makes the folder each line's item lies in, or -1
// when that folder is made by no line of the copy (it was there already, or it is the
// copy's base).
QList<int> folderPrerequisites(const QList<CopyLine> &lines);

// The server turned a client away rather than failing the line itself: it answered that it
// is busy ("503 Service Unavailable", "429 Too Many Requests") or refused the connection.
// Another client may still carry the line out.
bool serverTurnedAway(const LineOutcome &outcome);

// Of the lines a client printed, the one that tells why the server turned it away: the
// server's own answer ("503 Service Unavailable") before the client's later note that it
// is not connected. Nothing when no line tells of it.
std::optional<QString> turnedAwayLine(const QStringList &lines);

} // namespace qf
