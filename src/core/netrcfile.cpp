#include "netrcfile.h"

#include "error.h"
#include "netrcsyntax.h"
#include "serveraddress.h"
#include "textutil.h"
#include "translation.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

using netrc::isBlank;
using netrc::Item;
using netrc::parse;
using netrc::Parsed;

qsizetype startOfLine(const QByteArray &text, qsizetype pos)
{
    const qsizetype nl = pos > 0 ? text.lastIndexOf('\n', pos - 1) : -1;
    return nl + 1;
}

// Offset just past the line break of the line holding `pos` (or the text's end).
qsizetype endOfLine(const QByteArray &text, qsizetype pos)
{
    const qsizetype nl = text.indexOf('\n', pos);
    return nl < 0 ? text.size() : nl + 1;
}

bool onlyBlanks(const QByteArray &text, qsizetype from, qsizetype to)
{
    return std::all_of(text.constBegin() + from, text.constBegin() + to, isBlank);
}

// A change of the old text: the bytes from `from` to `to` give way to `text`.
struct Edit
{
    qsizetype from;
    qsizetype to;
    QByteArray text;
};

// The client takes the first `machine` entry of the server's host, so those entries get the
// new login and password in place of their values; a missing keyword is added behind the
// entry's last login or its name.
QList<Edit> machineEdits(const Parsed &parsed, const QString &host, const QByteArray &login,
                         const QByteArray &password)
{
    QList<Edit> edits;
    if (host.isEmpty())
        return edits;
    for (qsizetype e = 0; e < parsed.entries.size(); ++e) {
        const NetrcEntry &entry = parsed.entries[e];
        if (entry.isDefault || entry.machine != host)
            continue;
        qsizetype nameEnd = -1;
        qsizetype loginEnd = -1;
        bool hasPassword = false;
        for (const Item &item : parsed.items) {
            if (item.kind != Item::Value || item.entry != e)
                continue;
            if (item.role == Item::MachineName)
                nameEnd = item.end;
            else if (item.role == Item::LoginValue)
                edits.append({item.start, item.end, login});
            else if (item.role == Item::PasswordValue)
                edits.append({item.start, item.end, password});
            if (item.role == Item::LoginValue)
                loginEnd = item.end;
            hasPassword = hasPassword || item.role == Item::PasswordValue;
        }
        QByteArray added;
        if (loginEnd < 0)
            added += " login " + login;
        if (!hasPassword)
            added += " password " + password;
        if (!added.isEmpty())
            edits.append(
                {loginEnd >= 0 ? loginEnd : nameEnd, loginEnd >= 0 ? loginEnd : nameEnd, added});
    }
    return edits;
}

QByteArray applyEdits(const QByteArray &text, QList<Edit> edits)
{
    std::sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    });
    QByteArray out;
    qsizetype pos = 0;
    for (const Edit &edit : edits) {
        if (edit.from >= pos) {
            out += text.mid(pos, edit.from - pos);
            out += edit.text;
        }
        pos = std::max(pos, edit.to);
    }
    out += text.mid(pos);
    return out;
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failWrite(const QString &path, int error)
{
    throw Error(tr("tconfigform.swritefailed", "Cannot write %1: %2").arg(path, systemText(error)));
}

// What stands at a path instead of a regular file, in words.
QString kindOfNonFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return tr("tconfigform.skindfifo", "a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return tr("tconfigform.skinddevice", "a device");
    if (S_ISDIR(mode))
        return tr("tconfigform.skindfolder", "a folder");
    if (S_ISSOCK(mode))
        return tr("tconfigform.skindsocket", "a socket");
    return tr("tconfigform.skindother", "a special file");
}

QString notAFileText(const QString &path, mode_t mode)
{
    return tr("tconfigform.snetrcnotfile",
              "%1 is %2, not a regular file, so it was not read. Put a file there (the "
              "connection settings write one).")
        .arg(path, kindOfNonFile(mode));
}

QString tooLargeText(const QString &path)
{
    return tr("tconfigform.snetrctoolarge",
              "%1 is larger than %2 KB, so it was not read: no file of logins is that large.")
        .arg(path, QString::number(kNetrcReadLimit / 1024));
}

QString readFailureText(const QString &path, int error)
{
    return tr("tconfigform.sreadfailed", "Cannot read %1: %2").arg(path, systemText(error));
}

// Reads the open regular file `fd` up to one byte past the limit; false with `error` set
// when a read fails.
bool readLimited(int fd, QByteArray *content, int *error)
{
    char buffer[8192];
    while (content->size() <= kNetrcReadLimit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = errno;
            return false;
        }
        if (got == 0)
            break;
        content->append(buffer, got);
    }
    return true;
}

} // namespace

