#pragma once

#include "lineoutcome.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// The downloads of one command run. The client empties a download's target before it asks
// the server for anything, so each `get` line reaches the client with a part file of ours,
// beside the target, in the target's place; only a line that ended as done puts the part
// file over the target. Every other ending removes it, and so does the end of the run for
// whatever is left, so no part file outlives the run.
//
// A part file is made when its line is about to be written to the client, not before, so
// that a run of many downloads never holds more than the one under way: prepare() runs on
// the client session's thread while settle(), showTargets() and partFile() run on the
// run's thread; every member may be called from any thread. The destructor must run
// after the last prepare() has returned (the session is ended first).
class DownloadParts
{
public:
    DownloadParts();
    ~DownloadParts();
    DownloadParts(const DownloadParts &) = delete;
    DownloadParts &operator=(const DownloadParts &) = delete;

    // The script line `line`, of the words `words`, as the client is to get it: a download
    // with a new part file as its target, any other line as it is. Nothing when the part
    // file cannot be made; `failure` then says why (the line has failed before it ran).
    // The first download into a folder removes the part files that programs no longer
    // running left there.
    std::optional<QString> prepare(int line, const QString &text, const QStringList &words,
                                   QString *failure);

    // The size the listing gave for the file line `line` downloads. Call before the line
    // is prepared.
    void expectSize(int line, quint64 size);

    // After line `line` has ended: a done download replaces its target with the part file
    // (a download that cannot be put in place has failed, and so has one whose part file
    // is shorter than the listing's size); any other removes its part file. Returns the
    // line's outcome.
    LineOutcome settle(int line, const LineOutcome &outcome);

    // The text with every part file's path shown as the target it stands for, so that the
    // log names the files the person chose.
    QString showTargets(const QString &text) const;

    // The part file of line `line` while it is not settled; empty otherwise.
    QString partFile(int line) const;

    // The folder the downloads go into (a copy's L, ending in "/"): below it no symbolic
    // link to a folder is followed, neither when a line is prepared nor when its file is
    // put in place. Set before the first prepare().
    void setTargetFolder(const QString &folder) { m_targetFolder = folder; }

private:
    struct Part
    {
        // The part file as the client is given it: through this process's descriptor of
        // its folder (/proc/PID/fd/N/NAME), so that the client writes into that very folder
        // whatever its path leads to meanwhile.
        QString path;
        QString target;     // the file it is to become, as the script names it
        int folderFd = -1;  // the folder it is in, held while the line lasts
        QString name;       // its name there
        QString targetName; // the name it takes there when it is put in place
        // The folder below the target folder that must still be the same one when the
        // file is put in place; null when the target folder was not set or not used.
        QString below;
    };
    // Opens the folder the download of `target` is written into; -1 with `failure` set.
    int openTargetFolder(const QString &target, QString *targetName, QString *below,
                         QString *failure) const;
    void discard(const Part &part) const;

    const QString m_marker; // what every part file name of this process begins with
    QString m_targetFolder;
    // Guards the members below. It is never held while the file system is asked anything:
    // a slow disk holds up one thread, not both.
    mutable QMutex m_mutex;
    QHash<int, Part> m_parts;            // not settled yet, by script line
    QHash<QString, Part> m_byName;       // every part file of the run, by its name
    QSet<QString> m_tidiedFolders;       // stale part files removed there (or being removed)
    QHash<int, quint64> m_expectedSizes; // by script line
};

} // namespace qf
