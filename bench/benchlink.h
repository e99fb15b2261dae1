#pragma once

// What the copy benchmarks run beside the program: bench_delayproxy as a slow link in
// front of the share, and outside programs (the bare client, rclone) started together and
// given a time limit.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace qf::bench {

// bench_delayproxy, started from beside the benchmark, in front of the share's port: every
// chunk of data waits `delayMs` each way, so a round trip costs twice that. Ended with the
// object.
class DelayedLink
{
public:
    DelayedLink() = default;
    DelayedLink(const DelayedLink &) = delete;
    DelayedLink &operator=(const DelayedLink &) = delete;
    ~DelayedLink()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // False, having said why, when the proxy did not start or named no port.
    bool start(quint16 targetPort, double delayMs)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() +
                            QStringLiteral("/bench_delayproxy"),
                        {QStringLiteral("--target-port"), QString::number(targetPort),
                         QStringLiteral("--delay-ms"), QString::number(delayMs)});
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("port "))
            m_port = quint16(line.mid(5).toUInt());
        if (m_port == 0)
            std::fprintf(stderr, "bench_delayproxy did not start: %s\n",
                         qPrintable(m_process.errorString()));
        return m_port != 0;
    }

    // The share's address through the link.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// A program to start, reading its script from a file and writing all it says to a log file.
struct Launch
{
    QString program;
    QStringList arguments;
    QString input; // empty: none
    QString log;
};

// Starts every launch at once and waits for all of them; returns the seconds from the
// first start to the last end. Nothing when they were not all done within `limitSeconds`:
// they are killed then.
inline std::optional<double> runTogether(const QList<Launch> &launches,
                                         const QProcessEnvironment &environment, int limitSeconds)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer timer;
    timer.start();
    const QDeadlineTimer deadline(qint64(limitSeconds) * 1000);
    for (const Launch &launch : launches) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardInputFile(launch.input.isEmpty() ? QProcess::nullDevice()
                                                             : launch.input);
        process->setStandardOutputFile(launch.log);
        process->start(launch.program, launch.arguments);
        processes.push_back(std::move(process));
    }
    bool inTime = true;
    for (const auto &process : processes) {
        if (process->state() != QProcess::NotRunning &&
            !process->waitForFinished(int(qMax<qint64>(1, deadline.remainingTime()))))
            inTime = false;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (const auto &process : processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    return inTime ? std::optional<double>(seconds) : std::nullopt;
}

// The last lines a process wrote, for the message when a copy went wrong.
inline QString logTail(const QString &log, int lines = 4)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no log)");
    const QList<QByteArray> all = file.readAll().trimmed().split('\n');
    return QString::fromLocal8Bit(all.mid(qMax<qsizetype>(0, all.size() - lines)).join('\n'));
}

} // namespace qf::bench