NetrcFileRead readNetrcFile(const QString &path)
{
    NetrcFileRead read;
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        read.exists = errno != ENOENT;
        if (read.exists)
            read.problem = readFailureText(path, errno);
        return read;
    }
    read.exists = true;
    if (!S_ISREG(info.st_mode)) {
        read.problem = notAFileText(path, info.st_mode);
        return read;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        read.problem = readFailureText(path, errno);
        return read;
    }
    // Whatever was put in its place meanwhile is looked at again.
    int error = 0;
    if (::fstat(fd, &info) != 0)
        read.problem = readFailureText(path, errno);
    else if (!S_ISREG(info.st_mode))
        read.problem = notAFileText(path, info.st_mode);
    else if (info.st_size > kNetrcReadLimit)
        read.problem = tooLargeText(path);
    else if (!readLimited(fd, &read.text, &error))
        read.problem = readFailureText(path, error);
    else if (read.text.size() > kNetrcReadLimit)
        read.problem = tooLargeText(path); // it grew while it was read
    ::close(fd);
    if (!read.problem.isEmpty())
        read.text.clear();
    return read;
}

QString netrcHoldsClient(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return notAFileText(path, info.st_mode);
    return {};
}

QByteArray readNetrcText(const QString &path)
{
    NetrcFileRead read = readNetrcFile(path);
    if (!read.problem.isEmpty())
        throw Error(read.problem);
    return std::move(read.text);
}

QList<NetrcEntry> parseNetrc(const QByteArray &text)
{
    return parse(text).entries;
}

std::optional<NetrcEntry> netrcDefaultEntry(const QByteArray &text)
{
    for (const NetrcEntry &entry : parseNetrc(text)) {
        if (entry.isDefault)
            return entry;
    }
    return std::nullopt;
}

std::optional<NetrcEntry> netrcEntryForHost(const QByteArray &text, const QString &host)
{
    for (const NetrcEntry &entry : parseNetrc(text)) {
        if (entry.isDefault || (!host.isEmpty() && entry.machine == host))
            return entry;
    }
    return std::nullopt;
}

NetrcCredentials readNetrcCredentials(const QString &path, const QString &host)
{
    const std::optional<NetrcEntry> entry = netrcEntryForHost(readNetrcFile(path).text, host);
    if (!entry)
        return {};
    return {entry->login, entry->password};
}

std::optional<QString> netrcServerAddress(const QByteArray &text)
{
    static const QByteArray key = QByteArrayLiteral("#server ");
    QStringList lines;
    for (const Item &item : parse(text).items) {
        if (item.kind != Item::Comment || startOfLine(text, item.start) != item.start)
            continue;
        const QByteArray comment = text.mid(item.start, item.end - item.start);
        if (comment.startsWith(key))
            lines << QString::fromUtf8(comment.mid(key.size()));
    }
    if (lines.isEmpty())
        return std::nullopt;
    return trimControl(lines.join(QLatin1Char('\n')));
}

std::optional<NetrcUnfinished> findUnfinishedEntry(const QByteArray &text)
{
    return parse(text).unfinished;
}

QString unfinishedEntryMessage(const QString &path, const NetrcUnfinished &unfinished)
{
    return tr("tconfigform.sunfinished",
              "Line %1 of %2 ends with \"%3\" but its value is missing, so nothing was "
              "written. Complete or remove that entry, then press OK again.")
        .arg(QString::number(unfinished.line), path, unfinished.keyword);
}

QByteArray netrcQuoteValue(const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    const bool plain = !bytes.isEmpty() && !bytes.startsWith('#') &&
                       std::none_of(bytes.constBegin(), bytes.constEnd(),
                                    [](char c) { return isBlank(c) || c == '"' || c == '\''; });
    if (plain)
        return bytes;

    // There are no escapes, so a quote character can only stand inside the other kind of
    // quotes: switch kinds whenever the next character is the one that would close the
    // current piece. An empty value becomes "" so that the next keyword is not taken for it.
    QByteArray out;
    char quote = 0;
    for (const char c : bytes) {
        if (c == quote || quote == 0) {
            if (quote)
                out += quote;
            quote = c == '"' ? '\'' : '"';
            out += quote;
        }
        out += c;
    }
    if (quote == 0)
        return QByteArrayLiteral("\"\"");
    out += quote;
    return out;
}

namespace {

void requireOneLine(const QString (&values)[3])
{
    for (const QString &value : values) {
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
            value.contains(QChar(0)))
            throw Error(tr("tconfigform.slinebreak",
                           "The server, the login and the password must fit on one line."));
    }
}

// The bytes of the default entry that starts at item `first` and runs up to item `next`;
// its macros are added to `macros`.
Edit defaultEntryRemoval(const QByteArray &oldText, const QList<Item> &items, qsizetype first,
                         qsizetype next, QList<QByteArray> *macros)
{
    qsizetype lastEnd = items[first].end;
    for (qsizetype k = first; k < next; ++k) {
        if (items[k].kind == Item::Comment)
            continue;
        lastEnd = std::max(lastEnd, items[k].end);
        // Macros of the old default entry go on with the new one, so that ftp still runs
        // them for the hosts the default entry covers.
        if (items[k].kind == Item::Macro)
            macros->append(oldText.mid(items[k].start, items[k].end - items[k].start));
    }
    const qsizetype lineStart = startOfLine(oldText, items[first].start);
    const bool wholeLines = onlyBlanks(oldText, lineStart, items[first].start);
    const qsizetype from = wholeLines ? lineStart : items[first].start;
    qsizetype to;
    if (next < items.size() && !oldText.mid(lastEnd, items[next].start - lastEnd).contains('\n'))
        to = items[next].start; // the next entry goes on on the same line
    else if (lastEnd > 0 && oldText.at(lastEnd - 1) == '\n')
        to = lastEnd; // a macro body ends with its line break
    else
        to = endOfLine(oldText, lastEnd);
    if (!wholeLines && to > from && oldText.at(to - 1) == '\n') {
        --to; // the line goes on with what stood before the entry
        if (to > from && oldText.at(to - 1) == '\r')
            --to;
    }
    return {from, to, {}};
}

