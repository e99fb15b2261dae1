#include "scriptbuilders.h"

#include "argquote.h"
#include "rawtext.h"
#include "textutil.h"

#include <algorithm>

#include <sys/stat.h>

namespace qf {

namespace {

const QLatin1Char kSlash('/');

// Each new line goes in front of the ones composed before it.
QString joinReversed(QStringList lines)
{
    std::reverse(lines.begin(), lines.end());
    return lines.join(QLatin1Char('\n'));
}

QString newFolderPath(const QString &remoteFolder, const QString &typedName)
{
    return remoteFolder + kSlash + trimControl(typedName);
}

// A folder is named with a trailing "/": without it the server answers a delete or a
// move with a redirect, and some servers refuse to move a folder onto a target that
// does not end in "/" as well.
QString folderAwarePath(const QString &remoteFolder, const QString &entry)
{
    const QString path = remoteEntryPath(remoteFolder, entry);
    return isFolderEntry(entry) ? path + kSlash : path;
}

QString renameTarget(const QString &remoteFolder, const QString &entry, const QString &newName)
{
    const QString path = remoteFolder + kSlash + newName;
    return isFolderEntry(entry) && !path.endsWith(kSlash) ? path + kSlash : path;
}

// What to name when an argument would be expanded: the name itself when it holds the
// pattern character, otherwise the whole argument (the folder part holds it).
QString patternCulprit(const QString &argument, const QString &name)
{
    if (!expandsAsPattern(argument))
        return {};
    return expandsAsPattern(name) ? name : argument;
}

// The characters the client escapes in paths that some servers send unescaped.
bool holdsEscapedPunctuation(const QString &name)
{
    static const QString punctuation = QStringLiteral("!$&'()*+,;=:@");
    return std::any_of(name.begin(), name.end(), [](QChar c) { return punctuation.contains(c); });
}

} // namespace

bool isFolderEntry(const QString &entry)
{
    return entry.contains(kSlash);
}

QString remoteEntryPath(const QString &remoteFolder, const QString &entry)
{
    return isFolderEntry(entry) ? remoteFolder + entry : remoteFolder + kSlash + entry;
}

QString localTargetFolder(const QString &nodePath)
{
    return nodePath.left(nodePath.lastIndexOf(kSlash) + 1);
}

// --- download ----------------------------------------------------------------------------

QString downloadLine(const QString &remoteFolder, const QString &localFolder, const QString &entry)
{
    if (isFolderEntry(entry))
        return QStringLiteral("Bypass the directory: ") + literalControls(entry);
    return scriptLine("get", remoteFolder + kSlash + entry, localFolder + entry);
}

QString downloadScript(const QString &remoteFolder, const QString &localFolder,
                       const QStringList &selectedEntries)
{
    QStringList lines;
    lines.reserve(selectedEntries.size());
    for (const QString &entry : selectedEntries)
        lines << downloadLine(remoteFolder, localFolder, entry);
    return joinReversed(std::move(lines));
}

bool localObjectCollides(const QString &localFolder, const QString &entry)
{
    // Without a local folder the bare name is meant, relative to the working directory;
    // a folder entry's leading "/" must not turn it into a path below the file system root.
    QString path = localFolder + entry;
    if (localFolder.isEmpty()) {
        while (path.startsWith(kSlash))
            path.remove(0, 1);
        if (path.isEmpty())
            return false;
    }
    struct stat info = {};
    if (::stat(encodeRaw(path).constData(), &info) != 0)
        return false;
    return !S_ISDIR(info.st_mode);
}

// --- delete, new folder, rename ------------------------------------------------------------

QString deleteLine(const QString &remoteFolder, const QString &entry)
{
    if (!isFolderEntry(entry))
        return scriptLine("delete", remoteEntryPath(remoteFolder, entry));
    // Both commands first ask the server whether the name is a folder and compare its
    // answer with the name as the client escapes it; "rmcol" goes on only when they agree,
    // "delete" only when they do not. For names with characters such as "(" or "'" that
    // depends on the server: Apache and nginx leave "&" unescaped, lighttpd escapes it.
    // Sending both removes the folder once, whichever server it is; the command that does
    // not fit refuses without sending anything that deletes.
    const QString path = folderAwarePath(remoteFolder, entry);
    if (!holdsEscapedPunctuation(entry))
        return scriptLine("rmcol", path);
    return scriptLine("rmcol", path) + QLatin1Char('\n') + scriptLine("delete", path);
}

QString deleteScript(const QString &remoteFolder, const QStringList &selectedEntries)
{
    QStringList lines;
    lines.reserve(selectedEntries.size());
    for (const QString &entry : selectedEntries)
        lines << deleteLine(remoteFolder, entry);
    return joinReversed(std::move(lines));
}

QString newFolderScript(const QString &remoteFolder, const QString &typedName)
{
    return scriptLine("mkcol", newFolderPath(remoteFolder, typedName));
}

QString renameScript(const QString &remoteFolder, const QString &entry, const QString &newName)
{
    return QStringLiteral("unset overwrite\n") +
           scriptLine("move", folderAwarePath(remoteFolder, entry),
                      renameTarget(remoteFolder, entry, newName));
}

QString firstPatternEntry(const QString &remoteFolder, const QStringList &entries)
{
    for (const QString &entry : entries) {
        const QString culprit = patternCulprit(remoteEntryPath(remoteFolder, entry), entry);
        if (!culprit.isEmpty())
            return culprit;
    }
    return {};
}

QString patternInNewFolder(const QString &remoteFolder, const QString &typedName)
{
    return patternCulprit(newFolderPath(remoteFolder, typedName), trimControl(typedName));
}

QString patternInRename(const QString &remoteFolder, const QString &entry, const QString &newName)
{
    const QString source = patternCulprit(folderAwarePath(remoteFolder, entry), entry);
    if (!source.isEmpty())
        return source;
    return patternCulprit(renameTarget(remoteFolder, entry, newName), newName);
}

// --- upload --------------------------------------------------------------------------------

QString uploadLine(const QString &remoteFolder, const UploadNode &node)
{
    return scriptLine("put", node.textPath, remoteFolder + kSlash + node.text);
}

QString uploadScript(const QString &remoteFolder, const QList<UploadNode> &selectedNodes)
{
    QStringList lines;
    lines.reserve(selectedNodes.size());
    for (const UploadNode &node : selectedNodes)
        lines << uploadLine(remoteFolder, node);
    return joinReversed(std::move(lines));
}

RemoteNameSet::RemoteNameSet(const QStringList &entries)
{
    m_names.reserve(entries.size());
    for (const QString &entry : entries) {
        if (entry.endsWith(kSlash) || entry.endsWith(QLatin1Char('\\')))
            m_names.insert(entry.chopped(1));
        else
            m_names.insert(entry);
    }
}

} // namespace qf
