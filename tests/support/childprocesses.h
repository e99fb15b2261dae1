#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace qf::test {

// The names of this process's living children (zombies left out), read from /proc.
inline QStringList childProcessNames()
{
    QStringList names;
    const QString self = QString::number(::getpid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const qsizetype open = text.indexOf('(');
        const qsizetype close = text.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = text.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(0) != "Z" && rest.at(1) == self.toLatin1())
            names << QString::fromUtf8(text.mid(open + 1, close - open - 1));
    }
    return names;
}

} // namespace qf::test