// Every default entry goes: the new one is written at the end.
QList<Edit> defaultEntryRemovals(const QByteArray &oldText, const QList<Item> &items,
                                 QList<QByteArray> *macros)
{
    QList<Edit> edits;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].kind != Item::EntryStart || !items[i].isDefault)
            continue;
        qsizetype next = i + 1;
        while (next < items.size() && items[next].kind != Item::EntryStart)
            ++next;
        edits.append(defaultEntryRemoval(oldText, items, i, next, macros));
        i = next - 1;
    }
    return edits;
}

// Every line that names a server goes, or the address read would find more than one. Only
// a line that begins with "#server " names one; other comments stay as they are.
QList<Edit> serverLineRemovals(const QByteArray &oldText, const QList<Item> &items)
{
    QList<Edit> edits;
    for (const Item &item : items) {
        if (item.kind == Item::Comment && startOfLine(oldText, item.start) == item.start &&
            oldText.mid(item.start, item.end - item.start).startsWith("#server "))
            edits.append({item.start, endOfLine(oldText, item.start), {}});
    }
    return edits;
}

QByteArray defaultEntry(const QString (&values)[3], const QList<QByteArray> &macros)
{
    QByteArray text = "default\nlogin " + netrcQuoteValue(values[0]) + "\npassword " +
                      netrcQuoteValue(values[1]) + "\n#server " + values[2].toUtf8() + '\n';
    for (qsizetype m = 0; m < macros.size(); ++m) {
        QByteArray macro = macros[m];
        if (!macro.endsWith('\n'))
            macro += '\n';
        if (m + 1 < macros.size() && parse(macro).endsInMacro)
            macro += '\n';
        text += macro;
    }
    return text;
}

} // namespace

QByteArray composeNetrc(const QByteArray &oldText, const QString &login, const QString &password,
                        const QString &server)
{
    const QString values[] = {trimControl(login), password, trimControl(server)};
    requireOneLine(values);

    const Parsed parsed = parse(oldText);
    if (parsed.unfinished)
        throw Error(unfinishedEntryMessage(QStringLiteral("~/.netrc"), *parsed.unfinished));
    QList<QByteArray> defaultMacros;
    QList<Edit> edits = machineEdits(parsed, serverHost(values[2]), netrcQuoteValue(values[0]),
                                     netrcQuoteValue(values[1]));
    edits += defaultEntryRemovals(oldText, parsed.items, &defaultMacros);
    edits += serverLineRemovals(oldText, parsed.items);
    const QByteArray kept = applyEdits(oldText, edits);

    QByteArray text = onlyBlanks(kept, 0, kept.size()) ? QByteArray() : kept;
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    if (parse(text).endsInMacro)
        text += '\n'; // or the new entry would be read as part of the macro
    return text + defaultEntry(values, defaultMacros);
}

void writeFileAtomically(const QString &path, const QByteArray &content)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temporary = target + ".XXXXXX";
    // mkostemp creates the file with mode 0600 (less with a strict umask), so the password
    // is never readable by others, not even before fchmod.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        failWrite(path, errno);

    auto fail = [&](int error, bool open) {
        if (open)
            ::close(fd);
        ::unlink(temporary.constData());
        failWrite(path, error);
    };

    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        fail(errno, true);
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, true);
        }
        data += written;
        left -= written;
    }
    // Some file systems report a full disk only when the data reaches it.
    if (::fsync(fd) != 0)
        fail(errno, true);
    if (::close(fd) != 0)
        fail(errno, false);
    if (::rename(temporary.constData(), target.constData()) != 0)
        fail(errno, false);

    // The rename itself lasts over a crash only once the folder is on disk as well.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void saveNetrc(const QString &path, const QString &login, const QString &password,
               const QString &server)
{
    // Writing through a link keeps the user's own arrangement (a dotfiles repository, say)
    // instead of putting a plain file in the link's place.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString canonical = info.canonicalFilePath();
        target = canonical.isEmpty() ? info.symLinkTarget() : canonical;
    }
    const QByteArray old = readNetrcText(target);
    if (const std::optional<NetrcUnfinished> unfinished = findUnfinishedEntry(old))
        throw Error(unfinishedEntryMessage(path, *unfinished));
    writeFileAtomically(target, composeNetrc(old, login, password, server));
}

} // namespace qf
