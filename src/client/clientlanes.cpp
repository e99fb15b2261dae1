#include "clientlanes.h"

#include "translation.h"

#include <chrono>

namespace qf {

namespace {
// How often a lane that waits for a line looks whether the run was cancelled, and one
// whose client waits for the server's first answer whether it came.
constexpr auto kCancelCheck = std::chrono::milliseconds(50);
constexpr auto kAnswerCheck = std::chrono::milliseconds(5);

QString turnedAwayNote(const QString &reason, int clientsLeft)
{
    if (clientsLeft == 1)
        return qf::tr("unit1.sturnedawayone", "Quillfold: the server turned a client away (%1); "
                                              "the copy goes on with one client.")
            .arg(reason);
    return qf::tr("unit1.sturnedaway",
                  "Quillfold: the server turned a client away (%1); the copy goes on with %2 "
                  "clients.")
        .arg(reason)
        .arg(clientsLeft);
}

QString unservedNote(int clientsLeft)
{
    if (clientsLeft == 1)
        return qf::tr("unit1.sunservedone",
                      "Quillfold: the server serves only one connection at once and leaves "
                      "more clients waiting; the copy goes on with one client.");
    return qf::tr("unit1.sunserved",
                  "Quillfold: the server serves only %1 connections at once and leaves more "
                  "clients waiting; the copy goes on with %1 clients.")
        .arg(clientsLeft);
}

QString clientEndedNote(int clientsLeft)
{
    if (clientsLeft == 0)
        return qf::tr("unit1.sclientdiednone",
                      "Quillfold: a client ended before its work was done (killed, or it "
                      "failed); no client is left to go on with the copy.");
    if (clientsLeft == 1)
        return qf::tr("unit1.sclientdiedone",
                      "Quillfold: a client ended before its work was done (killed, or it "
                      "failed); the copy goes on with one client.");
    return qf::tr("unit1.sclientdied",
                  "Quillfold: a client ended before its work was done (killed, or it failed); "
                  "the copy goes on with %1 clients.")
        .arg(clientsLeft);
}
} // namespace

ClientLanes::ClientLanes(QString server, QStringList lines, const QList<int> &prerequisites,
                         int clients, std::shared_ptr<RunControl> control)
    : m_server(std::move(server)), m_lines(std::move(lines)),
      m_clients(qBound(1, clients, qMax(1, int(m_lines.size())))),
      m_control(control ? std::move(control) : std::make_shared<RunControl>()),
      m_queue(prerequisites), m_lanes(size_t(m_clients)), m_lineEnded(size_t(m_lines.size()))
{
}

ClientLanes::~ClientLanes()
{
    bool running = false;
    {
        std::lock_guard lock(m_mutex);
        running = m_lanesLeft > 0;
    }
    // Only a run that failed leaves before its lanes have ended; their clients end now.
    if (running)
        m_control->cancel.store(true);
    m_changed.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

bool ClientLanes::cancelled() const
{
    return m_control->cancel.load();
}

void ClientLanes::start()
{
    {
        std::lock_guard lock(m_mutex);
        m_lanesLeft = m_clients;
        m_lanesActive = m_clients;
    }
    m_threads.reserve(size_t(m_clients));
    for (int lane = 0; lane < m_clients; ++lane)
        m_threads.emplace_back([this, lane] { runLane(lane); });
}

void ClientLanes::post(Piece piece)
{
    if (!piece.note.isEmpty()) {
        if (m_notesPosted.contains(piece.note))
            piece.note.clear();
        else
            m_notesPosted << piece.note;
    }
    if (piece.output.isEmpty() && piece.line < 0 && piece.note.isEmpty())
        return;
    m_pieces << std::move(piece);
}

void ClientLanes::runLane(int lane)
{
    ClientSession session(m_server, true, m_control);
    // The session counts its lines from 0; the lane keeps which line of the script each is.
    QList<int> fed;
    if (m_preparer) {
        // Called on the session's thread while this lane's thread adds to `fed`.
        session.setLinePreparer([this, &fed](int local, const QString &text, QString *failure) {
            int line = -1;
            {
                std::lock_guard lock(m_mutex);
                line = fed.at(local);
            }
            return m_preparer(line, text, failure);
        });
    }
    try {
        if (session.start()) {
            {
                std::lock_guard lock(m_mutex);
                m_lanes[size_t(lane)].pid = session.processId();
                m_lanes[size_t(lane)].session = &session;
                m_served.waiting(lane, steadyMs());
            }
            driveLane(lane, session, fed);
        } else {
            std::lock_guard lock(m_mutex);
            post({lane, {}, -1, {}, session.startFailureNote()});
        }
    } catch (...) {
        std::lock_guard lock(m_mutex);
        if (!m_failure)
            m_failure = std::current_exception();
        m_control->cancel.store(true); // the other lanes end too: the run has failed
    }
    {
        std::lock_guard lock(m_mutex);
        --m_lanesLeft;
        if (!m_lanes[size_t(lane)].retired)
            --m_lanesActive;
        m_lanes[size_t(lane)] = {};
        m_served.left(lane);
        if (m_lanesLeft == 0)
            postLinesLeft(lane);
    }
    m_changed.notify_all();
}

void ClientLanes::driveLane(int lane, ClientSession &session, QList<int> &fed)
{
    int unfinished = -1; // the line under way when the client ended
    QByteArray unfinishedOutput;
    while (const std::optional<int> line = takeLine(lane, session)) {
        {
            std::lock_guard lock(m_mutex);
            fed << *line;
        }
        const ClientSession::LinesRun run = session.runLines({m_lines.at(*line)});
        if (!run.allEnded) {
            unfinished = *line;
            unfinishedOutput = run.output;
            break;
        }
        const LineOutcome outcome = session.outcomeOf(int(fed.size()) - 1);
        if (serverTurnedAway(outcome) && retire(lane, *line, outcome)) {
            std::lock_guard lock(m_mutex);
            post({lane, run.output, -1, {}, {}});
            // A client turned away as it opened the share says only that it is not
            // connected; what the server said came before.
            const QString reason =
                turnedAwayLine(QString::fromUtf8(run.output).split(u'\n')).value_or(outcome.reason);
            post({lane, {}, -1, {}, turnedAwayNote(reason, m_lanesActive)});
            m_changed.notify_all();
            break;
        }
        lineEnded(lane, *line, run.output, outcome);
        // A question ends the client, perhaps after the line it came in ended; so does a
        // kill that came as the line ended.
        if (!session.questionNotice().isEmpty() || session.outputEnded())
            break;
    }
    session.endInput();
    QByteArray tail = session.readAll();
    session.finish();
    if (!session.questionNotice().isEmpty()) {
        // The run stops as one client's would: a login the server refused, or a question
        // no line may answer, is not the file's alone. The other clients end their lines.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    const bool died = session.endedUnasked() && !cancelled();
    if (unfinished >= 0) {
        // Cancelled, the client asked a question no line may answer, or it died: the
        // session knows which, once it has ended. A line that never reached a client that
        // died goes to the others; one it had begun has failed.
        const LineOutcome outcome = session.outcomes().value(int(fed.size()) - 1);
        if (died && outcome.state == LineState::NotRun) {
            handBack(lane, unfinished);
        } else {
            lineEnded(lane, unfinished, unfinishedOutput + tail, outcome);
            tail.clear();
        }
    }
    std::lock_guard lock(m_mutex);
    post({lane, tail, -1, {}, session.questionNotice()});
    if (died) {
        Lane &ended = m_lanes[size_t(lane)];
        if (!ended.retired) {
            ended.retired = true;
            --m_lanesActive;
        }
        post({lane, {}, -1, {}, clientEndedNote(m_lanesActive)});
    }
}

std::optional<int> ClientLanes::takeLine(int lane, const ClientSession &session)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (cancelled() || m_stopped || m_queue.finished() || m_lanes[size_t(lane)].unserved)
            return std::nullopt;
        // A client the server has not answered yet holds no line: a server that queues
        // connections may leave it waiting for long, and the others would wait for its line.
        // One that ended or asked a question at its start takes one, as it always did.
        const bool answered = noteAnswer(lane, session) || session.outputEnded();
        if (!answered) {
            m_changed.wait_for(lock, kAnswerCheck);
            continue;
        }
        if (const std::optional<int> line = m_queue.take()) {
            m_lanes[size_t(lane)].line = *line;
            return line;
        }
        // Every line left waits for one under way on another lane.
        m_changed.wait_for(lock, kCancelCheck);
    }
}

bool ClientLanes::noteAnswer(int lane, const ClientSession &session)
{
    const qint64 at = session.firstAnswerMs();
    if (at >= 0)
        m_served.answered(lane, at);
    return at >= 0;
}

void ClientLanes::retireUnserved()
{
    if (cancelled() || m_stopped)
        return;
    for (size_t lane = 0; lane < m_lanes.size(); ++lane) {
        if (m_lanes[lane].session)
            noteAnswer(int(lane), *m_lanes[lane].session);
    }
    const QList<int> waiting = m_served.leftWaiting(steadyMs());
    bool retired = false;
    for (const int lane : waiting) {
        m_served.left(lane);
        Lane &entry = m_lanes[size_t(lane)];
        if (entry.retired || entry.session == nullptr)
            continue;
        entry.retired = true;
        entry.unserved = true;
        --m_lanesActive;
        entry.session->stop();
        retired = true;
    }
    if (retired)
        post({waiting.first(), {}, -1, {}, unservedNote(m_lanesActive)});
}

bool ClientLanes::retire(int lane, int line, const LineOutcome &outcome)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_lanesActive <= 1)
            return false; // the last client's failure stands: nobody else would try again
        m_lanes[size_t(lane)].retired = true;
        m_lanes[size_t(lane)].line = -1;
        --m_lanesActive;
    }
    // The line is in no client's hands and not in the queue: what its preparation made
    // goes before another client prepares it anew.
    if (m_handBack)
        m_handBack(line, outcome);
    handBack(lane, line);
    return true;
}

