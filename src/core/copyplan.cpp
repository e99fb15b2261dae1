/*
 * Turns a local tree or a series of remote listings into a flat list of items, finds out what is
 * at their targets already, and writes the client's commands from the result. An upload goes
 * through addLocalTree(), RemoteFoldersToList to choose what to list, markRemoteTargets() and
 * uploadJob(); a download feeds addRemoteListing() folder by folder, then runs markLocalTargets()
 * and downloadJob(). The CopyPlan is the state these steps share. Marking has to come before the
 * job is made, because the jobs decide by `exists` and the two dates. Folders stand before their
 * contents throughout, and both the marking and the order of the commands depend on that.
 */
#include "copyplan.h"

#include "argquote.h"
#include "rawtext.h"
#include "targetcheck.h"
#include "translation.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {

const QChar kSlash = QLatin1Char('/');

// The slash test keeps "photos2/a.jpg" from counting as below "photos": both begin alike, but the
// character at index 6 is "2". The size test comes first so that at() stays within the string, and
// it also means a folder is not below itself.
bool isBelow(const QString &relative, const QString &folder)
{
    return relative.size() > folder.size() && relative.startsWith(folder) &&
           relative.at(folder.size()) == kSlash;
}

// "photos/2023/a.jpg" gives "photos/2023". A path without a slash gives the empty string, which is
// the key of the copy's base folder in the listings.
QString parentOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(kSlash);
    return slash < 0 ? QString() : relative.left(slash);
}

// Without a slash lastIndexOf() gives -1, so mid(0) returns the whole path.
QString nameOf(const QString &relative)
{
    return relative.mid(relative.lastIndexOf(kSlash) + 1);
}

// Callers must pass errno straight after the failed call, before another call can change it.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString folderLinkReason()
{
    return qf::tr("unit1.scopyfolderlink", "symbolic link to a folder, not followed");
}

QString patternReason()
{
    return qf::tr("unit1.scopypattern", "the client would read the name as a pattern");
}

// --- the local walk -----------------------------------------------------------------------

struct Walk
{
    // A reference to the caller's plan: whatever was found before a cancel stays in it.
    CopyPlan &plan;
    // Inode numbers repeat from one file system to another, so the device belongs to the key.
    QSet<QPair<quint64, quint64>> seen; // device and inode of every folder walked
    // Null when the caller offers no way to stop. The walk reads no other data on the strength of
    // this flag, so a relaxed load is enough.
    const std::atomic<bool> *cancel = nullptr;

