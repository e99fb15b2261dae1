#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace qf {

// What the window may ask of a run while it works.
struct RunControl
{
    std::atomic<bool> cancel{false};
};

// One client process driven through its standard input, on the thread that owns it.
// Script lines are written one at a time, each only when the client shows its command
// prompt, so that writing never holds up reading and no line is ever taken as the
// answer to a question of the client. When the client asks anything else (a user name
// after a refused login, a local file name) the session stops feeding it and ends it.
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
    QString errorText() const { return m_error; }

    // Waits until output is there or the output has ended, and returns up to `maxBytes`
    // of it; an empty result means the output has ended.
    QByteArray read(qint64 maxBytes);
    // Reads everything up to the end of the output.
    QByteArray readAll();
    // Waits for the client to exit (it is ended when it outlives its output).
    void finish();

    // A line of our own about a question of the client that was not answered; empty when
    // the client asked nothing.
    QString questionNotice() const { return m_questionNotice; }

    static bool isPrompt(const QByteArray &tail);
    // Describes the question the client waits on at the end of `tail`; empty when none.
    static QString questionIn(const QByteArray &tail);

private:
    void absorb(const QByteArray &data);
    void reactToTail();
    void feedNextLine();
    void endClient();
    void checkCancel();
    bool outputEnded() const;

    QProcess m_process;
    QString m_server;
    QStringList m_lines;
    qsizetype m_nextLine = 0;
    bool m_mergeErrors;
    std::shared_ptr<RunControl> m_control;
    QString m_error;
    QString m_questionNotice;

    QByteArray m_pending;      // output read from the client, not yet handed out
    QByteArray m_tail;         // the output's text since its last line feed
    qint64 m_outputSize = 0;   // bytes of output so far
    qint64 m_fedAtSize = -1;   // output size when the last line was written
    bool m_inputClosed = false;
    bool m_ending = false;     // the client has been told to end
    QElapsedTimer m_endingSince;
};

} // namespace qf
