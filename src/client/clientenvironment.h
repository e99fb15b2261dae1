#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// The program started for every run; "cadaver" from the search path unless a test has
// put a stand-in in its place.
QString clientProgram();
void setClientProgram(const QString &program);

// The client's only argument is the server address; none when it is empty.
QStringList clientArguments(const QString &server);

// The caller's environment with the settings the client must run under: the C locale so
// that its messages and the listing's "Coll:" are never translated and every byte of a
// name passes; a dumb terminal of very many columns so the line editor never folds long
// lines; and a line-editor configuration of our own (no completion on TAB, 8-bit input
// and output passed through) in place of the user's. Nothing, with `error` saying why,
// when that configuration cannot be written: the client must not run without it (with
// the user's, or none, a TAB inside a name would complete it).
std::optional<QProcessEnvironment> clientEnvironment(QString *error);
// The same for tools that cannot go on without it (tests, benchmarks): throws qf::Error.
QProcessEnvironment clientEnvironment();

// The line-editor configuration file, in a private folder below the temporary folder
// (QDir::tempPath(), from TMPDIR). Written once and reused while it is there, complete,
// below the temporary folder of the moment; written anew otherwise, so a failure is
// tried again by the next run. Empty, with `error` saying why, when it cannot be written
// completely.
QString clientInputrc(QString *error = nullptr);

// Writes the line-editor configuration to `file`, replacing what is there; false, with
// `error` saying why, unless every byte reached the file (open, write, flush and close
// are all checked).
bool writeClientInputrc(const QString &file, QString *error);

} // namespace qf
