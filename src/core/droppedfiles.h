#pragma once

#include "scriptbuilders.h"

#include <QList>
#include <QUrl>

namespace qf {

// The local objects a desktop drag names, as the upload takes them: file:// URLs only,
// in the order given, each once; the path without a trailing "/" and its last part as
// the name. Other URLs and the file system's root are left out.
QList<UploadNode> uploadNodesFromUrls(const QList<QUrl> &urls);

} // namespace qf
