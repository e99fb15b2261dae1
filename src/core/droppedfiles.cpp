#include "droppedfiles.h"

#include "rawtext.h"
#include "translation.h"

#include <QSet>

#include <optional>

namespace qf {

namespace {

const QLatin1Char kSlash('/');

bool onThisComputer(const QUrl &url)
{
    return url.host().isEmpty() || url.host() == QLatin1String("localhost");
}

QString notFullPath()
{
    return qf::tr("unit1.sdropnotpath", "not the full path of a file on this computer");
}

// Why the URL names no local object; empty when it does. The path itself is read by
// localPath.
QString urlRefusal(const QUrl &url)
{
    if (!url.isLocalFile())
        return qf::tr("unit1.sdropnotfile", "not a file");
    if (!onThisComputer(url))
        return qf::tr("unit1.sdropotherhost", "a file of another computer");
    if (url.hasQuery() || url.hasFragment() || !url.path().startsWith(kSlash))
        return notFullPath();
    return {};
}

// The path's bytes, each part decoded on its own: a "%2F" inside a part would otherwise
// become a "/" that moves the upload into another folder, a "%00" would cut the name
// short where the client reads it. None, with the reason, for such a part and for "."
// and "..", which no file manager writes into a file URL.
std::optional<QByteArray> localPath(const QUrl &url, QString *refusal)
{
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    QByteArray path;
    for (const QByteArray &part : encoded.split('/')) {
        if (part.isEmpty())
            continue; // the path's start and end, or "//"
        const QByteArray name = QByteArray::fromPercentEncoding(part);
        if (name.contains('/') || name.contains('\0')) {
            *refusal = qf::tr("unit1.sdropbadname", "a name holds \"/\" or a zero byte");
            return std::nullopt;
        }
        if (name == "." || name == "..") {
            *refusal = notFullPath();
            return std::nullopt;
        }
        path += '/' + name;
    }
    return path.isEmpty() ? QByteArray("/") : path;
}

UploadNode nodeOf(const QByteArray &path)
{
    const QString textPath = decodeRaw(path);
    const QString name = textPath.mid(textPath.lastIndexOf(kSlash) + 1);
    return {textPath, name.isEmpty() ? textPath : name};
}

bool holdsFolderAsWritten(QString path, QString folder)
{
    while (path.size() > 1 && path.endsWith(kSlash))
        path.chop(1);
    while (folder.size() > 1 && folder.endsWith(kSlash))
        folder.chop(1);
    if (path == folder || path == QString(kSlash))
        return true;
    return folder.startsWith(path + kSlash);
}

} // namespace

DroppedFiles readDroppedFiles(const QList<QUrl> &urls)
{
    DroppedFiles dropped;
    QSet<QByteArray> seen;
    for (const QUrl &url : urls) {
        QString refusal = urlRefusal(url);
        std::optional<QByteArray> path;
        if (refusal.isEmpty())
            path = localPath(url, &refusal);
        if (!path) {
            dropped.refused << url.toString(QUrl::RemovePassword) + QStringLiteral(" (") + refusal +
                                   QLatin1Char(')');
            continue;
        }
        if (seen.contains(*path))
            continue;
        seen.insert(*path);
        dropped.nodes << nodeOf(*path);
    }
    return dropped;
}

bool namesFiles(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

QStringList pathsHoldingFolder(const QStringList &paths, const QString &folder)
{
    const QString resolvedFolder = resolvedPath(folder);
    QStringList holding;
    for (const QString &path : paths) {
        if (holdsFolderAsWritten(path, folder) ||
            holdsFolderAsWritten(resolvedPath(path), resolvedFolder))
            holding << path;
    }
    return holding;
}

} // namespace qf
