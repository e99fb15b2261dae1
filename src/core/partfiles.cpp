#include "partfiles.h"

#include "rawtext.h"
#include "translation.h"

#include <QByteArray>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

constexpr QLatin1StringView kPrefix(".quillfold-");
constexpr QLatin1StringView kSuffix(".part");
constexpr int kCreateAttempts = 100;
constexpr int kRandomDigits = 8; // a 32-bit random number in lower-case hexadecimal
constexpr int kPidDigits = std::numeric_limits<pid_t>::digits10 + 1;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The names of the part files this process made that are still in use: several runs may
// download into one folder, and one's tidying must not take another's file.
struct PartsInUse
{
    QMutex mutex;
    std::set<QByteArray> names;
};

PartsInUse &partsInUse()
{
    static PartsInUse parts;
    return parts;
}

QByteArray baseNameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

void useName(const QByteArray &name)
{
    QMutexLocker lock(&partsInUse().mutex);
    partsInUse().names.insert(name);
}

bool nameInUse(const QByteArray &name)
{
    QMutexLocker lock(&partsInUse().mutex);
    return partsInUse().names.count(name) != 0;
}

QByteArray newPartName()
{
    return (kPrefix + QString::number(::getpid()) + QLatin1Char('-') +
            QString::number(QRandomGenerator::global()->generate(), 16)
                .rightJustified(kRandomDigits, QLatin1Char('0')) +
            kSuffix)
        .toLatin1();
}

