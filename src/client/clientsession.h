#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QProcess;
class QThread;

namespace qf {

// What the window may ask of a run while it works.
struct RunControl
{
    std::atomic<bool> cancel{false};
};

// One client process driven through its standard input. Script lines are written one at
// a time, each only when the client shows its command prompt, so that no line is ever
// taken as the answer to a question of the client; when the client asks anything else
// (a user name after a refused login, a local file name) the session stops feeding it
// and ends it. A thread of the session's own reads the output and answers the prompts,
// so the client never waits for its next line while the run's thread is busy with the
// window; the run's thread takes the output with read().
class ClientSession
{
public:
    ClientSession(const QString &server, const QString &script, bool mergeErrors,
                  std::shared_ptr<RunControl> control);
    ~ClientSession();
    ClientSession(const ClientSession &) = delete;
    ClientSession &operator=(const ClientSession &) = delete;

    // False when the client could not be started; errorText() tells why.
    bool start();
    QString errorText() const;

    // Waits until output is there or the output has ended, and returns up to `maxBytes`
    // of it; an empty result means the output has ended.
    QByteArray read(qint64 maxBytes);
    // What reads of 1 KiB, 2 KiB, 4 KiB and so on would return together, up to the first
    // read that returns less than it asked for: normally what the client had written when
    // the batch began. Each of these reads waits for output as read() does. An empty
    // result means the output has ended.
    QByteArray readBatch();
    // Reads everything up to the end of the output.
    QByteArray readAll();
    // Waits for the client to exit (it is ended when it outlives its output).
    void finish();

    // A line of our own about a question of the client that was not answered; empty when
    // the client asked nothing. Read it after finish().
    QString questionNotice() const { return m_questionNotice; }

    static bool isPrompt(const QByteArray &tail);
    // Describes the question the client waits on at the end of `tail`; empty when none.
    static QString questionIn(const QByteArray &tail);

private:
    void driveClient();                     // runs on the session's own thread
    void pumpClient(QProcess &process);     // feeds the client and collects its output
    void publish(const QByteArray &output); // hands output over to read() and readBatch()
    QByteArray handOut(qsizetype bytes);    // called with m_mutex held

    const QString m_server;
    const QStringList m_lines;
    const bool m_mergeErrors;
    const std::shared_ptr<RunControl> m_control;
    std::atomic<bool> m_abandoned{false}; // the session is being destroyed

    mutable std::mutex m_mutex; // guards the members below, shared by the two threads
    std::condition_variable m_changed;
    bool m_started = false;
    bool m_outputEnded = false;
    QByteArray m_pending; // output read from the client; handed out up to m_handedOut
    qsizetype m_handedOut = 0;
    QString m_error;

    QString m_questionNotice; // written by the session's thread before it ends
    QThread *m_thread = nullptr;
};

} // namespace qf
