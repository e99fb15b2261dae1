#include "transfersettings.h"

#include "error.h"
#include "folderlisting.h"
#include "inifile.h"
#include "textutil.h"
#include "translation.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

// Not IniFile::save: QSaveFile commits a file whose buffered write stopped part-way (a full
// disk), which would replace the settings with their first bytes and lose the window's
// geometry. Written unbuffered, a short write shows, and the old file stays unless every
// byte arrived. The lines are joined as IniFile::save joins them.
void saveWhole(const QString &confPath, const QStringList &lines)
{
    QByteArray data;
    for (const QString &line : lines)
        data += line.toUtf8() + '\n';
    QSaveFile file(confPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWrite(confPath, file.errorString());
    for (qint64 done = 0; done < data.size();) {
        // The first short write says nothing; the next one fails with the system's reason.
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0)
            failWrite(confPath, file.errorString()); // the unfinished copy is discarded
        done += written;
    }
    if (!file.commit())
        failWrite(confPath, file.errorString());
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
    saveWhole(confPath, ini.lines());
}

} // namespace qf
