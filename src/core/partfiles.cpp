#include "partfiles.h"

#include "rawtext.h"

#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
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

QByteArray processName(const QByteArray &pid)
{
    QFile comm(QByteArrayLiteral("/proc/") + pid + QByteArrayLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return comm.readAll().trimmed();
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
    const QString base = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) +
                         kPrefix + QString::number(::getpid()) + QLatin1Char('-');
    int lastError = EEXIST;
    for (int attempt = 0; attempt < kCreateAttempts && lastError == EEXIST; ++attempt) {
        const QString path = base +
                             QString::number(QRandomGenerator::global()->generate(), 16)
                                 .rightJustified(kRandomDigits, QLatin1Char('0')) +
                             kSuffix;
        const int fd =
            ::open(encodeRaw(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        lastError = errno;
    }
    if (error)
        *error = errnoText(lastError);
    return {};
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

bool partOwnerRunning(qint64 pid)
{
    if (pid == ::getpid())
        return true;
    const QByteArray name = processName(QByteArray::number(pid));
    if (name.isEmpty())
        return false; // no such process
    return name == "quillfold" || name == processName("self");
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
        if (!isPartFileName(decodeRaw(entry->d_name), &pid) || partOwnerRunning(pid))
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
    if (::rename(encodedPart.constData(), encodedTarget.constData()) == 0)
        return true;
    if (error)
        *error = errnoText(errno);
    return false;
}

} // namespace qf
