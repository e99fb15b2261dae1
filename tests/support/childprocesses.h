/*
 * Asks /proc which child processes the test has and which files a process holds open. Each call
 * takes a new look, so two calls may differ as processes come and go.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace qf::test {

struct ChildProcess
{
    qint64 pid;
    QString name;
};

// This process's living children (zombies left out), read from /proc.
inline QList<ChildProcess> childProcesses()
{
    QList<ChildProcess> children;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // Not every folder in /proc belongs to a process, and a process can end after the listing;
        // neither leaves a stat file to open.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        // For "7 (a b) S 5 ..." this gives "S", "5", ...: the state, then the parent's PID.
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(0) != "Z" && rest.at(1) == self.toLatin1())
            children.append(
                {pid.toLongLong(), QString::fromUtf8(text.mid(open + 1, close - open - 1))});
    }
    return children;
}

// The names of this process's living children.
inline QStringList childProcessNames()
{
    QStringList names;
    for (const ChildProcess &child : childProcesses())
        names << child.name;
    return names;
}

// The files process `pid` has open now, as the paths their descriptors name.
inline QStringList openFilesOf(qint64 pid)
{
    QStringList files;
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // QDir::System keeps links that lead to no existing path, such as a deleted file's, in the
    // listing.
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                   QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        if (!target.isEmpty())
            files << target;
    }
    return files;
}

} // namespace qf::test
