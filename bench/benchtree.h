#pragma once

// The trees the copy benchmarks send: `root`, a level of folders below it and a level
// below each of those (as in a photo or source tree), `folders` in all, with files of
// 1-4 KiB spread evenly over them; and the check that a copy of such a tree is whole.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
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

// Between 1 and 4 KiB, different from file to file, so that the transfers are not all
// alike and a file that lands in another's place is told apart.
inline QByteArray treeFileContent(int index)
{
    const int size = 1024 + (index * 797) % 3073;
    QByteArray content(size, '\0');
    for (int i = 0; i < size; ++i)
        content[i] = char('a' + (index + i) % 26);
    return content;
}

// Makes the tree with `files` files below `root`; returns the bytes written, or -1 when a
// file could not be written.
inline qint64 makeTree(const QString &root, int files, int folders)
{
    const QStringList all = makeTreeFolders(root, folders);
    qint64 bytes = 0;
    for (int i = 0; i < files; ++i) {
        QFile file(all.at(i % all.size()) +
                   QStringLiteral("/file_%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        const QByteArray content = treeFileContent(i);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return -1;
        bytes += content.size();
    }
    return bytes;
}

// The files below `root`, hidden ones included, as paths relative to it.
inline QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    files.sort();
    return files;
}

// "3 missing (a, b, c)", naming the first few; empty when `names` is.
inline QString namedCount(const QStringList &names, const char *what)
{
    if (names.isEmpty())
        return QString();
    QString text = QStringLiteral("%1 %2 (").arg(names.size()).arg(QLatin1String(what));
    text += names.mid(0, 3).join(QStringLiteral(", "));
    return text + (names.size() > 3 ? QStringLiteral(", ...)") : QStringLiteral(")"));
}

// Empty when every file below `from` has a copy with the same bytes at the same place
// below `to` and `to` holds no other file (no part file left behind, nothing misplaced);
// otherwise what is wrong, naming the first files concerned.
inline QString treeDifference(const QString &from, const QString &to)
{
    const QStringList sources = filesBelow(from);
    const QStringList copies = filesBelow(to);
    const QSet<QString> sourceSet(sources.cbegin(), sources.cend());
    const QSet<QString> copySet(copies.cbegin(), copies.cend());
    QStringList missing, different, extra;
    for (const QString &name : sources) {
        QFile original(from + QLatin1Char('/') + name);
        QFile copy(to + QLatin1Char('/') + name);
        if (!copySet.contains(name))
            missing << name;
        else if (!original.open(QIODevice::ReadOnly) || !copy.open(QIODevice::ReadOnly) ||
                 original.readAll() != copy.readAll())
            different << name;
    }
    for (const QString &name : copies) {
        if (!sourceSet.contains(name))
            extra << name;
    }
    if (missing.isEmpty() && different.isEmpty() && extra.isEmpty())
        return QString();
    QStringList pieces{QStringLiteral("%1 of %2 files copied whole")
                           .arg(sources.size() - missing.size() - different.size())
                           .arg(sources.size())};
    for (const QString &piece :
         {namedCount(missing, "missing"), namedCount(different, "with other bytes"),
          namedCount(extra, "not in the source")}) {
        if (!piece.isEmpty())
            pieces << piece;
    }
    return pieces.join(QStringLiteral("; "));
}

} // namespace qf::bench
