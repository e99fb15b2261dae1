#include "shellcommand.h"

#include "netrcfile.h"
#include "textutil.h"

#include <QDir>
#include <QFile>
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

QString readServerAddress()
{
    // Read with the netrc reader, not line by line: a macro body may hold a line that
    // only looks like the address.
    QFile file(QDir::homePath() + QStringLiteral("/.netrc"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return trimControl(netrcServerAddress(file.readAll()).value_or(QString()));
}

} // namespace qf
