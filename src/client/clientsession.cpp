#include "clientsession.h"

#include "argquote.h"
#include "clientenvironment.h"
#include "translation.h"

namespace qf {

namespace {

constexpr int kPollMs = 20;
// How long a client may take to end after it was asked to, before it is killed.
constexpr qint64 kEndGraceMs = 2000;
constexpr qsizetype kTailLimit = 16384;

} // namespace

ClientSession::ClientSession(const QString &server, const QString &script, bool mergeErrors,
                             std::shared_ptr<RunControl> control)
    : m_server(server), m_lines(splitScriptLines(script)), m_mergeErrors(mergeErrors),
      m_control(std::move(control))
{
}

ClientSession::~ClientSession()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

bool ClientSession::start()
{
    m_process.setProcessEnvironment(clientEnvironment());
    if (m_mergeErrors)
        m_process.setProcessChannelMode(QProcess::MergedChannels);
    else
        m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(clientProgram(), clientArguments(m_server));
    if (!m_process.waitForStarted(-1)) {
        m_error = m_process.errorString();
        return false;
    }
    return true;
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

void ClientSession::absorb(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    m_pending += data;
    m_outputSize += data.size();
    const qsizetype lastFeed = data.lastIndexOf('\n');
    if (lastFeed >= 0)
        m_tail = data.mid(lastFeed + 1);
    else
        m_tail += data;
    if (m_tail.size() > kTailLimit)
        m_tail = m_tail.right(kTailLimit);
}

void ClientSession::feedNextLine()
{
    if (m_nextLine < m_lines.size()) {
        m_process.write(m_lines.at(m_nextLine++).toUtf8() + '\n');
        // Hand the line over now, not at the next wait: the client goes on with it while
        // this thread passes the output to the window.
        m_process.waitForBytesWritten(0);
    } else {
        m_process.closeWriteChannel();
        m_inputClosed = true;
    }
    m_fedAtSize = m_outputSize;
}

void ClientSession::reactToTail()
{
    if (m_inputClosed || m_ending || m_outputSize == m_fedAtSize)
        return;
    if (isPrompt(m_tail)) {
        feedNextLine();
        return;
    }
    const QString question = questionIn(m_tail);
    if (!question.isEmpty()) {
        m_questionNotice =
            qf::tr("unit1.srunstopped", "Quillfold: %1; the run was stopped.").arg(question);
        m_process.closeWriteChannel();
        m_inputClosed = true;
        endClient();
    }
}

void ClientSession::endClient()
{
    if (m_ending || m_process.state() == QProcess::NotRunning)
        return;
    m_ending = true;
    m_endingSince.start();
    m_process.terminate();
}

void ClientSession::checkCancel()
{
    if (m_control && m_control->cancel.load())
        endClient();
    if (m_ending && m_endingSince.elapsed() > kEndGraceMs &&
        m_process.state() != QProcess::NotRunning)
        m_process.kill();
}

bool ClientSession::outputEnded() const
{
    return m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0;
}

QByteArray ClientSession::read(qint64 maxBytes)
{
    while (m_pending.isEmpty()) {
        absorb(m_process.readAllStandardOutput());
        if (!m_pending.isEmpty())
            break;
        if (outputEnded())
            return {};
        reactToTail();
        checkCancel();
        m_process.waitForReadyRead(kPollMs);
    }
    // Answer a prompt as soon as it shows, even while earlier output is still handed out.
    reactToTail();
    const QByteArray chunk = m_pending.left(maxBytes);
    m_pending.remove(0, chunk.size());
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
    while (m_process.state() != QProcess::NotRunning) {
        checkCancel();
        if (!m_ending && !m_inputClosed)
            endClient(); // output has ended: nothing more can come of it
        m_process.waitForFinished(kPollMs);
    }
}

} // namespace qf
