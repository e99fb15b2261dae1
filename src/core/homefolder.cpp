/*
 * Picks the home folder from environment variables, with a fixed fallback, and makes it end in
 * "/".
 */
#include "homefolder.h"

namespace qf {

QString homeFolderFrom(const QProcessEnvironment &env)
{
    QString folder = env.value(QStringLiteral("HOME"));
    // A HOME that is set but empty counts as missing, so the temporary folders are tried.
    if (folder.isEmpty()) {
        for (const char *name : {"TEMP", "TMP", "TMPDIR"}) {
            folder = env.value(QString::fromLatin1(name));
            if (!folder.isEmpty())
                break;
        }
    }
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp/");
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString homeFolder()
{
    static const QString folder = homeFolderFrom(QProcessEnvironment::systemEnvironment());
    return folder;
}

} // namespace qf
