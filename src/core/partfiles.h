#pragma once

#include <QString>

namespace qf {

// A download is written into a hidden file of ours beside its target and put in the
// target's place only once it is complete, so that a failed or cut-short download never
// touches the file it was meant to replace. The name, ".quillfold-<pid>-<random>.part",
// holds the id of the process that made it, so that files left by a program that was
// killed can be told from those of a running one.

// Creates an empty part file in `folder` (O_CREAT | O_EXCL, mode 0644 less the umask, as
// the client creates a new file). Returns its path, or an empty text with `error` set.
QString createPartFile(const QString &folder, QString *error);

// True only for a name of the exact form createPartFile gives:
// ".quillfold-<pid>-<random>.part", the process id in decimal without a leading zero and
// the random part exactly eight lower-case hexadecimal digits; `pid` receives the process
// id. A user's own file of a similar name (".quillfold-1-notes.part") is not ours.
bool isPartFileName(const QString &name, qint64 *pid = nullptr);

// True while `pid` is this process or another running instance of this program.
bool partOwnerRunning(qint64 pid);

// Removes this user's part files in `folder` whose program is no longer running; returns
// how many went.
int removeStalePartFiles(const QString &folder);

// Puts the finished part file in place of `target` in one step (rename(2)). A file it
// replaces passes on its permission bits; a symbolic link is followed, so that the file it
// points to is replaced and the link stays. False, with `error` set, when the file system
// refuses; the part file is then still there.
bool replaceWithPartFile(const QString &part, const QString &target, QString *error);

// The file a download into `target` ends up in: `target`, or the file a symbolic link
// there points to. The part file must be made in this file's folder.
QString downloadDestination(const QString &target);

// The folder part of a path, without its trailing "/" ("." for a bare name).
QString folderOf(const QString &path);

} // namespace qf
