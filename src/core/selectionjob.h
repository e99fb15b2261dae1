#pragma once

#include "copyplan.h"
#include "listingparse.h"
#include "scriptbuilders.h"

#include <QList>
#include <QString>

namespace qf {

// A copy of selected files as a job whose run can be measured: the script that
// downloadScript() / uploadScript() give, each line with the file it copies and its size.

// The download of `files` (as the remote list holds them, with their listed sizes) from
// `remoteFolder` into `localFolder`.
CopyJob downloadSelectionJob(const QString &remoteFolder, const QString &localFolder,
                             const QList<RemoteEntry> &files);
// The upload of `nodes` into `remoteFolder`; each file's size as it is now (links followed,
// as the client follows them; 0 when it cannot be examined).
CopyJob uploadSelectionJob(const QString &remoteFolder, const QList<UploadNode> &nodes);

} // namespace qf
