#include "clientsession.h"

#include "argquote.h"
#include "clientenvironment.h"
#include "clientfeeder.h"
#include "netrcfile.h"
#include "servedclients.h"
#include "translation.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qf {

namespace {

constexpr int kPollMs = 20;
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
// The client's error output is read behind it in pieces of this size.
constexpr qint64 kErrorPieceBytes = 256 * 1024;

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

ClientSession::ClientSession(const QString &server, const QStringList &lines, bool mergeErrors,
                             std::shared_ptr<RunControl> control)
    : m_server(server), m_lines(lines), m_mergeErrors(mergeErrors), m_control(std::move(control)),
      m_outcomes(lines.size())
{
}

ClientSession::ClientSession(const QString &server, bool mergeErrors,
                             std::shared_ptr<RunControl> control)
    : m_server(server), m_linesComeLater(true), m_mergeErrors(mergeErrors),
      m_control(std::move(control))
{
}

ClientSession::~ClientSession()
{
    if (m_thread) {
        {
            std::lock_guard lock(m_mutex);
            m_abandoned.store(true);
        }
        m_changed.notify_all();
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
    // Without its line-editor settings the client would complete names on a TAB inside
    // them: it is not started at all.
    QString environmentError;
    std::optional<QProcessEnvironment> environment = clientEnvironment(&environmentError);
    if (!environment) {
        std::lock_guard lock(m_mutex);
        m_error = environmentError;
        m_outputEnded = true;
        return false;
    }
    // The client reads ~/.netrc as it starts: a named pipe or a device there would hold it
    // before its first prompt, where no Escape reaches it.
    const QString held =
        netrcHoldsClient(environment->value(QStringLiteral("HOME")) + QStringLiteral("/.netrc"));
    if (!held.isEmpty()) {
        std::lock_guard lock(m_mutex);
        m_error = held;
        m_outputEnded = true;
        return false;
    }
    m_environment = std::move(*environment);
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

QString ClientSession::questionNotice() const
{
    std::lock_guard lock(m_mutex);
    return m_questionNotice;
}

QString ClientSession::startFailureNote() const
{
    return qf::tr("unit1.snoclient", "Quillfold: the client \"cadaver\" could not be started: %1")
        .arg(errorText());
}

void ClientSession::driveClient()
{
    QProcess process;
    process.setProcessEnvironment(m_environment);
    if (m_mergeErrors)
        process.setProcessChannelMode(QProcess::MergedChannels);
    else
        process.setStandardErrorFile(QProcess::nullDevice());
    // The error output goes to a file in memory that nobody else can name, not to a pipe:
    // when the client shows its prompt, all it wrote there before is in the file, so each
    // piece belongs to the line it came during. Without such a file it is not kept.
    if (m_errorSink && !m_mergeErrors)
        m_errorFile = ::memfd_create("quillfold-client-errors", MFD_CLOEXEC);
    const int errorFile = m_errorFile;
    process.setChildProcessModifier([errorFile] {
        // Runs in the child before the client starts; a refusal (a user over the
        // system's limit for pipe memory) leaves the default size.
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, kOutputPipeBytes);
        if (errorFile >= 0)
            ::dup2(errorFile, STDERR_FILENO);
    });
    process.start(clientProgram(), clientArguments(m_server));
    const bool started = process.waitForStarted(-1);
    {
        std::lock_guard lock(m_mutex);
        m_started = started;
        m_outputEnded = !started;
        if (started)
            m_pid.store(process.processId());
        if (!started)
            m_error = process.errorString();
    }
    m_changed.notify_all();
    if (!started)
        return;

    pumpClient(process);
    if (m_errorFile >= 0)
        ::close(m_errorFile);
    m_errorFile = -1;
    m_pid.store(0); // the id may be reused once the process is gone
    {
        std::lock_guard lock(m_mutex);
        m_outputEnded = true;
    }
    m_changed.notify_all();
}

bool ClientSession::stopRequested() const
{
    return (m_control && m_control->cancel.load()) || m_abandoned.load() || m_stopped.load();
}

void ClientSession::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped.store(true);
    }
    m_changed.notify_all();
}