    // Checked at every object and every so many names of a folder: a huge tree or a slow
    // mount must not hold a cancelled walk.
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// Declared ahead because walkFolder() and addLocalObject() call each other.
void walkFolder(Walk &walk, const QByteArray &path, const QString &relative);

// Sorts one object by its type: a folder is handed to walkFolder(), a readable regular file
// becomes an item, and anything else ends up in `skipped` with a reason.
void addLocalObject(Walk &walk, const QByteArray &path, const QString &relative)
{
    struct stat link;
    if (::lstat(path.constData(), &link) != 0) {
        walk.plan.skipped.append({relative, systemReason(errno)});
        return;
    }
    // For anything but a link the two results are the same, so the tests further down can look at
    // `target` alone.
    struct stat target = link;
    if (S_ISLNK(link.st_mode)) {
        // stat() also fails on links that lead round in a circle, so those are reported as broken
        // too.
        if (::stat(path.constData(), &target) != 0) {
            walk.plan.skipped.append(
                {relative, qf::tr("unit1.scopybrokenlink", "broken symbolic link")});
            return;
        }
        // Must be tested before the general folder test below, which sees the link's target and
        // would walk into it.
        if (S_ISDIR(target.st_mode)) {
            walk.plan.skipped.append({relative, folderLinkReason()});
            return;
        }
    }
    if (S_ISDIR(target.st_mode)) {
        walkFolder(walk, path, relative);
        return;
    }
    // Pipes, sockets and devices have no fixed content to send, and opening a pipe could wait for
    // a writer without end.
    if (!S_ISREG(target.st_mode)) {
        walk.plan.skipped.append({relative, qf::tr("unit1.scopyspecial", "not a regular file")});
        return;
    }
    // access() follows links, so the permission of the file pointed to counts. Asking now puts an
    // unreadable file among the skipped ones, instead of letting its transfer fail later.
    if (::access(path.constData(), R_OK) != 0) {
        walk.plan.skipped.append({relative, systemReason(errno)});
        return;
    }
    // Size and date are those of `target`: for a link that is the file's size, not the length of
    // the path stored in the link. The source remains the link's own path.
    CopyItem file(false, relative, decodeRaw(path), static_cast<quint64>(target.st_size));
    file.sourceModified = localFileTime(target.st_mtim);
    walk.plan.items.append(file);
}

// Reads all names before any is visited, so walkFolder() can close the folder before going deeper
// and holds one open at a time, however deep the tree. readdir() gives no useful order; sorting by
// bytes makes the plan the same on each run.
QList<QByteArray> folderNames(const Walk &walk, DIR *dir)
{
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        // A cancel gives an empty list. walkFolder() then still adds the folder itself, but
        // nothing below it.
        if (names.size() % 1024 == 0 && walk.cancelled())
            return {};
        // Copies the name, since the next readdir() may overwrite the entry.
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    std::sort(names.begin(), names.end());
    return names;
}

void walkFolder(Walk &walk, const QByteArray &path, const QString &relative)
{
    struct stat folder;
    if (::stat(path.constData(), &folder) != 0) {
        walk.plan.skipped.append({relative, systemReason(errno)});
        return;
    }
    const QPair<quint64, quint64> id(folder.st_dev, folder.st_ino);
    if (walk.seen.contains(id)) {
        walk.plan.skipped.append(
            {relative, qf::tr("unit1.scopyloop", "the same folder was reached twice")});
        return;
    }
    // Recorded before the contents are visited; otherwise a folder that turns up again inside
    // itself would be walked without end.
    walk.seen.insert(id);
    DIR *dir = ::opendir(path.constData());
    if (!dir) {
        walk.plan.skipped.append({relative, systemReason(errno)});
        return;
    }
    const QList<QByteArray> names = folderNames(walk, dir);
    ::closedir(dir);
    // Added once the folder could be opened, so an unreadable one is not created at the target,
    // and before its contents, so its "mkcol" line precedes theirs.
    walk.plan.items.append({true, relative, decodeRaw(path), 0, false});
    for (const QByteArray &name : names) {
        if (walk.cancelled())
            return;
        // Bytes that are not UTF-8 are kept as they are: the client gets the name back
        // byte for byte.
        const QString shown = decodeRaw(name);
        // The path on disk is built from the raw bytes, the relative one from the decoded name.
        addLocalObject(walk, path + '/' + name, joinRelative(relative, shown));
    }
}

// --- what the targets hold ------------------------------------------------------------------

enum class Found
{
    Nothing,
    File,
    Folder,
    FolderLink // a symbolic link to a folder: never written through
};

// What is at a target, with when it was last changed where that is known.
struct Target
{
    Found found = Found::Nothing;
    QDateTime modified;
};

// A listing marks folders by a leading slash: for the name "docs" an entry "docs" is a file and
// "/docs" a folder. Without a match the result is Found::Nothing with no date.
Target findIn(const QList<RemoteEntry> &entries, const QString &name)
{
    for (const RemoteEntry &entry : entries) {
        if (entry.name == name)
            return {Found::File, entry.modified};
        if (entry.name == kSlash + name)
            return {Found::Folder, entry.modified};
    }
    return {};
}

// lstat() comes first so that a link is noticed as such; for a link, stat() then overwrites `info`
// with what it points to, and the date returned is the one of that file.
Target findLocal(const QString &path)
{
    const QByteArray encoded = encodeRaw(path);
    struct stat info;
    if (::lstat(encoded.constData(), &info) != 0)
        return {};
    if (S_ISLNK(info.st_mode)) {
        // A link to a file is replaced through it, as a single download is; a broken one
        // has no date.
        if (::stat(encoded.constData(), &info) != 0)
            return {Found::File, {}};
        if (S_ISDIR(info.st_mode))
            return {Found::FolderLink, {}};
        return {Found::File, localFileTime(info.st_mtim)};
    }
    return {S_ISDIR(info.st_mode) ? Found::Folder : Found::File, localFileTime(info.st_mtim)};
}

QString fileInFolderPlace()
{
    return qf::tr("unit1.scopyfileinplace", "a file of that name is there already");
}

QString folderInFilePlace()
{
    return qf::tr("unit1.scopyfolderinplace", "a folder of that name is there already");
}

// Marks each item by what `found` says is at its target; items whose target cannot
// take them are skipped with all below them.
template <typename Finder> void markTargets(CopyPlan &plan, Finder found)
{
    // Collected first and applied after the loop: skipTree() erases from plan.items, which must
    // not happen while the loop runs over them.
    QList<CopySkip> skips;
    for (CopyItem &item : plan.items) {
        bool under = false;
        // Works because folders precede their contents. If "docs" is a file at the target,
        // "docs/a.txt" is passed over without a lookup, and one skip for "docs" later removes
        // both.
        for (const CopySkip &skip : skips)
            under = under || isBelow(item.relative, skip.relative);
        if (under)
            continue;
        const Target target = found(item);
        const Found there = target.found;
        if (item.folder && there == Found::File)
            skips.append({item.relative, fileInFolderPlace()});
        else if (item.folder && there == Found::FolderLink)
            skips.append({item.relative, folderLinkReason()});
        else if (!item.folder && (there == Found::Folder || there == Found::FolderLink))
            skips.append({item.relative, folderInFilePlace()});
        else {
            item.exists = there != Found::Nothing;
            item.targetModified = target.modified;
        }
    }
    for (const CopySkip &skip : skips)
        plan.skipTree(skip.relative, skip.reason);
}

// Every segment is a name: none climbs out of the folder or stands for it.
bool staysBelow(const QString &relative)
{
    // Each segment is judged by itself: "a/../b" is split into "a", ".." and "b", and one refused
    // segment refuses the whole path. Empty segments are kept by split() and judged as well.
    const QList<QStringView> segments = QStringView(relative).split(kSlash);
    return std::all_of(segments.begin(), segments.end(),
                       [](QStringView segment) { return isAddressableName(encodeRaw(segment)); });
}

QString outsideReason()
{
    return qf::tr("unit1.scopyoutside", "the name would lead outside the target folder");
}

QString remotePath(const QString &remoteFolder, const QString &relative)
{
    return remoteFolder + kSlash + relative;
}

// Counts the file into the job, or as left as it is; true when it is to be copied.
bool addFile(CopyJob &job, const CopyItem &item, ReplaceExisting existing)
{
    // The dates matter where the target exists. A file left alone enters neither total, so
    // progress can still reach its end: of three files with one left alone, totalFiles is 2 and
    // existingSkipped 1.
    if (item.exists && !replacesTarget(existing, item.sourceModified, item.targetModified)) {
        ++job.existingSkipped;
        return false;
    }
    ++job.totalFiles;
    job.totalBytes += item.size;
    return true;
}

} // namespace

