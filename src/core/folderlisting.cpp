/*
 * Reads a folder into a sorted list of visible entries, folders first, and holds the path and name
 * helpers that go with it. Names stay raw bytes while they are read and compared, and become
 * QString only when the result is built. The QString overload of the name order encodes back to
 * bytes, so both overloads sort alike.
 */
#include "folderlisting.h"

#include "error.h"
#include "rawtext.h"
#include "translation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace qf {

namespace {

// Byte weights of the name order: a-z weigh as A-Z, every other byte as itself.
constexpr std::array<unsigned char, 256> makeFoldTable()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - ('a' - 'A') : i);
    return table;
}
constexpr std::array<unsigned char, 256> foldTable = makeFoldTable();

// Names are kept in one buffer while the folder is read and sorted, so that a folder of
// a hundred thousand entries costs no allocation per entry until the names are handed out.
struct RawEntry
{
    // An offset, not a pointer, since the name buffer may move as it grows.
    qsizetype offset;
    qsizetype length;
    bool isFolder;
};

} // namespace

bool isHiddenName(QByteArrayView name)
{
    // ".profile" is hidden, "..data" is not; a lone "." counts as hidden.
    return !name.isEmpty() && name[0] == '.' && (name.size() < 2 || name[1] != '.');
}

bool isHiddenName(const QString &name)
{
    return !name.isEmpty() && name[0] == QLatin1Char('.') &&
           (name.size() < 2 || name[1] != QLatin1Char('.'));
}

bool entryNameLess(QByteArrayView a, QByteArrayView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const unsigned char x = foldTable[static_cast<unsigned char>(a[i])];
        const unsigned char y = foldTable[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y;
    }
    // With an equal common part the shorter name comes first: "ab" before "ABC". "ab" and "AB" are
    // equivalent.
    return a.size() < b.size();
}

bool entryNameLess(const QString &a, const QString &b)
{
    return entryNameLess(QByteArrayView(encodeRaw(a)), QByteArrayView(encodeRaw(b)));
}

QString folderPart(const QString &path)
{
    // The later separator of either kind wins; with neither, both searches give -1 and the result
    // is empty.
    const qsizetype last =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.left(last + 1);
}

bool endsWithSeparator(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'));
}

bool folderExists(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a folder counts; any failure, such as denied access, gives
    // false.
    return ::stat(encodeRaw(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeFolder(const QString &path)
{
    if (::mkdir(encodeRaw(path).constData(), 0777) != 0) {
        // Saved at once, because the calls that build the message may change errno.
        const int cause = errno;
        throw Error(qf::tr("unit1.smkdirfailed", "Unable to create directory \"%1\": %2")
                        .arg(displayText(path), QString::fromLocal8Bit(std::strerror(cause))));
    }
}

QList<FolderEntry> readFolder(const QString &path, int *error)
{
    // Cleared first, so the caller can tell an empty folder (0) from one that could not be opened.
    if (error)
        *error = 0;
    const QByteArray encoded = encodeRaw(path);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir) {
        if (error)
            *error = errno;
        return {};
    }
    const int dirFd = ::dirfd(dir);

    std::vector<char> names;
    std::vector<RawEntry> raw;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // Same rule as isHiddenName: "..data" stays in the list.
        if (name[0] == '.' && name[1] != '.')
            continue; // hidden
        bool isFolder = false;
        switch (entry->d_type) {
        case DT_DIR:
            isFolder = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // A link counts by what it leads to; a broken one is a file. File systems
            // that do not report the type are asked per entry.
            struct stat st;
            isFolder = ::fstatat(dirFd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            break;
        }
        default:
            break;
        }
        const qsizetype length = static_cast<qsizetype>(std::strlen(name));
        raw.push_back({static_cast<qsizetype>(names.size()), length, isFolder});
        names.insert(names.end(), name, name + length);
    }
    ::closedir(dir);

    // Taken only after the last insert, when the buffer no longer moves.
    const char *base = names.data();
    // Stable, so names that differ only in letter case keep the order in which the folder gave
    // them.
    std::stable_sort(raw.begin(), raw.end(), [base](const RawEntry &a, const RawEntry &b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return entryNameLess(QByteArrayView(base + a.offset, a.length),
                             QByteArrayView(base + b.offset, b.length));
    });

    QList<FolderEntry> result;
    result.reserve(static_cast<qsizetype>(raw.size()));
    for (const RawEntry &entry : raw)
        result.append(
            {decodeRaw(QByteArrayView(base + entry.offset, entry.length)), entry.isFolder});
    return result;
}

} // namespace qf
