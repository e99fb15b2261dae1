#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

namespace qf {

// One entry of a local folder as the local tree shows it. Names and paths here are raw
// text (rawtext.h): a name that is not valid UTF-8 keeps its bytes, so the path built from
// it still names the file.
struct FolderEntry
{
    QString name;
    bool isFolder = false; // a directory, or a symbolic link that leads to one
};

// Hidden: the first character is "." and the second is not, so "..notes" is shown while
// ".config" and "." are not.
bool isHiddenName(const QString &name);
bool isHiddenName(QByteArrayView name);

// The order of names within the folders or within the files of one folder: byte by byte
// over the UTF-8 form, with a-z taken as A-Z; a name that begins another comes first.
bool entryNameLess(const QString &a, const QString &b);
bool entryNameLess(QByteArrayView a, QByteArrayView b);

// The path up to and including its last separator ("/" or a backslash); empty when it has none.
QString folderPart(const QString &path);
bool endsWithSeparator(const QString &path);

// Whether a folder exists at `path`; a symbolic link to a folder counts.
bool folderExists(const QString &path);

// Creates one folder at `path` with mode 0777 less the umask; throws qf::Error with the
// system's text for the cause when that fails.
void makeFolder(const QString &path);

// The shown entries of the folder at `path` (a trailing "/" is allowed): every entry but
// "." and ".." and the hidden ones, folders first, then files, each group in name order,
// names that compare equal in the order the system delivered them.
// A folder that cannot be read gives no entries; `error`, when given, then receives the
// errno of the failure (0 on success).
QList<FolderEntry> readFolder(const QString &path, int *error = nullptr);

} // namespace qf
