#pragma once

#include "lineoutcome.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QProcess;
class QThread;

namespace qf {

class ClientFeeder;

// What the window may ask of a run while it works.
struct RunControl
{
    std::atomic<bool> cancel{false};
};

// One client process driven through its standard input. Script lines are written one at
// a time, each only when the client shows its command prompt and waits for input, so that
// no line is ever taken as the answer to a question of the client and text that merely
// looks like a prompt is never mistaken for one; when the client asks anything else (a
// user name after a refused login, a local file name) the session stops feeding it and
// ends it. What the client prints between the prompt that took a line and the next prompt
// belongs to that line and tells how it ended. A thread of the session's own reads the
// output and answers the prompts, so the client never waits for its next line while the
// run's thread is busy with the window; the run's thread takes the output with read().
class ClientSession
{
public:
    ClientSession(const QString &server, const QStringList &lines, bool mergeErrors,
                  std::shared_ptr<RunControl> control);
    // A session whose lines come one group at a time through runLines(), each group
    // chosen after the output of the last: the client waits at its prompt in between,
    // until endInput().
    ClientSession(const QString &server, bool mergeErrors, std::shared_ptr<RunControl> control);
    ~ClientSession();
    ClientSession(const ClientSession &) = delete;
    ClientSession &operator=(const ClientSession &) = delete;

    // Receives the client's error output piece by piece as it comes, with the index of the
    // script line it came during (-1 before the first line). Called on the session's own
    // thread; all of a line's error output has been passed before its end is published.
    // Set before start(), on a session that does not merge its errors into its output.
    using ErrorSink = std::function<void(int line, QByteArrayView piece)>;
    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

    // Makes script line `line` ready just before it is written to the client, on the
    // session's own thread, one line at a time in order: returns the text to write, or
    // nothing with `failure` set, and the line has then failed for that reason without
    // reaching the client (its end is published at once and feeding goes on with the next
    // line). A line never fed (cancelled, the client asked a question or ended) is never
    // prepared. Set before start().
    using LinePreparer =
        std::function<std::optional<QString>(int line, const QString &text, QString *failure)>;
    void setLinePreparer(LinePreparer preparer) { m_preparer = std::move(preparer); }
    // Told of every line's end on the session's own thread as the line ends, before the
    // next line is prepared, so that what a line's outcome means for the lines after it is
    // known before they are written. It must not throw. Set before start().
    using LineEndWatcher = std::function<void(int line, const LineOutcome &outcome)>;
    void setLineEndWatcher(LineEndWatcher watcher) { m_lineEndWatcher = std::move(watcher); }

    // A callback (the line preparer, the error sink) that throws ends the session: no
    // further line is fed and the client is ended. The exception is not lost: the read that
    // would report the end of the output (an empty read(), readBatch() or readAll(), the
    // finished batch of nextBatch(), a runLines() that cannot end its lines) throws it on the
    // reader's thread instead, once everything before it has been handed out.

    // False when the client could not be started, or must not be (its line-editor settings
    // could not be written); errorText() tells why.
    bool start();
    QString errorText() const;
    // The log's note for a client that could not be started, with errorText()'s reason.
    QString startFailureNote() const;
    // The client's process id while it runs (its open files tell how far a copy has got);
    // 0 before it started and after it ended.
    qint64 processId() const { return m_pid.load(); }

    // Waits until output is there or the output has ended, and returns up to `maxBytes`
    // of it; an empty result means the output has ended.
    QByteArray read(qint64 maxBytes);
    // What reads of 1 KiB, 2 KiB, 4 KiB and so on would return together, up to the first
    // read that returns less than it asked for: normally what the client had written when
    // the batch began. Each of these reads waits for output as read() does. An empty
    // result means the output has ended.
    QByteArray readBatch();

    struct LineEnd
    {
        int line; // index into the script's lines
        LineOutcome outcome;
    };
    struct Batch
    {
        QByteArray output;     // as readBatch() gives it; may be empty
        QList<LineEnd> ended;  // lines whose outcome became known since the last batch
        bool finished = false; // the output has ended: nothing more will come
    };
    // Like readBatch(), but also returns as soon as a line has ended: its outcome is known
    // to the caller the moment the client shows its next prompt.
    Batch nextBatch();

    // Reads everything up to the end of the output.
    QByteArray readAll();

