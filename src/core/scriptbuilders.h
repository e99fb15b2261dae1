#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The command scripts of the remote operations and the upload. R is the current remote
// folder ("." or "./docs/2023"); an entry is a string of the remote list, "/name" for a
// folder and the bare name for a file. Every script lists one line per entry in reverse
// of the order given (the last entry first) and ends without a line break.

namespace qf {

// An entry holding "/" is a folder entry.
bool isFolderEntry(const QString &entry);

// Where an entry lives below R: R and a folder entry joined directly ("./docs/photos"),
// a file entry with "/" between ("./docs/report.pdf").
QString remoteEntryPath(const QString &remoteFolder, const QString &entry);

// The local folder a download writes into, from the selected node's path (folders end
// in "/"): the path up to and including its last "/"; empty for no node.
QString localTargetFolder(const QString &nodePath);

// --- download -------------------------------------------------------------------------

// A `get` line for a file entry, the text line "Bypass the directory: " for a folder.
// The text line is not a client command; its control characters are made literal so
// that a name from the server can never act as an editing key of the client's line
// editor and turn the line into a command.
QString downloadLine(const QString &remoteFolder, const QString &localFolder, const QString &entry);
QString downloadScript(const QString &remoteFolder, const QString &localFolder,
                       const QStringList &selectedEntries);

// True when the local folder followed by the entry names an existing object that is not
// a folder, symbolic links followed. An empty folder resolves against the working
// directory, as the client does with the bare name.
bool localObjectCollides(const QString &localFolder, const QString &entry);

// --- delete, new folder, rename --------------------------------------------------------

// A file is deleted with "delete", a folder (with all it holds) with "rmcol" and its path
// ending in "/". A folder whose name holds "(", "'" or other characters that servers may
// leave unescaped gets two lines, "rmcol" and then "delete" with that path: which of them
// the server lets through depends on the server, and the other one changes nothing.
// The run's summary counts the pair as one deletion.
QString deleteLine(const QString &remoteFolder, const QString &entry);
QString deleteScript(const QString &remoteFolder, const QStringList &selectedEntries);

// The name as typed; blanks and control characters are trimmed off both ends here.
QString newFolderScript(const QString &remoteFolder, const QString &typedName);

// The client moves onto an existing name by replacing it, a whole folder included, unless
// overwriting is off; with it off such a move fails and says so in the log. A folder's
// source and target end in "/": without the source's the server answers with a redirect
// and nothing moves, and some servers refuse a folder's move to a target without one.
QString renameScript(const QString &remoteFolder, const QString &entry, const QString &newName);

// The client expands "*", "?" and "[" in the arguments of delete, rmcol, mkcol and move
// as patterns against the server listing, even inside quotes, and cannot be told not to.
// These return the first entry or name that would be expanded; empty when none would.
QString firstPatternEntry(const QString &remoteFolder, const QStringList &entries);
QString patternInNewFolder(const QString &remoteFolder, const QString &typedName);
QString patternInRename(const QString &remoteFolder, const QString &entry, const QString &newName);

// --- upload ------------------------------------------------------------------------------

struct UploadNode
{
    QString textPath; // absolute, no trailing "/"
    QString text;     // the node's name
};

QString uploadLine(const QString &remoteFolder, const UploadNode &node);
QString uploadScript(const QString &remoteFolder, const QList<UploadNode> &selectedNodes);

// Compares names exactly with the entries of the remote list after one trailing "/" or
// "\" is taken off an entry. A folder entry begins with "/" and so never matches a name.
class RemoteNameSet
{
public:
    explicit RemoteNameSet(const QStringList &entries);
    bool contains(const QString &name) const { return m_names.contains(name); }

private:
    QSet<QString> m_names;
};

} // namespace qf
