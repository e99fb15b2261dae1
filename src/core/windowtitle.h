#pragma once

#include <QString>

namespace qf {

// The main window's title: the remote folder's name, the login and the host, then the
// program, e.g. "Photos — alice@nas.local — Quillfold". `remoteFolder` is the window's
// ("." for where the address points, "./a/b" below it); its name for "." is the address's
// last path segment. Without a host the title is the program's name and release alone.
QString windowTitle(const QString &serverAddress, const QString &remoteFolder,
                    const QString &login);

} // namespace qf