DateCount CopyPlan::existingDates() const
{
    // Existing folders are left out, since they are used as they are and not replaced.
    DateCount count;
    for (const CopyItem &item : items) {
        if (!item.folder && item.exists)
            count.add(item.relative, item.sourceModified, item.targetModified);
    }
    return count;
}

void CopyPlan::skipTree(const QString &relative, const QString &reason)
{
    // remove_if() keeps the order of what remains, so folders still precede their contents.
    // `relative` must not refer to an item of this plan: items are moved while it is still being
    // compared.
    const auto gone = std::remove_if(items.begin(), items.end(), [&](const CopyItem &item) {
        return item.relative == relative || isBelow(item.relative, relative);
    });
    items.erase(gone, items.end());
    skipped.append({relative, reason});
}

QString joinRelative(const QString &base, const QString &name)
{
    return base.isEmpty() ? name : base + kSlash + name;
}

void addLocalTree(CopyPlan &plan, const QString &path, const QString &relative,
                  const std::atomic<bool> *cancel)
{
    // `seen` starts empty on each call, so a folder reached through two calls is walked in both.
    Walk walk{plan, {}, cancel};
    addLocalObject(walk, encodeRaw(path), relative);
}

RemoteFoldersToList::RemoteFoldersToList(const CopyPlan &plan)
{
    // The pattern test takes the whole relative path, not just the last name.
    for (const CopyItem &item : plan.items) {
        if (item.folder && !expandsAsPattern(item.relative))
            m_byParent[parentOf(item.relative)] << item.relative;
    }
}