void ClientSession::passNewLines(ClientFeeder &feeder)
{
    if (!m_linesComeLater)
        return;
    QStringList lines;
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        lines = std::exchange(m_newLines, {});
        ended = m_inputEnded;
    }
    // Lines added after a cancel find it here: it came before them.
    if (stopRequested() || m_callbackFailed)
        feeder.endClient();
    feeder.addLines(lines);
    if (ended)
        feeder.endInput();
    if (const std::exception_ptr failure = feeder.takeFailure())
        failCallback(failure);
}

void ClientSession::waitForLines(int ms)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, std::chrono::milliseconds(ms),
                       [this] { return !m_newLines.isEmpty() || m_inputEnded || stopRequested(); });
}

void ClientSession::pumpClient(QProcess &process)
{
    ClientFeeder feeder(process, m_lines, m_linesComeLater);
    if (m_preparer)
        feeder.setPreparer(m_preparer, [this] { return stopRequested(); });
    feeder.setLineEndWatcher(m_lineEndWatcher);
    HeldOutput held;
    int unconfirmedChecks = 0;
    for (;;) {
        // Before anything is fed: a cancelled client takes no further line.
        if (stopRequested())
            feeder.endClient();
        passNewLines(feeder);
        const QByteArray data = process.readAllStandardOutput();
        feeder.absorb(data);
        // Before a prompt in `data` ends the line: what the client wrote on its error
        // output before that prompt is the line's.
        passErrors(feeder.currentLine());
        // A callback that failed ends the client before it can get another line.
        if (m_callbackFailed)
            feeder.endClient();
        // The client's next line first, the output for the window after it: the client
        // waits at its prompt, the window does not.
        const ClientFeeder::Step step = feeder.react();
        if (step == ClientFeeder::Step::Fed || step == ClientFeeder::Step::Asked) {
            qint64 none = -1;
            m_firstAnswerMs.compare_exchange_strong(none, steadyMs());
        }
        if (const std::exception_ptr failure = feeder.takeFailure())
            failCallback(failure);
        if (step == ClientFeeder::Step::Asked) {
            std::lock_guard lock(m_mutex);
            m_questionNotice = feeder.notice();
        }
        held.add(data);
        const bool outputEnded = data.isEmpty() && process.state() == QProcess::NotRunning;
        // A client that waits for lines not added yet has printed all of the last ones'
        // output: it goes out before their ends, which the next lines are chosen by.
        if (outputEnded || held.due() || feeder.idle())
            publish(held.take());
        publishEnded(feeder.takeEnded());
        if (outputEnded) {
            passErrors(feeder.currentLine());
            feeder.endOutput();
            {
                std::lock_guard lock(m_mutex);
                m_outcomes = feeder.outcomes();
                m_endedUnasked = feeder.endedUnasked();
            }
            publishEnded(feeder.takeEnded());
            return;
        }
        feeder.enforceEnd();
        if (step == ClientFeeder::Step::Unconfirmed) {
            waitBeforeRecheck(process, unconfirmedChecks++, held.waitMs());
            continue;
        }
        unconfirmedChecks = 0;
        if (feeder.idle() && data.isEmpty() && process.bytesAvailable() == 0)
            waitForLines(kPollMs);
        else if (data.isEmpty())
            process.waitForReadyRead(held.waitMs());
    }
}

void ClientSession::passErrors(int line)
{
    if (m_errorFile < 0 || m_callbackFailed)
        return;
    struct stat file;
    if (::fstat(m_errorFile, &file) != 0 || file.st_size <= m_errorRead)
        return;
    QByteArray piece(qMin<qint64>(kErrorPieceBytes, file.st_size - m_errorRead), Qt::Uninitialized);
    const qint64 before = m_errorRead;
    for (;;) {
        const ssize_t got = ::pread(m_errorFile, piece.data(), piece.size(), m_errorRead);
        if (got <= 0)
            break;
        try {
            m_errorSink(line, QByteArrayView(piece.constData(), got));
        } catch (...) {
            failCallback(std::current_exception());
            return;
        }
        m_errorRead += got;
    }
    // What has been passed on is not needed again: its memory goes back at once, however
    // much a large listing writes.
    if (m_errorRead > before)
        ::fallocate(m_errorFile, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, m_errorRead);
}

