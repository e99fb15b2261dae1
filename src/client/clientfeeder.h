#pragma once

#include "clientsession.h"
#include "inputwait.h"
#include "lineoutcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QProcess;

namespace qf {

// The client process as the session's thread sees it: what it printed last, which script
// line it runs and which comes next, how each line ended, and whether it has been told to
// end. A prompt or a question counts only once the client waits for input.
class ClientFeeder
{
public:
    enum class Step
    {
        None,        // nothing to do at this output
        Fed,         // the client waited at its prompt and got its next line (or its end)
        Asked,       // the client asked a question: the running line failed, the client ends
        Unconfirmed, // the output ends like a prompt, but the client does not wait yet
    };

    // With `moreMayCome`, the client waits at its prompt once the lines run out, until
    // more are added or the input is ended.
    ClientFeeder(QProcess &process, const QStringList &lines, bool moreMayCome = false);

    // Every line is first made ready by `preparer` (see ClientSession::setLinePreparer),
    // unless `stopRequested` says the client is being ended: then it is not prepared, not
    // fed, and the client is ended.
    void setPreparer(ClientSession::LinePreparer preparer, std::function<bool()> stopRequested);
    // Told of every line's end as it ends (see ClientSession::setLineEndWatcher).
    void setLineEndWatcher(ClientSession::LineEndWatcher watcher)
    {
        m_lineEndWatcher = std::move(watcher);
    }
    // What the line preparer threw, once; the client is being ended.
    std::exception_ptr takeFailure() { return std::exchange(m_failure, nullptr); }

    void addLines(const QStringList &lines);
    // No more lines will come: the client's input is closed once it has taken the last.
    void endInput();
    // The client waits at its prompt for a line that has not been added yet.
    bool idle() const { return m_idle; }
    // The script line the client runs now; -1 before the first and between lines.
    int currentLine() const { return m_current; }

    // Keeps the text since the output's last line feed, where a prompt or a question
    // stands, and what the running line printed after the client's echo of it.
    void absorb(const QByteArray &data);
    // Acts on a prompt or a question at the end of the output once the client waits for
    // input: ends the running line and writes the next, or stops at the question.
    Step react();
    // At the end of the output: the line under way ends without its prompt, and has
    // failed unless the client's result came before the end.
    void endOutput();
    // After endOutput(): the client ended though nobody asked it to and lines were still to
    // come or under way (it was killed, or it died).
    bool endedUnasked() const { return m_endedUnasked; }

    void endClient();
    // Kills a client that outlived the grace it was given to end.
    void enforceEnd();

    QString notice() const { return m_notice; }
    QList<ClientSession::LineEnd> takeEnded() { return std::exchange(m_ended, {}); }
    const QList<LineOutcome> &outcomes() const { return m_outcomes; }

private:
    void feedNextLine();
    // The text to write for line `line`; nothing when its preparation failed (the line has
    // ended) or when the client is to end instead (`stop`).
    std::optional<QString> prepareLine(int line, bool *stop);
    void keepLineOutput(QByteArrayView data);
    // The running line's output without the prompt or question at its end.
    QByteArrayView lineOutputBeforeTail() const;
    LineOutcome lineOutcome() const;
    void endLine(const LineOutcome &outcome);
    void recordEnd(int line, const LineOutcome &outcome);

    QProcess &m_process;
    QStringList m_lines;
    ClientSession::LinePreparer m_preparer;
    ClientSession::LineEndWatcher m_lineEndWatcher;
    std::function<bool()> m_stopRequested;
    std::exception_ptr m_failure;
    bool m_moreMayCome = false;
    bool m_idle = false;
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
    bool m_endedUnasked = false;
    QString m_notice;
    QElapsedTimer m_endingSince;
    InputWaitProbe m_inputWait;
};

} // namespace qf
