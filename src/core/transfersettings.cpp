#include "transfersettings.h"

#include "error.h"
#include "folderlisting.h"
#include "inifile.h"
#include "textutil.h"
#include "translation.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace qf {

namespace {

int clampedClients(qint64 clients)
{
    return int(std::clamp<qint64>(clients, 1, kMaxParallelTransfers));
}

// IniFile takes a file it cannot read for an empty one; writing that back would drop the
// window's geometry and whatever else the file holds, so such a file is not written.
void requireReadable(const QString &confPath)
{
    if (!QFileInfo::exists(confPath))
        return;
    QFile file(confPath);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(
            tr("tconfigform.sreadfailed", "Cannot read %1: %2").arg(confPath, file.errorString()));
}

[[noreturn]] void failWrite(const QString &confPath, const QString &why)
{
    throw Error(tr("tconfigform.swritefailed", "Cannot write %1: %2").arg(confPath, why));
}

} // namespace

int readParallelTransfers(const QString &confPath)
{
    IniFile ini(confPath);
    ini.load();
    const std::optional<QString> text = ini.value(kTransfersSection, kParallelTransfersKey);
    bool ok = false;
    const qint64 clients = trimControl(text.value_or(QString())).toLongLong(&ok, 10);
    return ok ? clampedClients(clients) : kDefaultParallelTransfers;
}

void writeParallelTransfers(const QString &confPath, int clients)
{
    const QString folder = QFileInfo(confPath).absolutePath();
    if (!folderExists(folder))
        makeFolder(folder);
    requireReadable(confPath);
    IniFile ini(confPath);
    ini.load();
    ini.setValues(kTransfersSection,
                  {{kParallelTransfersKey, QString::number(clampedClients(clients))}});
    QString why;
    if (!ini.save(&why))
        failWrite(confPath, why);
}

} // namespace qf