QStringList RemoteFoldersToList::operator()(const QString &relative,
                                            const QList<RemoteEntry> &entries) const
{
    // A folder the server lacks, or has a file in place of, needs no listing. If the plan has
    // "photos" and "music" in R and the server shows just "/photos", the result is "photos".
    QStringList folders;
    for (const QString &folder : m_byParent.value(relative)) {
        if (findIn(entries, nameOf(folder)).found == Found::Folder)
            folders << folder;
    }
    return folders;
}

void markRemoteTargets(CopyPlan &plan, const QHash<QString, QList<RemoteEntry>> &listings)
{
    QStringList patterns;
    for (const CopyItem &item : plan.items) {
        if (item.folder && expandsAsPattern(nameOf(item.relative)) &&
            std::none_of(patterns.cbegin(), patterns.cend(),
                         [&](const QString &p) { return isBelow(item.relative, p); }))
            patterns << item.relative;
    }
    for (const QString &folder : patterns)
        plan.skipTree(folder, patternReason());
    markTargets(plan, [&](const CopyItem &item) {
        const auto parent = listings.constFind(parentOf(item.relative));
        // A parent without a listing counts as holding nothing, so its items are marked as new.
        return parent == listings.cend() ? Target() : findIn(*parent, nameOf(item.relative));
    });
}

QStringList unseenRemoteTargets(const CopyPlan &plan,
                                const QHash<QString, QList<RemoteEntry>> &listings,
                                const QSet<QString> &checked)
{
    // A target added by addCheckedTarget() is found in its listing and does not come back. One
    // that proved absent stays missing there, so `checked` alone keeps it from being returned
    // again.
    QStringList unseen;
    for (const CopyItem &item : plan.items) {
        const QString name = nameOf(item.relative);
        if (!mayBeLeftOutOfListings(name) || checked.contains(item.relative) ||
            (item.folder && expandsAsPattern(name)))
            continue;
        const auto parent = listings.constFind(parentOf(item.relative));
        if (parent != listings.cend() && findIn(*parent, name).found == Found::Nothing)
            unseen << item.relative;
    }
    return unseen;
}

void addCheckedTarget(QHash<QString, QList<RemoteEntry>> &listings, const QString &relative,
                      bool folder, const QDateTime &modified)
{
    // Call it before markRemoteTargets(), which reads these listings. The leading slash is what
    // findIn() takes for a folder. A parent that had no listing gets one here and counts as listed
    // from then on.
    RemoteEntry entry;
    entry.name = folder ? kSlash + nameOf(relative) : nameOf(relative);
    entry.date = QStringLiteral("(unknown)");
    entry.modified = modified;
    listings[parentOf(relative)] << entry;
}

