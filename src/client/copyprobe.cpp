/*
 * Finds how far a process has read a file by looking through its open descriptors under /proc for
 * one that links to the path, then taking the position from that descriptor's fdinfo entry. A
 * separate stat call gives a file's present size. Both answer 0 on failure, so 0 can also mean a
 * file at its start or an empty one.
 */
#include "copyprobe.h"

#include "copyprogress.h"
#include "rawtext.h"

#include <QByteArray>
#include <QFile>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

QByteArray linkTarget(const QByteArray &link)
{
    char buffer[4096];
    // readlink writes no terminating zero, so the returned length has to bound the copy.
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    return length > 0 ? QByteArray(buffer, length) : QByteArray();
}

} // namespace

quint64 clientReadPosition(qint64 pid, const QString &path)
{
    if (pid <= 0)
        return 0;
    char real[PATH_MAX];
    // The links in /proc hold resolved absolute paths, so a relative or symlinked path would not
    // match as given.
    const QByteArray wanted =
        ::realpath(encodeRaw(path).constData(), real) ? QByteArray(real) : encodeRaw(path);
    const QByteArray base = "/proc/" + QByteArray::number(pid);
    DIR *fds = ::opendir((base + "/fd").constData());
    if (!fds)
        return 0;
    QByteArray found;
    while (const dirent *entry = ::readdir(fds)) {
        const QByteArray fd(entry->d_name);
        // The first match wins, even if the process has the file open more than once.
        if (fd != "." && fd != ".." && linkTarget(base + "/fd/" + fd) == wanted) {
            found = fd;
            break;
        }
    }
    ::closedir(fds);
    if (found.isEmpty())
        return 0;
    QFile info(QString::fromLatin1(base + "/fdinfo/" + found));
    if (!info.open(QIODevice::ReadOnly))
        return 0;
    return fdinfoPosition(info.read(4096)).value_or(0);
}

quint64 currentFileSize(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(encodeRaw(path).constData(), &info) != 0)
        return 0;
    return quint64(info.st_size);
}

} // namespace qf
