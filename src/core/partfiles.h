#pragma once

#include <QString>

namespace qf {

// A download is written into a hidden file of ours beside its target and put in the
// target's place only once it is complete, so that a failed or cut-short download never
// touches the file it was meant to replace. The name, ".quillfold-<pid>-<random>.part",
// holds the id of the process that made it. A name alone proves nothing: a file of that
// form may be a person's own, or one downloaded from a share, so only files this process
// made are ever removed.

// Creates an empty part file in `folder` (O_CREAT | O_EXCL, mode 0644 less the umask, as
// the client creates a new file). Returns its path, or an empty text with `error` set.
// The file counts as in use until forgetPartFile() is told it is gone or in place.
QString createPartFile(const QString &folder, QString *error);
// The same inside the folder open as `folderFd`; `name` receives the file's name.
bool createPartFileAt(int folderFd, QString *name, QString *error);
// The part file at `path` (as createPartFile gave it, or the folder's path and the name
// createPartFileAt gave) is no longer in use by this process.
void forgetPartFile(const QString &path);

// True only for a name of the exact form createPartFile gives:
// ".quillfold-<pid>-<random>.part", the process id in decimal without a leading zero and
// the random part exactly eight lower-case hexadecimal digits; `pid` receives the process
// id. A user's own file of a similar name (".quillfold-1-notes.part") is not ours.
bool isPartFileName(const QString &name, qint64 *pid = nullptr);

// Removes the part files in `folder` that this process made and no download of it uses
// any more (one whose removal failed before); returns how many went. Files of the part
// file form named for any other process stay, whether that process runs or not: this
// program cannot tell them from a person's files.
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

// --- writing below a target folder -----------------------------------------------------------
// A copy into a folder L writes only into folders that are really below L: a symbolic link
// to a folder inside L is never followed, however it got there, so that nothing lands
// outside L. L itself is taken as the person chose it.

// Opens the folder `relative` ("a/b"; empty: `base` itself) below `base`, each step with
// O_NOFOLLOW; a descriptor (O_CLOEXEC) or -1 with `error` set.
int openFolderBelow(const QString &base, const QString &relative, QString *error);
// Makes the folder `relative` below `base` in the folder its parent really is; a folder
// there already is fine. False with `error` set.
bool makeFolderBelow(const QString &base, const QString &relative, QString *error);
// True while `relative` below `base` still leads, without a link, to the folder open as
// `folderFd`: no step on the way was swapped for a link or another folder.
bool stillFolderBelow(const QString &base, const QString &relative, int folderFd);
// Puts the part file `part` of the folder open as `folderFd` in place of its file `target`
// (both bare names) with renameat(2), passing on the mode of a file it replaces.
bool replaceWithPartFileAt(int folderFd, const QString &part, const QString &target,
                           QString *error);

} // namespace qf
