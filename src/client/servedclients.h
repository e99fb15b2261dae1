#pragma once

#include <QList>

#include <chrono>
#include <map>
#include <vector>

namespace qf {

// Now, in milliseconds of std::chrono::steady_clock: the clock ServedClients is fed with.
inline qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Tells which of the clients that share a copy the server leaves waiting. A server that
// takes more connections than it serves at once does not always refuse the others: Apache
// with the prefork MPM and keep-alive gives each connection a worker of its own, held while
// the client waits at its prompt, and queues the rest, unanswered, until a worker is free.
// The lines such a client holds wait with it, and the clients that were answered wait for
// those lines at the end; with more clients the copy gets slower than with one.
//
// A client counts as left waiting when it has waited for its first answer far longer than
// the slowest first answer of the clients that were answered, and the others have ended a
// few lines since it began to wait: the server answers them, not it. Both measures are of this
// link, so that the rule holds on loopback and across the world alike. Times are in
// milliseconds of one steady clock. Not thread-safe: the copy's lanes share it under a lock
// of their own.
class ServedClients
{
public:
    // Client `client` began to wait for the server's first answer at `ms` (it started).
    void waiting(int client, qint64 ms);
    // Its first answer came at `ms` (the client showed its prompt).
    void answered(int client, qint64 ms);
    // A line of this client ended at `ms`, no earlier than the last one fed.
    void lineEnded(int client, qint64 ms);
    // The client ended, or is ended: it is neither served nor waiting any more.
    void left(int client);

    // The clients left waiting at `now`, which the copy is better off without; empty when
    // none is, or no client has been answered at all (then the server is slow for all).
    QList<int> leftWaiting(qint64 now) const;
    // Clients answered that have not left.
    int served() const;

    // How many times the slowest first answer a client may wait for its own, and how many
    // lines the others must have ended meanwhile.
    static constexpr int kWaitFactor = 3;
    static constexpr int kLinesMeanwhile = 4;

private:
    struct Client
    {
        qint64 waitingSince = -1;
        qint64 answeredAt = -1; // -1 while it waits
        bool gone = false;
    };
    int linesEndedSince(qint64 ms) const;

    std::map<int, Client> m_clients;
    std::vector<qint64> m_lineEnds; // of every client, in order
    qint64 m_slowestAnswer = 0;     // of the clients answered so far, left ones included
};

} // namespace qf