// Makes a new part file with `open` (given a name, returns a descriptor or -1 with errno
// set); the name it was made under, or nothing with `error` set.
template <typename Open> std::optional<QByteArray> makePart(Open open, QString *error)
{
    int lastError = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && lastError == EEXIST; ++attempt) {
        const QByteArray name = newPartName();
        useName(name); // before it exists: no tidying may take it meanwhile
        const int fd = open(name);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        lastError = errno;
        forgetPartFile(QString::fromLatin1(name));
    }
    if (error)
        *error = errnoText(lastError);
    return std::nullopt;
}

} // namespace

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString createPartFile(const QString &folder, QString *error)
{
    const QByteArray base =
        encodeRaw(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    const auto name = makePart(
        [&base](const QByteArray &name) {
            return ::open((base + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        },
        error);
    return name ? decodeRaw(base + *name) : QString();
}

bool createPartFileAt(int folderFd, QString *name, QString *error)
{
    const auto made = makePart(
        [folderFd](const QByteArray &name) {
            return ::openat(folderFd, name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        },
        error);
    if (made)
        *name = QString::fromLatin1(*made);
    return made.has_value();
}

void forgetPartFile(const QString &path)
{
    QMutexLocker lock(&partsInUse().mutex);
    partsInUse().names.erase(baseNameOf(encodeRaw(path)));
}

bool isPartFileName(const QString &name, qint64 *pid)
{
    // Exactly what createPartFile writes: ".quillfold-", the process id in decimal without
    // a leading zero, "-", eight lower-case hexadecimal digits, ".part". Anything else is
    // not ours, however much it looks like it (".quillfold-1-notes.part").
    static const QRegularExpression exact(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(kPrefix) +
        QStringLiteral("([1-9][0-9]{0,%1})-[0-9a-f]{%2}").arg(kPidDigits - 1).arg(kRandomDigits) +
        QRegularExpression::escape(kSuffix)));
    const QRegularExpressionMatch match = exact.match(name);
    if (!match.hasMatch())
        return false;
    const qint64 number = match.capturedView(1).toLongLong();
    if (number > std::numeric_limits<pid_t>::max())
        return false;
    if (pid)
        *pid = number;
    return true;
}

int removeStalePartFiles(const QString &folder)
{
    const QByteArray encodedFolder = encodeRaw(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(encodedFolder.constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        qint64 pid = 0;
        if (!isPartFileName(decodeRaw(entry->d_name), &pid) || pid != ::getpid() ||
            nameInUse(entry->d_name))
            continue;
        struct stat info = {};
        // Only plain files of this user: never what someone else put there under our name.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
            continue;
        if (::unlinkat(dirFd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

QString downloadDestination(const QString &target)
{
    const QByteArray encoded = encodeRaw(target);
    struct stat info = {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return target;
    return resolvedPath(target); // a link that leads nowhere is replaced itself
}

bool replaceWithPartFile(const QString &part, const QString &target, QString *error)
{
    const QByteArray encodedPart = encodeRaw(part);
    const QByteArray encodedTarget = encodeRaw(downloadDestination(target));
    struct stat old = {};
    if (::stat(encodedTarget.constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::chmod(encodedPart.constData(), old.st_mode & 07777);
    if (::rename(encodedPart.constData(), encodedTarget.constData()) == 0) {
        forgetPartFile(part);
        return true;
    }
    if (error)
        *error = errnoText(errno);
    return false;
}

namespace {

QString linkRefusal(const QString &relative)
{
    return qf::tr("unit1.sfolderlinkrefused",
                  "%1 is a symbolic link to a folder, not followed; nothing was written there")
        .arg(relative);
}

// Opens `name` in the folder `parent` as a folder without following a link; -1 with
// `error` set, naming `shown` when it is a link.
int openStep(int parent, const QByteArray &name, const QString &shown, QString *error)
{
    const int fd =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    const int why = errno;
    struct stat info = {};
    // O_NOFOLLOW on a link gives ELOOP, or ENOTDIR with O_DIRECTORY.
    if (::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
        *error = linkRefusal(shown);
    else
        *error = errnoText(why);
    return -1;
}

} // namespace

int openFolderBelow(const QString &base, const QString &relative, QString *error)
{
    QString ignored;
    QString &why = error ? *error : ignored;
    int fd = ::open(encodeRaw(base.isEmpty() ? QStringLiteral(".") : base).constData(),
                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errnoText(errno);
        return -1;
    }
    QString walked;
    for (const QString &step : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked = walked.isEmpty() ? step : walked + QLatin1Char('/') + step;
        const int next = openStep(fd, encodeRaw(step), walked, &why);
        ::close(fd);
        if (next < 0)
            return -1;
        fd = next;
    }
    return fd;
}

bool makeFolderBelow(const QString &base, const QString &relative, QString *error)
{
    const int parent = openFolderBelow(
        base, folderOf(relative) == QLatin1String(".") ? QString() : folderOf(relative), error);
    if (parent < 0)
        return false;
    const QByteArray name = encodeRaw(relative.mid(relative.lastIndexOf(QLatin1Char('/')) + 1));
    bool made = ::mkdirat(parent, name.constData(), 0777) == 0;
    if (!made && errno == EEXIST) {
        // What is there must be a folder itself, not a link to one.
        const int there = openStep(parent, name, relative, error);
        made = there >= 0;
        if (made)
            ::close(there);
    } else if (!made && error) {
        *error = errnoText(errno);
    }
    ::close(parent);
    return made;
}

bool stillFolderBelow(const QString &base, const QString &relative, int folderFd)
{
    const int now = openFolderBelow(base, relative, nullptr);
    if (now < 0)
        return false;
    struct stat there = {};
    struct stat held = {};
    const bool same = ::fstat(now, &there) == 0 && ::fstat(folderFd, &held) == 0 &&
                      there.st_dev == held.st_dev && there.st_ino == held.st_ino;
    ::close(now);
    return same;
}

bool replaceWithPartFileAt(int folderFd, const QString &part, const QString &target, QString *error)
{
    const QByteArray partName = encodeRaw(part);
    const QByteArray targetName = encodeRaw(target);
    struct stat old = {};
    if (::fstatat(folderFd, targetName.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        ::fchmodat(folderFd, partName.constData(), old.st_mode & 07777, 0);
    if (::renameat(folderFd, partName.constData(), folderFd, targetName.constData()) == 0) {
        forgetPartFile(part);
        return true;
    }
    if (error)
        *error = errnoText(errno);
    return false;
}

} // namespace qf
