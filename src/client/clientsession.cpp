#include "clientsession.h"

#include "argquote.h"
#include "clientenvironment.h"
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
// The client writes its output in pieces of 8 KiB. With the pipe's default 64 KiB it
// waits on us every few pieces, and each wait costs both sides a switch; with a larger
// pipe it writes on while this thread is not scheduled.
constexpr int kOutputPipeBytes = 1 << 20;
// Output held back from the reader goes to it at the latest after this long or at this
// size.
constexpr qint64 kHoldMs = 50;
constexpr qsizetype kHoldBytes = 256 * 1024;

// The client process as the session's thread sees it: what it printed last, which script
// line comes next, and whether it has been told to end.
class Feeder
{
public:
    Feeder(QProcess &process, const QStringList &lines) : m_process(process), m_lines(lines) {}

    // Keeps the text since the output's last line feed: a prompt or a question stands there.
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
    }

    // Writes the next line at a prompt that shows since the last line was written, or
    // stops at a question; returns the notice about a question, empty otherwise.
    QString react()
    {
        if (m_inputClosed || m_ending || m_outputSize == m_fedAtSize)
            return {};
        if (ClientSession::isPrompt(m_tail)) {
            feedNextLine();
            return {};
        }
        const QString question = ClientSession::questionIn(m_tail);
        if (question.isEmpty())
            return {};
        m_process.closeWriteChannel();
        m_inputClosed = true;
        endClient();
        return qf::tr("unit1.srunstopped", "Quillfold: %1; the run was stopped.").arg(question);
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

    bool inputClosed() const { return m_inputClosed; }
    bool ending() const { return m_ending; }

private:
    void feedNextLine()
    {
        if (m_nextLine < m_lines.size()) {
            m_process.write(m_lines.at(m_nextLine++).toUtf8() + '\n');
            m_process.waitForBytesWritten(0); // hand it over now, not at the next wait
        } else {
            m_process.closeWriteChannel();
            m_inputClosed = true;
        }
        m_fedAtSize = m_outputSize;
    }

    QProcess &m_process;
    const QStringList &m_lines;
    qsizetype m_nextLine = 0;
    QByteArray m_tail;
    qint64 m_outputSize = 0;
    qint64 m_fedAtSize = -1;
    bool m_inputClosed = false;
    bool m_ending = false;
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

} // namespace

ClientSession::ClientSession(const QString &server, const QString &script, bool mergeErrors,
                             std::shared_ptr<RunControl> control)
    : m_server(server), m_lines(splitScriptLines(script)), m_mergeErrors(mergeErrors),
      m_control(std::move(control))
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
    for (;;) {
        const QByteArray data = process.readAllStandardOutput();
        feeder.absorb(data);
        // The client's next line first, the output for the window after it: the client
        // waits at its prompt, the window does not.
        const QString notice = feeder.react();
        if (!notice.isEmpty())
            m_questionNotice = notice;
        held.add(data);
        const bool outputEnded = data.isEmpty() && process.state() == QProcess::NotRunning;
        if (outputEnded || held.due())
            publish(held.take());
        if (outputEnded)
            return;
        if ((m_control && m_control->cancel.load()) || m_abandoned.load())
            feeder.endClient();
        feeder.enforceEnd();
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

QByteArray ClientSession::read(qint64 maxBytes)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pending.size() > m_handedOut || m_outputEnded; });
    return handOut(qMin<qint64>(maxBytes, m_pending.size() - m_handedOut));
}

QByteArray ClientSession::readBatch()
{
    std::unique_lock lock(m_mutex);
    // The reads are counted, not made: the batch is handed out in one piece at the end,
    // so a large batch is copied once at most.
    qsizetype taken = 0;
    for (qint64 size = 1024;; size *= 2) {
        m_changed.wait(lock,
                       [&] { return m_pending.size() - m_handedOut > taken || m_outputEnded; });
        const qsizetype got = qMin<qint64>(size, m_pending.size() - m_handedOut - taken);
        taken += got;
        if (got < size)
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

} // namespace qf
