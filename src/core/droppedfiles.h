#pragma once

#include "scriptbuilders.h"

#include <QList>
#include <QStringList>
#include <QUrl>

namespace qf {

// What a desktop drag names, as the upload takes it.
struct DroppedFiles
{
    // The local objects, in the order given, each once: the absolute path without a
    // trailing "/" (the file system's root stays "/") and its last part as the name.
    QList<UploadNode> nodes;
    // Each URL that names no local object by its absolute path, as given, with the reason
    // in brackets: "file:notes.txt (not the full path of a file on this computer)".
    QStringList refused;
};

// A file URL names a local object when it has no host (or "localhost"), no query and no
// fragment, and an absolute path without "." or ".." parts none of whose parts decodes to
// "/" or a zero byte (no file name can hold either). Bytes that are not UTF-8 are kept
// exactly (see rawtext.h).
DroppedFiles readDroppedFiles(const QList<QUrl> &urls);

// True when one of the URLs is a file URL: a drag of nothing but web pages is not taken,
// a drag of files is, so that what it cannot upload is named.
bool namesFiles(const QList<QUrl> &urls);

// The paths that are `folder` or a folder above it, compared as written and with symbolic
// links resolved, in the order given. All are absolute; a trailing "/" does not count.
QStringList pathsHoldingFolder(const QStringList &paths, const QString &folder);

} // namespace qf
