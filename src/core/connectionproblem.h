#pragma once

#include <QString>
#include <QStringList>

namespace qf {

// Why the client could not reach the folder at all, read from its own words.
enum class ConnectionProblem
{
    None,               // it reached the server (the folder may still be missing)
    NoServer,           // no server address: the client was never connected
    AddressUnreadable,  // the client could not parse the address it was given
    LoginRefused,       // the server asked for a login and refused the one given
    HostUnknown,        // the server's name could not be resolved
    Unreachable,        // the connection was refused, timed out or broke
    CertificateRefused, // the server's certificate was not trusted
    NotWebDav,          // the address answers, but is no WebDAV folder
};

// Reads the lines the client printed when it did not list a folder.
ConnectionProblem connectionProblemOf(const QStringList &clientLines);

// What happened, in plain words, and what the person can do about it; `host` is the
// server's host as the address names it (may be empty), `address` the whole address the
// client was given (what is wrong with it is named when the client could not read it).
QString connectionProblemText(ConnectionProblem problem, const QString &host,
                              const QString &address = {});

} // namespace qf
