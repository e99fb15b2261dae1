/*
 * Builds the window title from the parts that are known, leaving out an empty folder name or login
 * together with its separator.
 */
#include "windowtitle.h"

#include "appinfo.h"
#include "rawtext.h"
#include "serveraddress.h"

#include <QStringList>
#include <QUrl>

namespace qf {

namespace {

QString lastSegment(const QString &path)
{
    // Skipping empty parts lets "/dav/Photos/" give "Photos" despite the trailing slash; "/" gives
    // an empty name.
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

QString folderName(const QString &serverAddress, const QString &remoteFolder)
{
    if (remoteFolder != QLatin1String("."))
        return displayText(lastSegment(remoteFolder));
    // Decoded for reading: an address ending in "/My%20Photos" shows as "My Photos".
    const QString path = QUrl(serverAddress).path(QUrl::FullyDecoded);
    return lastSegment(path);
}

} // namespace

QString windowTitle(const QString &serverAddress, const QString &remoteFolder, const QString &login)
{
    const QString host = serverHost(serverAddress);
    if (host.isEmpty())
        return applicationTitle();
    QStringList parts;
    if (const QString folder = folderName(serverAddress, remoteFolder); !folder.isEmpty())
        parts << folder;
    parts << (login.isEmpty() ? host : login + QLatin1Char('@') + host);
    parts << QStringLiteral("Quillfold");
    return parts.join(QStringLiteral(" \u2014 "));
}

} // namespace qf
