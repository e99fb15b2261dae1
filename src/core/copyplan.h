#pragma once

#include "listingparse.h"
#include "newerfiles.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <utility>

// The plan of a copy of folders (and files selected with them), made in full before
// anything is sent: every folder and file with its size, what is skipped and why, and
// which targets are there already. Paths inside a plan are relative to the copy's base
// (the remote folder R or the local target folder L), "/"-separated, without a leading
// "/". Names hold raw bytes as rawtext.h keeps them.

namespace qf {

struct CopyItem
{
    // An item is made from what every one has; the dates are filled in as the plan learns
    // them.
    CopyItem(bool folder = false, QString relative = {}, QString source = {}, quint64 size = 0,
             bool exists = false)
        : folder(folder), relative(std::move(relative)), source(std::move(source)), size(size),
          exists(exists)
    {
    }

    bool folder = false;
    QString relative; // "photos/2023/a.jpg"
    QString source;   // upload: the absolute local path; empty for a download
    quint64 size = 0;
    bool exists = false; // the target is there already (a file to replace, a folder to use)
    // When the file copied, and the file there already, were last changed (newerfiles.h);
    // invalid where that is not known.
    QDateTime sourceModified;
    QDateTime targetModified;
    friend bool operator==(const CopyItem &, const CopyItem &) = default;
};

struct CopySkip
{
    QString relative;
    QString reason;
    friend bool operator==(const CopySkip &, const CopySkip &) = default;
};

struct CopyPlan
{
    QList<CopyItem> items; // every folder comes before what it holds
    QList<CopySkip> skipped;
    // Remote folders whose listing may lack entries, with why: the copy cannot say it
    // copied all they hold.
    QList<CopySkip> doubts;

    // How the dates of the files there already compare with those copied over them.
    DateCount existingDates() const;
    // Takes the item at `relative` and everything below it out of the plan, reporting it
    // skipped for `reason`.
    void skipTree(const QString &relative, const QString &reason);
};

// "a/b" and "c" give "a/b/c"; an empty base gives the name alone.
QString joinRelative(const QString &base, const QString &name);

// --- upload: the local side ------------------------------------------------------------

// Adds the local object at `path` (absolute, no trailing "/") to the plan as `relative`: a
// file with its size, or a folder with everything below it. A symbolic link to a folder
// is never followed; a link to a file is copied as the file it points to. Unreadable
// files and folders, broken links and special files are skipped and reported. A folder reached
// twice (a bind mount) is walked once, so no layout of the file system can make the walk loop.
// Once `cancel` is set the walk stops where it is, leaving the plan incomplete.
void addLocalTree(CopyPlan &plan, const QString &path, const QString &relative,
                  const std::atomic<bool> *cancel = nullptr);

// The folders of an upload plan that must be listed to learn what the server holds. The
// plan's folders are sorted by the folder they are in once, so that each listing costs only
// a look at its own folders however large the plan.
class RemoteFoldersToList
{
public:
    explicit RemoteFoldersToList(const CopyPlan &plan);
    // Once the remote folder `relative` ("" for R) has been listed and gave `entries`: the
    // plan's folders directly in it that it holds as folders.
    QStringList operator()(const QString &relative, const QList<RemoteEntry> &entries) const;

private:
    QHash<QString, QStringList> m_byParent; // folders the client would not read as patterns
};

// Marks what the server holds already: a folder of the same name is used as it is, a
// file of the same name is replaced or skipped as the person chooses. A file in a folder's
// place, or a folder in a file's place, cannot be copied over and is skipped. Folders
// whose names the client would read as a pattern are skipped, all they hold included.
void markRemoteTargets(CopyPlan &plan, const QHash<QString, QList<RemoteEntry>> &listings);

// The plan's targets that the listings cannot vouch for: in a folder that was listed, not
// in its listing, and of a name that servers are known to leave out (targetcheck.h).
// Targets in `checked` and folders whose names the client would read as a pattern are
// left out. Each must be asked about before anything is written there.
QStringList unseenRemoteTargets(const CopyPlan &plan,
                                const QHash<QString, QList<RemoteEntry>> &listings,
                                const QSet<QString> &checked);
// Adds what the server said is at the target `relative` to the listing of its folder, as
// the listing would have shown it: `folder` for a folder, otherwise a file, with the date
// the server gave (invalid: none).
void addCheckedTarget(QHash<QString, QList<RemoteEntry>> &listings, const QString &relative,
                      bool folder, const QDateTime &modified = {});

// --- download: the remote side -----------------------------------------------------------

// Adds the entries that the listing of the remote folder `relative` gave, and returns the
// relative paths of its folders, to be listed next. Entries that cannot be addressed
// exactly are skipped; so are folders whose names the client would read as a pattern
// when listing them.
QStringList addRemoteListing(CopyPlan &plan, const QString &relative,
                             const QList<RemoteEntry> &entries);
// The folders that addRemoteListing() would return for the same listing, without a plan:
// what a download lists next.
QStringList remoteFoldersToDownload(const QString &relative, const QList<RemoteEntry> &entries);

// Marks what the local target folder `localFolder` (ending in "/") holds already. A file
// in a folder's place, or a folder in a file's place, is skipped.
void markLocalTargets(CopyPlan &plan, const QString &localFolder);

// --- the script of a plan -------------------------------------------------------------------

struct CopyLine
{
    bool folder = false;
    QString name; // as the summary names it: the relative path
    quint64 size = 0;
    QString local; // the local file the line reads (upload) or writes (download)
};

struct CopyJob
{
    bool download = false;
    QStringList lines;        // the script, one client command a line
    QList<CopyLine> lineInfo; // one per script line
    QStringList localFolders; // a download's folders to make before the client starts
    QString localBase;        // L, of which they are below (download)
    QList<CopySkip> skipped;
    QList<CopySkip> doubts;  // as the plan has them
    int existingSkipped = 0; // files left alone because they were there already
    int totalFiles = 0;
    quint64 totalBytes = 0;

    QString script() const { return lines.join(QLatin1Char('\n')); }
};

// `remoteFolder` is R ("." or "./docs"), `localFolder` L (ending in "/"). The files that
// are there already are copied as `existing` says; those it leaves out are counted. A
// download writes nothing whose path would not lie below L: a name that climbs out of it
// is skipped.
CopyJob downloadJob(const CopyPlan &plan, const QString &remoteFolder, const QString &localFolder,
                    ReplaceExisting existing);
CopyJob uploadJob(const CopyPlan &plan, const QString &remoteFolder, ReplaceExisting existing);

} // namespace qf
