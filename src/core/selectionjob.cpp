/*
 * Builds a copy job from a selection by walking it once, adding a script line and its CopyLine at
 * the same index. A shared last step then reverses both lists and sums the totals.
 */
#include "selectionjob.h"

#include "rawtext.h"

#include <algorithm>

#include <sys/stat.h>

namespace qf {

namespace {

quint64 localFileSize(const QString &path)
{
    struct stat info = {};
    // A folder, a device or a path that stat cannot read gives 0, so such an entry still counts as
    // a file but adds no bytes.
    if (::stat(encodeRaw(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return quint64(info.st_size);
}

// The scripts of a selection name the last entry first; the job keeps that order.
CopyJob finished(CopyJob job)
{
    // Both lists are reversed together, so that index i still names the same file in each.
    std::reverse(job.lines.begin(), job.lines.end());
    std::reverse(job.lineInfo.begin(), job.lineInfo.end());
    for (const CopyLine &line : std::as_const(job.lineInfo)) {
        // One folder and two files of 10 and 20 bytes give totalFiles 2 and totalBytes 30.
        if (line.folder)
            continue;
        ++job.totalFiles;
        job.totalBytes += line.size;
    }
    return job;
}

} // namespace

CopyJob downloadSelectionJob(const QString &remoteFolder, const QString &localFolder,
                             const QList<RemoteEntry> &files)
{
    CopyJob job;
    job.download = true;
    for (const RemoteEntry &file : files) {
        job.lines << downloadLine(remoteFolder, localFolder, file.name);
        job.lineInfo << CopyLine{isFolderEntry(file.name), file.name, file.size,
                                 localFolder + file.name};
    }
    return finished(std::move(job));
}

CopyJob uploadSelectionJob(const QString &remoteFolder, const QList<UploadNode> &nodes)
{
    CopyJob job;
    for (const UploadNode &node : nodes) {
        job.lines << uploadLine(remoteFolder, node);
        job.lineInfo << CopyLine{false, node.text, localFileSize(node.textPath), node.textPath};
    }
    return finished(std::move(job));
}

} // namespace qf
