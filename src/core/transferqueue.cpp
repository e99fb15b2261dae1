#include "transferqueue.h"

namespace qf {

TransferQueue::TransferQueue(const QList<int> &prerequisites) : m_waitingFor(prerequisites)
{
    for (int line = 0; line < m_waitingFor.size(); ++line) {
        const int needed = m_waitingFor.at(line);
        // A line can only wait for one before it: anything else would never start.
        if (needed >= 0 && needed < line)
            m_dependents[needed] << line;
        else
            m_ready.insert(line);
    }
}

std::optional<int> TransferQueue::take()
{
    if (m_ready.empty())
        return std::nullopt;
    const int line = *m_ready.begin();
    m_ready.erase(m_ready.begin());
    ++m_taken;
    return line;
}

void TransferQueue::ended(int line)
{
    --m_taken;
    ++m_ended;
    for (const int dependent : m_dependents.take(line))
        m_ready.insert(dependent);
}

void TransferQueue::putBack(int line)
{
    --m_taken;
    m_ready.insert(line);
}

QList<int> folderPrerequisites(const QList<CopyLine> &lines)
{
    QHash<QString, int> folderLines;
    QList<int> prerequisites;
    prerequisites.reserve(lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QString &name = lines.at(i).name;
        const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
        prerequisites << (slash < 0 ? -1 : folderLines.value(name.left(slash), -1));
        if (lines.at(i).folder)
            folderLines.insert(name, i);
    }
    return prerequisites;
}

namespace {

bool notConnectedNote(const QString &reason)
{
    return reason.endsWith(QLatin1String("can only be used when connected to the server."));
}

} // namespace

bool serverTurnedAway(const LineOutcome &outcome)
{
    if (outcome.state != LineState::Failed)
        return false;
    const QString &reason = outcome.reason;
    if (reason.startsWith(QLatin1String("503 ")) || reason.startsWith(QLatin1String("429 ")) ||
        reason == QLatin1String("could not connect to server."))
        return true;
    // A server over its limit may take the connection and reset it before it answers; the
    // client then says how far its request had got.
    if (reason.endsWith(QLatin1String(": Connection reset by peer")) &&
        (reason.startsWith(QLatin1String("Could not send request")) ||
         reason.startsWith(QLatin1String("Could not read status line"))))
        return true;
    // A client whose connection was refused at its start is not connected: every line it
    // gets fails with the client's note that the command needs a connection.
    return notConnectedNote(reason);
}

std::optional<QString> turnedAwayLine(const QStringList &lines)
{
    std::optional<QString> note;
    for (const QString &line : lines) {
        const QString trimmed = line.trimmed();
        if (!serverTurnedAway(LineOutcome::failed(trimmed)))
            continue;
        if (!notConnectedNote(trimmed))
            return trimmed;
        if (!note)
            note = trimmed;
    }
    return note;
}

} // namespace qf