void ClientLanes::handBack(int lane, int line)
{
    {
        std::lock_guard lock(m_mutex);
        m_lanes[size_t(lane)].line = -1;
        m_queue.putBack(line);
    }
    m_changed.notify_all();
}

void ClientLanes::postLinesLeft(int lane)
{
    // Every client has ended unasked (killed, or turned away with no other left to try
    // again): what none of them started is named, not lost.
    if (cancelled() || m_stopped || m_failure)
        return;
    const QString reason =
        qf::tr("unit1.snoclientleft", "not started: no client was left to carry it out");
    for (int line = 0; line < int(m_lineEnded.size()); ++line) {
        if (!m_lineEnded[size_t(line)])
            post({lane, {}, line, LineOutcome::failed(reason), {}});
    }
}

void ClientLanes::lineEnded(int lane, int line, const QByteArray &output,
                            const LineOutcome &outcome)
{
    if (m_lineEndWatcher)
        m_lineEndWatcher(line, outcome);
    {
        std::lock_guard lock(m_mutex);
        m_queue.ended(line);
        m_lineEnded[size_t(line)] = true;
        m_served.lineEnded(lane, steadyMs());
        m_lanes[size_t(lane)].line = -1;
        post({lane, output, line, outcome, {}});
    }
    m_changed.notify_all();
}

ClientLanes::Events ClientLanes::wait(int ms, int holdMs)
{
    std::unique_lock lock(m_mutex);
    retireUnserved();
    m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                       [this] { return !m_pieces.isEmpty() || m_lanesLeft == 0; });
    if (!m_pieces.isEmpty() && m_lanesLeft > 0)
        m_changed.wait_for(lock, std::chrono::milliseconds(holdMs),
                           [this] { return m_lanesLeft == 0; });
    Events events;
    events.pieces = std::exchange(m_pieces, {});
    events.finished = m_lanesLeft == 0 && events.pieces.isEmpty();
    if (events.finished && m_failure)
        std::rethrow_exception(m_failure);
    return events;
}

QList<ClientLanes::UnderWay> ClientLanes::underWay() const
{
    std::lock_guard lock(m_mutex);
    QList<UnderWay> lines;
    for (const Lane &lane : m_lanes) {
        if (lane.line >= 0)
            lines.append({lane.line, lane.pid});
    }
    return lines;
}

} // namespace qf
