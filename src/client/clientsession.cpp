#include "clientsession.h"

#include "argquote.h"
#include "clientenvironment.h"
#include "inputwait.h"
#include "rawtext.h"
#include "translation.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace qf {

namespace {

constexpr int kPollMs = 20;
// How long a client may take to end after it was asked to, before it is killed.
constexpr qint64 kEndGraceMs = 2000;
constexpr qsizetype kTailLimit = 16384;
// What is kept of one line's output to tell how it ended: its end is what counts.
constexpr qsizetype kSegmentLimit = 16384;
// The client writes its output in pieces of 8 KiB. With the pipe's default 64 KiB it
// waits on us every few pieces, and each wait costs both sides a switch; with a larger
// pipe it writes on while this thread is not scheduled.
constexpr int kOutputPipeBytes = 1 << 20;
// Output held back from the reader goes to it at the latest after this long or at this
// size.
constexpr qint64 kHoldMs = 50;
constexpr qsizetype kHoldBytes = 256 * 1024;
// Text that looks like a prompt while the client is not yet waiting for input is looked
// at again: first at once (the client is on its way into the wait), then after short
// sleeps, then every few milliseconds (it printed such text and went on working).
constexpr int kYieldChecks = 8;
constexpr int kShortChecks = 8;
constexpr unsigned long kShortCheckMicros = 100;
constexpr int kSlowCheckMs = 2;

// The client process as the session's thread sees it: what it printed last, which script
// line it runs and which comes next, and whether it has been told to end.
class Feeder
{
public:
    enum class Step
    {
        None,        // nothing to do at this output
        Fed,         // the client waited at its prompt and got its next line (or its end)
        Asked,       // the client asked a question; it is being ended
        Unconfirmed, // the output ends like a prompt, but the client does not wait yet
    };

    Feeder(QProcess &process, const QStringList &lines)
        : m_process(process), m_lines(lines), m_outcomes(lines.size())
    {
    }

    // Keeps the text since the output's last line feed, where a prompt or a question
    // stands, and what the running line printed after the client's echo of it.
    void absorb(const QByteArray &data)
    {
        if (data.isEmpty())
            return;
        m_outputSize += data.size();
        const qsizetype lastFeed = data.lastIndexOf('\n');
        if (lastFeed >= 0)
            m_tail = data.mid(lastFeed + 1);
        else
            m_tail += data;
        if (m_tail.size() > kTailLimit)
            m_tail = m_tail.right(kTailLimit);
        if (m_current >= 0)
            keepLineOutput(data);
    }

    // Acts on a prompt or a question at the end of the output once the client waits for
    // input: ends the running line and writes the next, or stops at the question.
    Step react()
    {
        if (m_inputClosed || m_ending || m_outputSize == m_fedAtSize)
            return Step::None;
        const bool prompt = ClientSession::isPrompt(m_tail);
        const QString question = prompt ? QString() : ClientSession::questionIn(m_tail);
        if (!prompt && question.isEmpty())
            return Step::None;
        switch (inputWaitOf(m_process.processId())) {
        case InputWait::Busy:
            return Step::Unconfirmed;
        case InputWait::Waiting:
            // It waits, so it has written all it had: whatever is still in the pipe comes
            // before the prompt counts.
            if (m_process.bytesAvailable() > 0 || m_process.waitForReadyRead(0))
                return Step::Unconfirmed;
            break;
        case InputWait::Unknown:
            break; // without the system's word, the text alone decides
        }
        if (prompt) {
            endLine(lineOutcome());
            feedNextLine();
            return Step::Fed;
        }
        m_process.closeWriteChannel();
        m_inputClosed = true;
        endClient();
        m_notice = qf::tr("unit1.srunstopped", "Quillfold: %1; the run was stopped.").arg(question);
        return Step::Asked;
    }

    // At the end of the output: the line under way ends without its prompt.
    void endOutput()
    {
        if (m_current < 0)
            return;
        if (m_ending) {
            endLine(LineOutcome::notRun()); // stopped or cancelled while it ran
            return;
        }
        LineOutcome outcome = lineOutcome();
        if (m_lineOutput.isEmpty())
            outcome = LineOutcome::failed(
                qf::tr("unit1.sclientended", "the client ended before the line was done"));
        endLine(outcome);
    }

    void endClient()
    {
        if (m_ending || m_process.state() == QProcess::NotRunning)
            return;
        m_ending = true;
        m_endingSince.start();
        m_process.terminate();
    }

    // Kills a client that outlived the grace it was given to end.
    void enforceEnd()
    {
        if (m_ending && m_endingSince.elapsed() > kEndGraceMs &&
            m_process.state() != QProcess::NotRunning)
            m_process.kill();
    }

    QString notice() const { return m_notice; }
    QList<ClientSession::LineEnd> takeEnded() { return std::exchange(m_ended, {}); }
    const QList<LineOutcome> &outcomes() const { return m_outcomes; }

private:
    void feedNextLine()
    {
        if (m_nextLine < m_lines.size()) {
            m_current = int(m_nextLine);
            m_echoPending = true;
            m_lineOutput.clear();
            m_process.write(encodeRaw(m_lines.at(m_nextLine++)) + '\n');
            m_process.waitForBytesWritten(0); // hand it over now, not at the next wait
        } else {
            m_process.closeWriteChannel();
            m_inputClosed = true;
        }
        m_fedAtSize = m_outputSize;
    }

