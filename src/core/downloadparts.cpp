/*
 * Swaps the target of each download for a temporary part file and moves that file into place once
 * the client has finished. Prepare opens the target's folder, creates the part file there and
 * rewrites the script line, keeping a Part under the line number. Settle takes that Part out again
 * and either renames the file over the target or discards it. The open folder descriptor in the
 * Part ties the two steps together, since the client's path, the size check and the removal all go
 * through it. A second index by file name lets log text be translated even after a line is
 * settled.
 */
#include "downloadparts.h"

#include "argquote.h"
#include "partfiles.h"
#include "rawtext.h"
#include "scriptwords.h"
#include "translation.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

// Closes a part file name: showTargets reads a name from the marker up to and including this
// ending.
constexpr QLatin1StringView kPartEnd(".part");

QString baseName(const QString &path)
{
    // Without a "/" lastIndexOf gives -1, so mid(0) returns the whole text.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString replacedFolderReason(const QString &folder)
{
    return qf::tr("unit1.sfolderreplaced",
                  "the folder %1 was replaced during the copy; the file was not put there")
        .arg(folder);
}

} // namespace

// In process 4321 the marker is ".quillfold-4321-", so part files of other running processes do
// not match it.
DownloadParts::DownloadParts() : m_marker(QStringLiteral(".quillfold-%1-").arg(qint64(::getpid())))
{
}

DownloadParts::~DownloadParts()
{
    QMutexLocker lock(&m_mutex);
    for (const Part &part : std::as_const(m_parts))
        discard(part);
}

