#include "servedclients.h"

#include <algorithm>

namespace qf {

void ServedClients::waiting(int client, qint64 ms)
{
    Client &entry = m_clients[client];
    if (entry.waitingSince < 0)
        entry.waitingSince = ms;
}

void ServedClients::answered(int client, qint64 ms)
{
    Client &entry = m_clients[client];
    if (entry.answeredAt >= 0 || entry.waitingSince < 0)
        return;
    entry.answeredAt = ms;
    m_slowestAnswer = std::max(m_slowestAnswer, ms - entry.waitingSince);
}

void ServedClients::lineEnded(int, qint64 ms)
{
    m_lineEnds.push_back(ms);
}

int ServedClients::linesEndedSince(qint64 ms) const
{
    return int(m_lineEnds.cend() - std::upper_bound(m_lineEnds.cbegin(), m_lineEnds.cend(), ms));
}

void ServedClients::left(int client)
{
    m_clients[client].gone = true;
}

int ServedClients::served() const
{
    return int(std::count_if(m_clients.cbegin(), m_clients.cend(), [](const auto &entry) {
        return !entry.second.gone && entry.second.answeredAt >= 0;
    }));
}

QList<int> ServedClients::leftWaiting(qint64 now) const
{
    // A wait is long only against answers that came: the first one sets the scale.
    if (m_slowestAnswer == 0 || served() == 0)
        return {};
    // Those that began to wait a moment later than one left waiting go with it: they were
    // started together, and the copy says once how many clients it goes on with.
    const qint64 longWait = kWaitFactor * m_slowestAnswer;
    const qint64 nearlyLong = longWait - m_slowestAnswer;
    QList<int> waiting;
    bool anyLong = false;
    for (const auto &[id, client] : m_clients) {
        if (client.gone || client.answeredAt >= 0 || client.waitingSince < 0)
            continue;
        const qint64 waited = now - client.waitingSince;
        // The lines the others ended meanwhile show that the server answers them, and is
        // not merely slow for all.
        if (waited <= nearlyLong || linesEndedSince(client.waitingSince) < kLinesMeanwhile)
            continue;
        waiting << id;
        anyLong = anyLong || waited > longWait;
    }
    return anyLong ? waiting : QList<int>();
}

} // namespace qf