    // The client first echoes the line it took, on a line of its own; what follows is
    // the line's output.
    void keepLineOutput(QByteArrayView data)
    {
        if (m_echoPending) {
            const qsizetype feed = data.indexOf('\n');
            if (feed < 0)
                return;
            m_echoPending = false;
            data = data.sliced(feed + 1);
        }
        m_lineOutput += data;
        if (m_lineOutput.size() > 2 * kSegmentLimit)
            m_lineOutput = m_lineOutput.right(kSegmentLimit);
    }

    // The outcome the running line's output tells, the prompt at its end left out.
    LineOutcome lineOutcome() const
    {
        QByteArrayView output = m_lineOutput;
        if (output.endsWith(m_tail))
            output.chop(m_tail.size());
        return classifyLineOutput(decodeRaw(output));
    }

    void endLine(const LineOutcome &outcome)
    {
        if (m_current < 0)
            return;
        m_outcomes[m_current] = outcome;
        m_ended.append({m_current, outcome});
        m_current = -1;
    }

    QProcess &m_process;
    const QStringList &m_lines;
    qsizetype m_nextLine = 0;
    int m_current = -1; // the line the client runs now
    bool m_echoPending = false;
    QByteArray m_lineOutput;
    QList<LineOutcome> m_outcomes;
    QList<ClientSession::LineEnd> m_ended;
    QByteArray m_tail;
    qint64 m_outputSize = 0;
    qint64 m_fedAtSize = -1;
    bool m_inputClosed = false;
    bool m_ending = false;
    QString m_notice;
    QElapsedTimer m_endingSince;
};

// Output on its way to the reader. It is handed over some milliseconds after it came,
// or when much of it came: a line the client writes in pieces reaches the log whole, and
// a client that answers many short script lines does not wake the reader and the window
// for every piece.
class HeldOutput
{
public:
    void add(const QByteArray &data)
    {
        if (data.isEmpty())
            return;
        if (m_data.isEmpty())
            m_since.start();
        m_data += data;
    }

    bool due() const
    {
        return !m_data.isEmpty() && (m_data.size() >= kHoldBytes || m_since.elapsed() >= kHoldMs);
    }

    QByteArray take() { return std::exchange(m_data, QByteArray()); }

    // How long a wait for more output may last, so that what is held is not kept late.
    int waitMs() const
    {
        if (m_data.isEmpty())
            return kPollMs;
        return int(qBound<qint64>(0, kHoldMs - m_since.elapsed(), qint64(kPollMs)));
    }

private:
    QByteArray m_data;
    QElapsedTimer m_since;
};

// Waits a moment before a prompt that the client does not wait at yet is looked at
// again; returns at once when more output comes.
void waitBeforeRecheck(QProcess &process, int checksSoFar, int heldWaitMs)
{
    if (process.bytesAvailable() > 0)
        return;
    if (checksSoFar < kYieldChecks) {
        QThread::yieldCurrentThread();
        process.waitForReadyRead(0);
    } else if (checksSoFar < kYieldChecks + kShortChecks) {
        QThread::usleep(kShortCheckMicros);
        process.waitForReadyRead(0);
    } else {
        process.waitForReadyRead(qBound(0, heldWaitMs, kSlowCheckMs));
    }
}

} // namespace

ClientSession::ClientSession(const QString &server, const QString &script, bool mergeErrors,
                             std::shared_ptr<RunControl> control)
    : ClientSession(server, splitScriptLines(script), mergeErrors, std::move(control))
{
}

ClientSession::ClientSession(const QString &server, const QStringList &lines, bool mergeErrors,
                             std::shared_ptr<RunControl> control)
    : m_server(server), m_lines(lines), m_mergeErrors(mergeErrors), m_control(std::move(control)),
      m_outcomes(lines.size())
{
}

ClientSession::~ClientSession()
{
    if (m_thread) {
        m_abandoned.store(true);
        m_thread->wait();
        delete m_thread;
    }
}

bool ClientSession::isPrompt(const QByteArray &tail)
{
    return tail.startsWith("dav:") && (tail.endsWith("> ") || tail.endsWith("? "));
}

QString ClientSession::questionIn(const QByteArray &tail)
{
    if (tail.endsWith("Username: "))
        return qf::tr("unit1.saskeduser",
                      "the server refused the login and the client asked for a user name; "
                      "check the login and password in the connection settings");
    if (tail.endsWith("Password: "))
        return qf::tr("unit1.saskedpassword", "the client asked for a password");
    if (tail.startsWith("Enter local filename for `") && tail.endsWith("': "))
        return qf::tr("unit1.saskedfile", "the client asked for a local file name");
    if (tail.endsWith("(y/n) "))
        return qf::tr("unit1.saskedyesno", "the client asked a yes/no question");
    return {};
}

