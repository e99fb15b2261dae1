#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <ctime>

// Which of the files that are there already a copy replaces. "Overwrite if newer" compares
// modification times: a local file's mtime, and the date the server gave for the remote
// file (getlastmodified in its answer to the listing, an HTTP date in UTC to the second).
// Both are taken as whole seconds since the epoch, so time zones cannot tip the balance
// and neither can the fraction of a second a local file system keeps.

namespace qf {

enum class ReplaceExisting
{
    All,  // Overwrite
    None, // Skip existing
    Older // Overwrite if newer: only targets older than what is copied over them
};

enum class DateOrder
{
    SourceNewer,
    NotNewer, // the same second, or the target is later
    Unknown   // a date is missing or could not be read
};

// Whether the copied file `source` is later than the file `target` it would replace,
// compared to the whole second. Invalid dates give Unknown.
DateOrder compareDates(const QDateTime &source, const QDateTime &target);

// Whether a file there already is replaced under `rule`. Under Older a file whose dates
// cannot be compared stays as it is: nothing is replaced on a guess.
bool replacesTarget(ReplaceExisting rule, const QDateTime &source, const QDateTime &target);

// A local modification time as stat() gives it, in UTC to the millisecond.
QDateTime localFileTime(const timespec &modified);
// The modification time of the local file at `path` (raw bytes as rawtext.h keeps them),
// through a symbolic link; invalid when it cannot be read.
QDateTime localModified(const QString &path);

// The dates of the files a copy finds there already, for its question.
struct DateCount
{
    int existing = 0;    // files there already
    int older = 0;       // of them, those older than what would be copied over them
    QStringList undated; // of them, those whose dates cannot be compared
    friend bool operator==(const DateCount &, const DateCount &) = default;

    void add(const QString &name, const QDateTime &source, const QDateTime &target);
};

} // namespace qf
