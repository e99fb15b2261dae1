#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qf {

// One entry of a remote folder as the client listed it.
struct RemoteEntry
{
    // The remote entry name the rest of the program works with: "/" and the folder's name
    // for a folder, the bare name for a file. Bytes that are not UTF-8 are kept (rawtext.h).
    QString name;
    quint64 size = 0;
    QString date;            // as the client printed it, e.g. "Dec 15 09:36" or "(unknown)"
    bool executable = false; // the server marks the file executable
    // Why no action may touch the entry; empty for an entry that can be addressed exactly.
    QString unusable;
    // The server's own date for the entry (UTC, as its answer gave it); invalid when only
    // the client's columns were read, which show no seconds and not always the time.
    QDateTime modified;

    bool isFolder() const { return name.startsWith(QLatin1Char('/')); }
    bool isUsable() const { return unusable.isEmpty(); }
    friend bool operator==(const RemoteEntry &, const RemoteEntry &) = default;
};

// Reads one entry line of a listing by its columns: the type field, the two mark
// columns, the name as printed (blanks inside and at the start kept), the size, the
// 12-character date. A line that starts like an entry but does not fit comes back as an
// unusable entry carrying the line's text as its name.
RemoteEntry parseEntryLine(QByteArrayView line);

// Whether a script line can name an entry called `name` (raw bytes, no "/" prefix): not
// empty, not "." or "..", no "/" and no zero byte.
bool isAddressableName(QByteArrayView name);
// Why an entry whose name is not addressable is left alone.
QString unaddressableReason();

// Marks every usable entry whose name stands more than once in `entries` with `reason`
// (its "%1" takes the name): none of them can be told from the others.
void markDuplicates(QList<RemoteEntry> &entries, const QString &reason);

struct ListingReport
{
    QList<RemoteEntry> entries;
    // The client said it listed the folder asked for (succeeded or empty). Entries are
    // taken only then: output about any other folder never fills the list.
    bool listed = false;
    QStringList errorLines; // the client's own words when it did not list the folder
    // Why entries may be missing from a folder that was listed: the server's own answer
    // could not be had or read, and the client's columns are known to leave some out
    // there. Empty when the entries are exact.
    QString doubt;
};

// The absolute path the client names in the header of a listing of `folder` ("." or
// "./a/b", relative to the start folder) on the server at `serverAddress`: the address's
// path percent-decoded, then the folder's segments, ending in "/". Bytes, as the client
// prints them.
QByteArray listedPath(const QString &serverAddress, const QString &folder);

// Parses the whole output of a listing run of the folder whose header path is
// `expectedPath`. Entries that cannot be told apart (two of the same name, a name
// broken by a line break) are marked unusable. Without `withEntries` only the header is
// read: whether the folder was listed, or why not.
ListingReport readListingOutput(const QByteArray &output, const QByteArray &expectedPath,
                                bool withEntries = true);

} // namespace qf
