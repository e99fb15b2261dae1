#pragma once

#include "clientsession.h"
#include "lineoutcome.h"
#include "servedclients.h"
#include "transferqueue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qf {

// The lines of a copy carried out by several clients at once, each client on a lane of its
// own. A lane takes the next line that may start the moment its client is back at its
// prompt, so that one large file holds back no other; each line is still written only at
// its client's prompt. When the server turns a client away (busy, or its connection
// refused) and other clients are left, the line goes back to the queue for them and that
// client ends: the copy goes on with fewer. A client that ends unasked (killed) fails the
// line it had begun; the lines it had not begun go to the others, and what no client is
// left to carry out is reported as not started. When a client asks a question no line may
// answer (a user name after a refused login), the copy stops as one client's would: no lane
// takes another line. A client takes no line before the server has answered it; one the
// server leaves waiting while it answers the others (ServedClients) ends, and the copy goes
// on with the clients the server serves. Every client is one of the run's own: the run's
// control ends them all.
class ClientLanes
{
public:
    // What happened on one lane, in the order it happened there: output of its client, with
    // the end of the line it belonged to (`line` >= 0), or a note of the program's.
    struct Piece
    {
        int lane = 0;
        QByteArray output;
        int line = -1;
        LineOutcome outcome; // of `line`; not run when the client ended before it did
        QString note;
    };
    struct Events
    {
        QList<Piece> pieces;
        bool finished = false; // every lane has ended and everything has been handed out
    };
    struct UnderWay
    {
        int line;
        qint64 clientPid;
    };

    // `prerequisites` as TransferQueue takes them; `clients` at most as many as there are
    // lines.
    ClientLanes(QString server, QStringList lines, const QList<int> &prerequisites, int clients,
                std::shared_ptr<RunControl> control);
    ~ClientLanes(); // ends the clients still running and waits for the lanes
    ClientLanes(const ClientLanes &) = delete;
    ClientLanes &operator=(const ClientLanes &) = delete;

    // As ClientSession::setLinePreparer, with the line's index in the whole script; called
    // on the lanes' own threads, one line at a time on each. Set before start().
    void setLinePreparer(ClientSession::LinePreparer preparer) { m_preparer = std::move(preparer); }
    // Undoes what preparing line `line` made (a download's part file) when the line goes
    // back to the queue for another client, before any other can take it. Called on the
    // lanes' threads. Set before start().
    using LineHandBack = std::function<void(int line, const LineOutcome &outcome)>;
    void setLineHandBack(LineHandBack handBack) { m_handBack = std::move(handBack); }
    // As ClientSession::setLineEndWatcher, with the line's index in the whole script: told
    // before any line that waits for it may be taken. Set before start().
    void setLineEndWatcher(ClientSession::LineEndWatcher watcher)
    {
        m_lineEndWatcher = std::move(watcher);
    }

    int clients() const { return m_clients; }
    void start();
    // Waits up to `ms` for something to happen and hands it out together with what happens
    // within `holdMs` after it: on a fast link lines end in quick succession, and each
    // handing out costs the window a step. What a line's preparation threw is thrown here
    // once every lane has ended.
    Events wait(int ms, int holdMs);
    // The lines under way now, each with the process of the client that carries it out.
    QList<UnderWay> underWay() const;

private:
    struct Lane
    {
        int line = -1; // the line under way
        qint64 pid = 0;
        bool retired = false;             // turned away by the server
        bool unserved = false;            // of them, left waiting for the server's first answer
        ClientSession *session = nullptr; // while the lane's client runs
    };
    void runLane(int lane);
    // Feeds the lane's client line after line; `fed` tells the session's lines apart.
    void driveLane(int lane, ClientSession &session, QList<int> &fed);
    std::optional<int> takeLine(int lane, const ClientSession &session);
    // Hands `line`, which failed with `outcome`, back when other clients are left to carry
    // it out, ending this lane.
    bool retire(int lane, int line, const LineOutcome &outcome);
    // Puts `line`, taken by `lane` and never begun, back at the head of the queue.
    void handBack(int lane, int line);
    // Once the last lane has ended: the lines no client carried out, unless the run was
    // cancelled, stopped or failed. Called with m_mutex held.
    void postLinesLeft(int lane);
    void lineEnded(int lane, int line, const QByteArray &output, const LineOutcome &outcome);
    void post(Piece piece);
    bool cancelled() const;
    // Ends the clients the server leaves waiting while it serves the others; their lines go
    // back to the queue. Called with m_mutex held.
    void retireUnserved();
    // Whether the server has answered lane `lane`'s client, noted in m_served. Called with
    // m_mutex held.
    bool noteAnswer(int lane, const ClientSession &session);

    const QString m_server;
    const QStringList m_lines;
    const int m_clients;
    const std::shared_ptr<RunControl> m_control;
    ClientSession::LinePreparer m_preparer;
    LineHandBack m_handBack;
    ClientSession::LineEndWatcher m_lineEndWatcher;
    std::vector<std::thread> m_threads;

    mutable std::mutex m_mutex; // guards the members below
    std::condition_variable m_changed;
    TransferQueue m_queue;
    std::vector<Lane> m_lanes;
    std::vector<bool> m_lineEnded; // by line: it has ended (done or failed)
    int m_lanesLeft = 0;           // lanes that have not ended
    int m_lanesActive = 0;         // of them, those that have not been turned away or ended
    bool m_stopped = false;        // a client asked a question: no lane takes another line
    QList<Piece> m_pieces;
    QStringList m_notesPosted; // a note that every client would give is given once
    std::exception_ptr m_failure;
    ServedClients m_served;
};

} // namespace qf
