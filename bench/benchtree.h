#pragma once

// The shape of the trees the copy benchmarks send: `root`, a level of folders below it and
// a level below each of those (as in a photo or source tree), `folders` in all.

#include <QDir>
#include <QString>
#include <QStringList>

namespace qf::bench {

// Makes the folders and returns them, `root` first; the files are spread over them.
inline QStringList makeTreeFolders(const QString &root, int folders)
{
    QStringList all{root};
    const int firstLevel = qMax(1, folders / 8);
    for (int i = 0; i < firstLevel && all.size() < folders; ++i)
        all << root + QStringLiteral("/group %1").arg(i);
    for (int i = 0; all.size() < folders; ++i)
        all << all.at(1 + i % firstLevel) + QStringLiteral("/sub %1").arg(i);
    for (const QString &folder : all)
        QDir().mkpath(folder);
    return all;
}

} // namespace qf::bench