QStringList addRemoteListing(CopyPlan &plan, const QString &relative,
                             const QList<RemoteEntry> &entries)
{
    // The folder `relative` itself is not added here but by the listing of its parent, so listings
    // must be fed from the top down to keep folders before their contents.
    for (const RemoteEntry &entry : entries) {
        const QString name = entry.isFolder() ? entry.name.mid(1) : entry.name;
        const QString path = joinRelative(relative, name);
        if (!entry.isUsable()) {
            plan.skipped.append({path, entry.unusable});
            continue;
        }
        if (entry.isFolder() && expandsAsPattern(name)) {
            plan.skipped.append({path, patternReason()});
            continue;
        }
        CopyItem item(entry.isFolder(), path, QString(), entry.size);
        item.sourceModified = entry.modified;
        plan.items.append(item);
    }
    return remoteFoldersToDownload(relative, entries);
}

QStringList remoteFoldersToDownload(const QString &relative, const QList<RemoteEntry> &entries)
{
    // These tests must agree with addRemoteListing(): otherwise a folder would be listed without
    // being in the plan, or be in it and stay unlisted.
    QStringList folders;
    for (const RemoteEntry &entry : entries) {
        // For a file this cuts off its first letter, which does no harm: the name is used after
        // isFolder() has held.
        const QString name = entry.name.mid(1);
        if (entry.isFolder() && entry.isUsable() && !expandsAsPattern(name))
            folders << joinRelative(relative, name);
    }
    return folders;
}

void markLocalTargets(CopyPlan &plan, const QString &localFolder)
{
    // Plain concatenation, hence the "/" that `localFolder` must end in.
    markTargets(plan, [&](const CopyItem &item) { return findLocal(localFolder + item.relative); });
}

CopyJob downloadJob(const CopyPlan &plan, const QString &remoteFolder, const QString &localFolder,
                    ReplaceExisting existing)
{
    CopyJob job;
    job.download = true;
    job.localBase = localFolder;
    job.skipped = plan.skipped;
    job.doubts = plan.doubts;
    for (const CopyItem &item : plan.items) {
        // These names come from the server, so they are tested before a local path is built from
        // them. Items below a refused folder carry the same segment and are refused too, each with
        // its own report.
        if (!staysBelow(item.relative)) {
            job.skipped.append({item.relative, outsideReason()});
            continue;
        }
        const QString local = localFolder + item.relative;
        if (item.folder) {
            if (!item.exists)
                job.localFolders << local;
            continue;
        }
        if (!addFile(job, item, existing))
            continue;
        // `lines` and `lineInfo` grow together, so that one index serves both.
        job.lines << scriptLine("get", remotePath(remoteFolder, item.relative), local);
        job.lineInfo.append({false, item.relative, item.size, local});
    }
    return job;
}

// Unlike in a download, folders are commands of the script here. They appear in `lines` and
// `lineInfo` but not in totalFiles or totalBytes.
CopyJob uploadJob(const CopyPlan &plan, const QString &remoteFolder, ReplaceExisting existing)
{
    CopyJob job;
    job.skipped = plan.skipped;
    job.doubts = plan.doubts;
    for (const CopyItem &item : plan.items) {
        const QString remote = remotePath(remoteFolder, item.relative);
        if (item.folder) {
            // WebDAV answers "mkcol" for a folder that exists with an error, so no line is written
            // for it.
            if (item.exists)
                continue;
            job.lines << scriptLine("mkcol", remote);
            job.lineInfo.append({true, item.relative, 0, item.source});
            continue;
        }
        if (!addFile(job, item, existing))
            continue;
        job.lines << scriptLine("put", item.source, remote);
        job.lineInfo.append({false, item.relative, item.size, item.source});
    }
    return job;
}

} // namespace qf