void ClientSession::failCallback(std::exception_ptr failure)
{
    m_callbackFailed = true;
    std::lock_guard lock(m_mutex);
    if (!m_callbackFailure)
        m_callbackFailure = std::move(failure);
}

void ClientSession::rethrowAtEnd() const
{
    if (m_outputEnded && m_callbackFailure)
        std::rethrow_exception(m_callbackFailure);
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
    bool awaited = false;
    {
        std::lock_guard lock(m_mutex);
        m_ended += ended;
        m_linesEnded += int(ended.size());
        for (const LineEnd &end : ended) {
            if (end.line >= m_outcomes.size())
                m_outcomes.resize(end.line + 1);
            m_outcomes[end.line] = end.outcome;
        }
        awaited = m_lineEndReaders > 0;
    }
    // Only a reader that waits for line ends is woken: one that waits for output alone
    // would only go back to sleep, once for every line.
    if (awaited)
        m_changed.notify_all();
}

QByteArray ClientSession::read(qint64 maxBytes)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_pending.size() > m_handedOut || m_outputEnded; });
    if (m_pending.size() == m_handedOut)
        rethrowAtEnd();
    return handOut(qMin<qint64>(maxBytes, m_pending.size() - m_handedOut));
}

QByteArray ClientSession::readBatch()
{
    std::unique_lock lock(m_mutex);
    QByteArray batch = collectBatch(lock, false);
    if (batch.isEmpty())
        rethrowAtEnd();
    return batch;
}

ClientSession::Batch ClientSession::nextBatch()
{
    std::unique_lock lock(m_mutex);
    Batch batch;
    ++m_lineEndReaders;
    batch.output = collectBatch(lock, true);
    --m_lineEndReaders;
    batch.ended = std::exchange(m_ended, {});
    batch.finished = m_outputEnded && m_pending.size() == m_handedOut;
    if (batch.finished && m_callbackFailure) {
        // The last output and line ends go out first; the next call throws.
        if (batch.output.isEmpty() && batch.ended.isEmpty())
            rethrowAtEnd();
        batch.finished = false;
    }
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

ClientSession::LinesRun ClientSession::runLines(const QStringList &lines)
{
    std::unique_lock lock(m_mutex);
    m_newLines += lines;
    m_linesAdded += int(lines.size());
    const int last = m_linesAdded;
    m_changed.notify_all();
    ++m_lineEndReaders;
    m_changed.wait(lock, [&] { return m_linesEnded >= last || m_outputEnded; });
    --m_lineEndReaders;
    m_ended.clear();
    if (m_linesEnded < last)
        rethrowAtEnd();
    // The output of the lines went out before their ends did.
    return {handOut(m_pending.size() - m_handedOut), m_linesEnded >= last};
}

void ClientSession::endInput()
{
    {
        std::lock_guard lock(m_mutex);
        m_inputEnded = true;
    }
    m_changed.notify_all();
}

void ClientSession::finish()
{
    if (m_thread)
        m_thread->wait();
}

bool ClientSession::endedUnasked() const
{
    std::lock_guard lock(m_mutex);
    return m_endedUnasked;
}

bool ClientSession::outputEnded() const
{
    std::lock_guard lock(m_mutex);
    return m_outputEnded;
}

QList<LineOutcome> ClientSession::outcomes() const
{
    std::lock_guard lock(m_mutex);
    return m_outcomes;
}

LineOutcome ClientSession::outcomeOf(int line) const
{
    std::lock_guard lock(m_mutex);
    return m_outcomes.value(line);
}

} // namespace qf