    struct LinesRun
    {
        QByteArray output;     // with the prompts and the client's echoes of the lines
        bool allEnded = false; // false when the output ended first: cancelled, a question
    };
    // For a session made without lines: feeds `lines` and waits until each has ended, or
    // until the output ends; returns what the client printed meanwhile. The only way to
    // read such a session.
    LinesRun runLines(const QStringList &lines);
    // No more lines: the client ends once it has taken the last.
    void endInput();
    // Ends this client as a cancel of its run would, the run's other clients untouched:
    // the line under way is not run. Any thread may call it.
    void stop();
    // Waits for the client to exit (it is ended when it outlives its output).
    void finish();
    // When the client first waited at its prompt or asked a question, in milliseconds of
    // std::chrono::steady_clock; -1 before. By then the server had answered its connection.
    qint64 firstAnswerMs() const { return m_firstAnswerMs.load(); }

    // Every line's outcome, after finish(): lines never fed and the line under way when
    // the run was cancelled are not run; the line during which the client asked a
    // question has failed, for the reason the client gave just before it.
    QList<LineOutcome> outcomes() const;
    // The outcome of line `line` as far as it is known: once runLines() has returned with
    // every line ended, the outcome of each of them.
    LineOutcome outcomeOf(int line) const;

    // The client ended though nobody asked it to, with lines under way or still to come:
    // it was killed, or it died. Known once the output has ended.
    bool endedUnasked() const;
    // The client's output has ended: it takes no further line.
    bool outputEnded() const;

    // A line of our own about a question of the client that was not answered; empty when
    // the client asked nothing. Read it after finish(), or once runLines() has returned:
    // it is set before the line the question came in ends.
    QString questionNotice() const;

    static bool isPrompt(const QByteArray &tail);
    // Describes the question the client waits on at the end of `tail`; empty when none.
    static QString questionIn(const QByteArray &tail);

private:
    void driveClient();                 // runs on the session's own thread
    void pumpClient(QProcess &process); // feeds the client and collects its output
    // Hands what the client wrote on its error output since the last call to the sink.
    void passErrors(int line);
    // Hands lines added since the last call, and the end of the input, to the feeder.
    void passNewLines(ClientFeeder &feeder);
    // While the client waits at its prompt for lines not added yet.
    void waitForLines(int ms);
    bool stopRequested() const;             // cancelled, or the session is being destroyed
    void publish(const QByteArray &output); // hands output over to read() and readBatch()
    void publishEnded(const QList<LineEnd> &ended);
    QByteArray handOut(qsizetype bytes); // called with m_mutex held
    // Records what a callback threw; the session's thread ends the client.
    void failCallback(std::exception_ptr failure);
    // Throws what a callback threw, once the output has ended; called with m_mutex held.
    void rethrowAtEnd() const;
    // The reads of readBatch(), made under `lock`; with `stopAtLineEnd` they also stop
    // when a line has ended.
    QByteArray collectBatch(std::unique_lock<std::mutex> &lock, bool stopAtLineEnd);

    const QString m_server;
    const QStringList m_lines;
    const bool m_linesComeLater = false;
    const bool m_mergeErrors;
    const std::shared_ptr<RunControl> m_control;
    ErrorSink m_errorSink;
    LinePreparer m_preparer;
    LineEndWatcher m_lineEndWatcher;
    QProcessEnvironment m_environment;    // the client's, made by start()
    int m_errorFile = -1;                 // where the client's error output goes, read behind it
    qint64 m_errorRead = 0;               // how much of it has been passed on
    std::atomic<bool> m_abandoned{false}; // the session is being destroyed
    std::atomic<bool> m_stopped{false};   // stop() was called
    std::atomic<qint64> m_firstAnswerMs{-1};
    bool m_callbackFailed = false; // a callback threw; the session's thread only
    std::atomic<qint64> m_pid{0};

    mutable std::mutex m_mutex; // guards the members below, shared by the two threads
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_outputEnded = false;
    QByteArray m_pending; // output read from the client; handed out up to m_handedOut
    qsizetype m_handedOut = 0;
    QList<LineEnd> m_ended;        // not yet handed out by nextBatch()
    int m_lineEndReaders = 0;      // readers in nextBatch()
    QList<LineOutcome> m_outcomes; // one per line
    QString m_error;
    std::exception_ptr m_callbackFailure; // what a callback threw; set once
    QStringList m_newLines;               // added by runLines(), not yet passed to the feeder
    bool m_inputEnded = false;
    bool m_endedUnasked = false;
    int m_linesAdded = 0;
    int m_linesEnded = 0;

    QString m_questionNotice; // written by the session's thread, read by the run's
    QThread *m_thread = nullptr;
};

} // namespace qf
