#include "downloadparts.h"

#include "argquote.h"
#include "partfiles.h"
#include "rawtext.h"
#include "scriptwords.h"
#include "translation.h"

#include <sys/stat.h>

#include <unistd.h>

namespace qf {

namespace {

constexpr QLatin1StringView kPartEnd(".part");

QString baseName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

DownloadParts::DownloadParts() : m_marker(QStringLiteral(".quillfold-%1-").arg(qint64(::getpid())))
{
}

DownloadParts::~DownloadParts()
{
    QMutexLocker lock(&m_mutex);
    for (const Part &part : std::as_const(m_parts))
        discard(part);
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
        if (!m_tidiedFolders.contains(folder)) {
            m_tidiedFolders.insert(folder);
            tidy = true;
        }
    }
    if (tidy)
        removeStalePartFiles(folder);
    const QString part = createPartFile(folder, failure);
    if (part.isEmpty())
        return std::nullopt;
    {
        // Known before the line reaches the client: its echo already shows the target.
        QMutexLocker lock(&m_mutex);
        m_parts.insert(line, {part, target});
        m_byName.insert(baseName(part), {part, target});
    }
    return words.first() + QLatin1Char(' ') + quoteArgument(words.at(1)) + QLatin1Char(' ') +
           quoteArgument(part);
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
    // The client's word is not all: a transfer cut short must not take the target's place.
    struct stat info = {};
    if (expected && ::stat(encodeRaw(part.path).constData(), &info) == 0 &&
        quint64(info.st_size) < *expected) {
        discard(part);
        return LineOutcome::failed(
            qf::tr("unit1.sdownloadshort", "only %1 of the listed %2 bytes arrived")
                .arg(qint64(info.st_size))
                .arg(*expected));
    }
    QString error;
    if (replaceWithPartFile(part.path, part.target, &error))
        return outcome;
    discard(part);
    return LineOutcome::failed(error);
}

QString DownloadParts::partFile(int line) const
{
    QMutexLocker lock(&m_mutex);
    return m_parts.value(line).path;
}

void DownloadParts::discard(const Part &part) const
{
    ::unlink(encodeRaw(part.path).constData());
}

QString DownloadParts::showTargets(const QString &text) const
{
    // Most lines of the log name no part file: they cost no lock.
    if (!text.contains(m_marker))
        return text;
    QSet<QString> names;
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
    for (const Part &part : std::as_const(shownParts)) {
        // The client echoes the line as written, quotes and all, and names the file bare.
        shown.replace(quoteArgument(part.path), quoteArgument(part.target));
        shown.replace(part.path, part.target);
    }
    return shown;
}

} // namespace qf