bool ClientSession::start()
{
    m_thread = QThread::create([this] { driveClient(); });
    m_thread->start();
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_started || m_outputEnded; });
    return m_started;
}

QString ClientSession::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void ClientSession::driveClient()
{
    QProcess process;
    process.setProcessEnvironment(clientEnvironment());
    if (m_mergeErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([] {
        // Runs in the child before the client starts; a refusal (a user over the
        // system's limit for pipe memory) leaves the default size.
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kOutputPipeBytes);
    });
    process.start(clientProgram(), clientArguments(m_server));
    const bool started = process.waitForStarted(-1);
    {
        std::lock_guard lock(m_mutex);
        m_started = started;
        m_outputEnded = !started;
        if (!started)
            m_error = process.errorString();
    }
    m_changed.notify_all();
    if (!started)
        return;

    pumpClient(process);
    {
        std::lock_guard lock(m_mutex);
        m_outputEnded = true;
    }
    m_changed.notify_all();
}

void ClientSession::pumpClient(QProcess &process)
{
    Feeder feeder(process, m_lines);
    HeldOutput held;
    int unconfirmedChecks = 0;
    for (;;) {
        const QByteArray data = process.readAllStandardOutput();
        feeder.absorb(data);
        // The client's next line first, the output for the window after it: the client
        // waits at its prompt, the window does not.
        const Feeder::Step step = feeder.react();
        if (step == Feeder::Step::Asked)
            m_questionNotice = feeder.notice();
        if (step == Feeder::Step::Fed)
            publishEnded(feeder.takeEnded());
        held.add(data);
        const bool outputEnded = data.isEmpty() && process.state() == QProcess::NotRunning;
        if (outputEnded || held.due())
            publish(held.take());
        if (outputEnded) {
            feeder.endOutput();
            {
                std::lock_guard lock(m_mutex);
                m_outcomes = feeder.outcomes();
            }
            publishEnded(feeder.takeEnded());
            return;
        }
        if ((m_control && m_control->cancel.load()) || m_abandoned.load())
            feeder.endClient();
        feeder.enforceEnd();
        if (step == Feeder::Step::Unconfirmed) {
            waitBeforeRecheck(process, unconfirmedChecks++, held.waitMs());
            continue;
        }
        unconfirmedChecks = 0;
        if (data.isEmpty())
            process.waitForReadyRead(held.waitMs());
    }
}

void ClientSession::publish(const QByteArray &output)
{
    if (output.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_pending += output;
    }
    m_changed.notify_all();
}

void ClientSession::publishEnded(const QList<LineEnd> &ended)
{
    if (ended.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_ended += ended;
        for (const LineEnd &end : ended)
            m_outcomes[end.line] = end.outcome;
    }
    m_changed.notify_all();
}

QByteArray ClientSession::read(qint64 maxBytes)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pending.size() > m_handedOut || m_outputEnded; });
    return handOut(qMin<qint64>(maxBytes, m_pending.size() - m_handedOut));
}

QByteArray ClientSession::readBatch()
{
    std::unique_lock lock(m_mutex);
    return collectBatch(lock, false);
}

ClientSession::Batch ClientSession::nextBatch()
{
    std::unique_lock lock(m_mutex);
    Batch batch;
    batch.output = collectBatch(lock, true);
    batch.ended = std::exchange(m_ended, {});
    batch.finished = m_outputEnded && m_pending.size() == m_handedOut;
    return batch;
}

QByteArray ClientSession::collectBatch(std::unique_lock<std::mutex> &lock, bool stopAtLineEnd)
{
    // The reads are counted, not made: the batch is handed out in one piece at the end,
    // so a large batch is copied once at most.
    qsizetype taken = 0;
    for (qint64 size = 1024;; size *= 2) {
        m_changed.wait(lock, [&] {
            return m_pending.size() - m_handedOut > taken || m_outputEnded ||
                   (stopAtLineEnd && !m_ended.isEmpty());
        });
        const qsizetype got = qMin<qint64>(size, m_pending.size() - m_handedOut - taken);
        taken += got;
        if (got < size || (stopAtLineEnd && !m_ended.isEmpty()))
            return handOut(taken);
    }
}

QByteArray ClientSession::handOut(qsizetype bytes)
{
    if (m_handedOut == 0 && bytes == m_pending.size())
        return std::exchange(m_pending, QByteArray()); // no copy of a large buffer
    // Hand out from an offset: taking small pieces off the front of a large buffer must
    // not move the rest each time.
    const QByteArray chunk = m_pending.mid(m_handedOut, bytes);
    m_handedOut += chunk.size();
    if (m_handedOut == m_pending.size()) {
        m_pending.clear();
        m_handedOut = 0;
    }
    return chunk;
}

QByteArray ClientSession::readAll()
{
    QByteArray all;
    for (;;) {
        const QByteArray chunk = read(1 << 20);
        if (chunk.isEmpty())
            return all;
        all += chunk;
    }
}

void ClientSession::finish()
{
    if (m_thread)
        m_thread->wait();
}

QList<LineOutcome> ClientSession::outcomes() const
{
    std::lock_guard lock(m_mutex);
    return m_outcomes;
}

} // namespace qf
