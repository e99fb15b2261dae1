#pragma once

// Local files as the download tests set them up and look at them afterwards: old bytes
// that must survive, part files that must not be left behind.

#include "partfiles.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qf::test {

// Writes `content` to `path`, making its folders first.
inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// `size` bytes that differ from file to file (by `seed`) and repeat nowhere near, so that
// a file cut short, shifted or mixed with another never compares equal.
inline QByteArray pattern(qsizetype size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 131 + seed * 17 + i / 251) & 0xff);
    return data;
}

// The file's bytes; "<unreadable>" when it cannot be read (or is missing), which no test writes.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The permission bits of `path` itself (a link is not followed).
inline mode_t modeOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// The names of our part files in `folder`, whatever their type.
inline QStringList partFilesIn(const QString &folder)
{
    QStringList parts;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                     QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (qf::isPartFileName(name))
            parts << name;
    }
    return parts;
}

// Every file and folder below `root`, relative, folders ending in "/", part files included.
inline QStringList treeOf(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        out << (it.fileInfo().isDir() ? relative + QLatin1Char('/') : relative);
    }
    out.sort();
    return out;
}

// The id of a process that has ended: the owner of a stale part file.
inline qint64 deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace qf::test
