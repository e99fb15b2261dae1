#include "shellcommand.h"

#include "textutil.h"

#include <QProcess>

namespace qf {

CommandResult runAndCollect(const QString &program, const QStringList &arguments)
{
    CommandResult result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1))
        return result;
    // Reading both channels while it runs keeps the program from blocking on a full pipe.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        result.output += process.readAllStandardOutput();
        process.readAllStandardError();
    }
    process.waitForFinished(-1);
    result.output += process.readAllStandardOutput();
    result.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return result;
}

QString netrcPipeline(const QString &key)
{
    // Anchored: a key that only stands somewhere in a line (inside a password, say) must
    // not turn that line into a value.
    return QStringLiteral("grep \"^%1\" ~/.netrc | sed \"s/^%1//\"").arg(key);
}

QString readServerAddress()
{
    const CommandResult result =
        runAndCollect(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"), netrcPipeline(QStringLiteral("#server "))});
    const QString address = QString::fromUtf8(result.output);
    return result.ok ? trimControl(address) : address;
}

} // namespace qf
