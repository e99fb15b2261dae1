#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qf {

struct CommandResult
{
    bool ok = false; // started, ended normally, exit status 0
    QByteArray output;
};

// Runs a program with an argument list (no shell in between unless the program is one),
// nothing on its input, collecting standard output while it runs; standard error is
// read and dropped so that neither pipe fills. Blocks until the program has ended.
CommandResult runAndCollect(const QString &program, const QStringList &arguments);

// The server address from the line of ~/.netrc that begins with "#server " (see
// netrcServerAddress), trimmed of control characters and blanks at both ends; empty when
// the file cannot be read or names no server.
QString readServerAddress();

} // namespace qf
