#include "droppedfiles.h"

#include <QSet>

namespace qf {

QList<UploadNode> uploadNodesFromUrls(const QList<QUrl> &urls)
{
    QList<UploadNode> nodes;
    QSet<QString> seen;
    for (const QUrl &url : urls) {
        // A file on another host is not on this computer, whatever its path says.
        const bool thisComputer = url.host().isEmpty() || url.host() == QLatin1String("localhost");
        if (!url.isLocalFile() || !thisComputer)
            continue;
        QString path = url.path(QUrl::FullyDecoded);
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.isEmpty() || seen.contains(path))
            continue;
        seen.insert(path);
        nodes.append({path, name});
    }
    return nodes;
}

} // namespace qf
