#include "clientfeeder.h"

#include "rawtext.h"
#include "scriptwords.h"
#include "translation.h"

#include <QProcess>

namespace qf {

namespace {

// How long a client may take to end after it was asked to, before it is killed.
constexpr qint64 kEndGraceMs = 2000;
constexpr qsizetype kTailLimit = 16384;
// What is kept of one line's output to tell how it ended: its end is what counts.
constexpr qsizetype kSegmentLimit = 16384;

} // namespace

ClientFeeder::ClientFeeder(QProcess &process, const QStringList &lines, bool moreMayCome)
    : m_process(process), m_lines(lines), m_moreMayCome(moreMayCome), m_outcomes(lines.size()),
      m_inputWait(process.processId())
{
}

void ClientFeeder::setPreparer(ClientSession::LinePreparer preparer,
                               std::function<bool()> stopRequested)
{
    m_preparer = std::move(preparer);
    m_stopRequested = std::move(stopRequested);
}

void ClientFeeder::addLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    m_lines += lines;
    m_outcomes.resize(m_lines.size());
    if (m_idle)
        feedNextLine();
}

void ClientFeeder::endInput()
{
    m_moreMayCome = false;
    if (m_idle)
        feedNextLine();
}

void ClientFeeder::absorb(const QByteArray &data)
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

ClientFeeder::Step ClientFeeder::react()
{
    if (m_inputClosed || m_ending || m_outputSize == m_fedAtSize)
        return Step::None;
    const bool prompt = ClientSession::isPrompt(m_tail);
    const QString question = prompt ? QString() : ClientSession::questionIn(m_tail);
    if (!prompt && question.isEmpty())
        return Step::None;
    switch (m_inputWait.look()) {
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
    endLine(questionOutcome(decodeRaw(lineOutputBeforeTail()), decodeRaw(m_tail)));
    m_process.closeWriteChannel();
    m_inputClosed = true;
    endClient();
    m_notice = qf::tr("unit1.srunstopped", "Quillfold: %1; the run was stopped.").arg(question);
    return Step::Asked;
}

void ClientFeeder::endOutput()
{
    // Not asked to end and not at the end of its input: it was killed, or it died.
    m_endedUnasked = !m_ending && (m_current >= 0 || !m_inputClosed);
    if (m_current < 0)
        return;
    if (m_ending) {
        endLine(LineOutcome::notRun()); // stopped or cancelled while it ran
        return;
    }
    // No prompt came back: what the line printed is all its own, and only the client's
    // result says the line was carried out. A transfer cut short has failed, whatever its
    // part file holds.
    const QString command = commandWord(scriptWords(m_lines.at(m_current)));
    const bool transfer = command == QLatin1String("get") || command == QLatin1String("put");
    const QString reason =
        transfer ? qf::tr("unit1.sclientendedtransfer", "the client ended during the transfer")
                 : qf::tr("unit1.sclientended", "the client ended before the line was done");
    endLine(cutShortOutcome(decodeRaw(m_lineOutput), reason));
}

void ClientFeeder::endClient()
{
    if (m_ending || m_process.state() == QProcess::NotRunning)
        return;
    m_ending = true;
    m_idle = false;
    m_endingSince.start();
    m_process.terminate();
}

void ClientFeeder::enforceEnd()
{
    if (m_ending && m_endingSince.elapsed() > kEndGraceMs &&
        m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

void ClientFeeder::feedNextLine()
{
    m_idle = false;
    while (m_nextLine < m_lines.size()) {
        const int line = int(m_nextLine++);
        bool stop = false;
        const std::optional<QString> text = prepareLine(line, &stop);
        if (stop) {
            m_fedAtSize = m_outputSize;
            return;
        }
        if (!text)
            continue; // it failed before it reached the client: on with the next one
        m_current = line;
        m_echoPending = true;
        m_lineOutput.clear();
        m_process.write(encodeRaw(*text) + '\n');
        m_process.waitForBytesWritten(0); // hand it over now, not at the next wait
        m_fedAtSize = m_outputSize;
        return;
    }
    if (m_moreMayCome && !m_ending) {
        m_idle = true;
    } else {
        m_process.closeWriteChannel();
        m_inputClosed = true;
    }
    m_fedAtSize = m_outputSize;
}

std::optional<QString> ClientFeeder::prepareLine(int line, bool *stop)
{
    if (!m_preparer)
        return m_lines.at(line);
    // Nothing is made ready for a client that is being ended (a cancel that came while
    // the last line ran).
    if (m_ending || (m_stopRequested && m_stopRequested())) {
        *stop = true;
        endClient();
        return std::nullopt;
    }
    QString failure;
    try {
        if (std::optional<QString> text = m_preparer(line, m_lines.at(line), &failure))
            return text;
    } catch (...) {
        // The line stays not run; the session hands the failure to its reader.
        m_failure = std::current_exception();
        *stop = true;
        endClient();
        return std::nullopt;
    }
    recordEnd(line, LineOutcome::failed(failure));
    return std::nullopt;
}

// The client first echoes the line it took, on a line of its own; what follows is the
// line's output.
void ClientFeeder::keepLineOutput(QByteArrayView data)
{
    if (m_echoPending) {
        const qsizetype feed = data.indexOf('\n');
        if (feed < 0)
            return;
        m_echoPending = false;
        data = data.sliced(feed + 1);
    }
    // Only the end of a long output counts; a large piece is not copied whole.
    if (data.size() >= kSegmentLimit) {
        m_lineOutput = data.last(kSegmentLimit).toByteArray();
        return;
    }
    m_lineOutput += data;
    if (m_lineOutput.size() > 2 * kSegmentLimit)
        m_lineOutput = m_lineOutput.right(kSegmentLimit);
}

QByteArrayView ClientFeeder::lineOutputBeforeTail() const
{
    QByteArrayView output = m_lineOutput;
    if (output.endsWith(m_tail))
        output.chop(m_tail.size());
    return output;
}

LineOutcome ClientFeeder::lineOutcome() const
{
    return classifyLineOutput(decodeRaw(lineOutputBeforeTail()));
}

void ClientFeeder::endLine(const LineOutcome &outcome)
{
    if (m_current < 0)
        return;
    const int line = std::exchange(m_current, -1);
    recordEnd(line, outcome);
}

void ClientFeeder::recordEnd(int line, const LineOutcome &outcome)
{
    m_outcomes[line] = outcome;
    m_ended.append({line, outcome});
    if (m_lineEndWatcher)
        m_lineEndWatcher(line, outcome);
}

} // namespace qf
