#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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
// and output passed through) in place of the user's.
QProcessEnvironment clientEnvironment();

// The line-editor configuration file, written once per process into a private folder.
QString clientInputrc();

} // namespace qf