int DownloadParts::openTargetFolder(const QString &target, QString *targetName, QString *below,
                                    QString *failure) const
{
    // Below the target folder every folder on the way is opened without following a link;
    // only then may a link in the file's own place lead to the file it names.
    const QString base = m_targetFolder;
    if (!base.isEmpty() && target.startsWith(base)) {
        const QString relative = target.mid(base.size());
        const QString folder = relative.contains(QLatin1Char('/')) ? folderOf(relative) : QString();
        const int fd = openFolderBelow(base, folder, failure);
        if (fd < 0)
            return -1;
        // Equal paths mean no link has to be followed, so the descriptor just opened is kept.
        // Otherwise it is closed and the destination's own folder is opened further down, with
        // `below` left null.
        if (downloadDestination(target) == target) {
            *targetName = baseName(target);
            *below = folder.isEmpty() ? QStringLiteral("") : folder;
            return fd;
        }
        ::close(fd);
    }
    const QString destination = downloadDestination(target);
    *targetName = baseName(destination);
    const int fd =
        ::open(encodeRaw(folderOf(destination)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && failure)
        *failure = QString::fromLocal8Bit(std::strerror(errno));
    return fd;
}

std::optional<QString> DownloadParts::prepare(int line, const QString &text,
                                              const QStringList &words, QString *failure)
{
    if (commandWord(words) != QLatin1String("get") || words.size() != 3)
        return text;
    const QString &target = words.at(2);
    const QString folder = folderOf(downloadDestination(target));
    bool tidy = false;
    {
        QMutexLocker lock(&m_mutex);
        // The folder is marked under the lock and tidied after it is released, so a second caller
        // neither repeats the work nor waits for the disk.
        if (!m_tidiedFolders.contains(folder)) {
            m_tidiedFolders.insert(folder);
            tidy = true;
        }
    }
    if (tidy)
        removeStalePartFiles(folder);
    Part part;
    part.target = target;
    part.folderFd = openTargetFolder(target, &part.targetName, &part.below, failure);
    if (part.folderFd < 0)
        return std::nullopt;
    // No Part is stored yet, so nothing else would close the descriptor on this path.
    if (!createPartFileAt(part.folderFd, &part.name, failure)) {
        ::close(part.folderFd);
        return std::nullopt;
    }
    // With process 4321 and descriptor 7 the path starts "/proc/4321/fd/7/". It works only while
    // that descriptor is open, which is why settle or the destructor closes it, not this method.
    part.path =
        QStringLiteral("/proc/%1/fd/%2/").arg(qint64(::getpid())).arg(part.folderFd) + part.name;
    {
        // Known before the line reaches the client: its echo already shows the target.
        QMutexLocker lock(&m_mutex);
        m_parts.insert(line, part);
        m_byName.insert(part.name, part);
    }
    return words.first() + QLatin1Char(' ') + quoteArgument(words.at(1)) + QLatin1Char(' ') +
           quoteArgument(part.path);
}

void DownloadParts::expectSize(int line, quint64 size)
{
    QMutexLocker lock(&m_mutex);
    m_expectedSizes.insert(line, size);
}

LineOutcome DownloadParts::settle(int line, const LineOutcome &outcome)
{
    Part part;
    std::optional<quint64> expected;
    {
        QMutexLocker lock(&m_mutex);
        // Taking the Part out under the lock makes this call its sole owner: the destructor will
        // not discard it again, and a repeated settle returns the outcome unchanged.
        const auto found = m_parts.constFind(line);
        if (found == m_parts.cend())
            return outcome;
        part = *found;
        m_parts.erase(found);
        if (const auto size = m_expectedSizes.constFind(line); size != m_expectedSizes.cend())
            expected = *size;
    }
    if (outcome.state != LineState::Done) {
        discard(part);
        return outcome;
    }
    // A folder on the way swapped for a link or another folder since the line was
    // prepared: the file stays out of whatever the path leads to now.
    if (!part.below.isNull() && !stillFolderBelow(m_targetFolder, part.below, part.folderFd)) {
        discard(part);
        return LineOutcome::failed(
            replacedFolderReason(part.below.isEmpty() ? m_targetFolder : part.below));
    }
    // The client's word is not all: a transfer cut short must not take the target's place.
    struct stat info = {};
    // Only a shorter file fails: with 1000 bytes listed, 900 are refused while 1000 or 1200 pass.
    // Without a listed size the check is skipped.
    if (expected &&
        ::fstatat(part.folderFd, encodeRaw(part.name).constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        quint64(info.st_size) < *expected) {
        discard(part);
        return LineOutcome::failed(
            qf::tr("unit1.sdownloadshort", "only %1 of the listed %2 bytes arrived")
                .arg(qint64(info.st_size))
                .arg(*expected));
    }
    QString error;
    if (replaceWithPartFileAt(part.folderFd, part.name, part.targetName, &error)) {
        ::close(part.folderFd);
        return outcome;
    }
    discard(part);
    return LineOutcome::failed(error);
}

QString DownloadParts::partFile(int line) const
{
    QMutexLocker lock(&m_mutex);
    return m_parts.value(line).path;
}

// Unlinks before closing, because the name is resolved through the folder descriptor. The maps are
// left alone, so a caller must make sure the Part is not used again.
void DownloadParts::discard(const Part &part) const
{
    ::unlinkat(part.folderFd, encodeRaw(part.name).constData(), 0);
    forgetPartFile(part.name);
    ::close(part.folderFd);
}

QString DownloadParts::showTargets(const QString &text) const
{
    // Most lines of the log name no part file: they cost no lock.
    if (!text.contains(m_marker))
        return text;
    QSet<QString> names;
    // Collects each distinct name from marker to ending; without a later ending the search stops,
    // as no further marker could have one either.
    for (qsizetype at = text.indexOf(m_marker); at >= 0; at = text.indexOf(m_marker, at + 1)) {
        const qsizetype end = text.indexOf(kPartEnd, at);
        if (end < 0)
            break;
        names.insert(text.mid(at, end + kPartEnd.size() - at));
    }
    QList<Part> shownParts;
    {
        QMutexLocker lock(&m_mutex);
        for (const QString &name : std::as_const(names)) {
            const auto part = m_byName.constFind(name);
            if (part != m_byName.cend())
                shownParts << *part;
        }
    }
    QString shown = text;
    // The quoted form goes first: replacing the bare path first would leave the target inside
    // quotes made for another path.
    for (const Part &part : std::as_const(shownParts)) {
        // The client echoes the line as written, quotes and all, and names the file bare.
        shown.replace(quoteArgument(part.path), quoteArgument(part.target));
        shown.replace(part.path, part.target);
    }
    return shown;
}

} // namespace qf
