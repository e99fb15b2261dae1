#pragma once

#include "newerfiles.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The texts of the questions asked before something is destroyed or replaced: the short
// question the program has always asked on the first line, then what it acts on, so that
// the person answers knowing which names, where, and (for a copy) which side wins.

namespace qf {

struct RemoteEntry;

// How many names a question lists; the rest are counted ("and 3 more").
inline constexpr int kQuestionNameLimit = 10;

// Before remote entries are deleted; `entries` as the remote list holds them, "/name" for
// a folder. One entry is named alone; more are counted first, folders with them.
QString deleteQuestion(const QStringList &entries);

// What one side of a copy holds under a name.
struct FileFacts
{
    quint64 size = 0;
    QString date;       // as the remote list shows dates; empty when not known
    QDateTime modified; // to compare dates (newerfiles.h); invalid when not known
    friend bool operator==(const FileFacts &, const FileFacts &) = default;
};

// The size and date the remote list shows for an entry.
FileFacts remoteFileFacts(const RemoteEntry &entry);
// The size and modification time of the local file at `path` (raw bytes as rawtext.h keeps
// them), its date written as the remote list writes dates so that both sides read alike;
// none when it cannot be read.
std::optional<FileFacts> localFileFacts(const QString &path,
                                        const QDateTime &now = QDateTime::currentDateTime());

struct ExistingFile
{
    QString name;
    std::optional<FileFacts> onShare;
    std::optional<FileFacts> onComputer;
    friend bool operator==(const ExistingFile &, const ExistingFile &) = default;
};

enum class CopyDirection
{
    Download, // replaces files on this computer
    Upload    // replaces files on the share
};

// How the dates of selected files that are there already compare with the files a copy
// in `direction` would write over them.
DateCount existingDates(CopyDirection direction, const QList<ExistingFile> &files);
// The names of `files` that a copy in `direction` leaves as they are under `rule`.
QSet<QString> keptFiles(ReplaceExisting rule, CopyDirection direction,
                        const QList<ExistingFile> &files);

// Before selected files are copied over files of the same name in `targetFolder` (the
// remote folder of an upload, "." or "./docs"; the local folder of a download): where they
// are, each with what both sides hold, and how many of them are older than their source.
QString overwriteQuestion(CopyDirection direction, const QString &targetFolder,
                          const QList<ExistingFile> &files);

// The folder copy's question about the files of its plan that are there already, given by
// their paths relative to `targetFolder`, with how their dates compare.
QString folderOverwriteQuestion(CopyDirection direction, const QString &targetFolder,
                                const QStringList &existingPaths, const DateCount &dates);

// Before the window closes while a command of the client runs.
QString stopRunningQuestion();

// The summary when Skip existing left none of `existing` files to copy.
QString nothingLeftToCopyLine(int existing);
// The summary when Overwrite if newer left none of the selected files to copy.
QString nothingNewerToCopyLine();

} // namespace qf
