#pragma once

#include <QString>

namespace qf {

// How much of a file the client has read so far: the read position of the client's
// descriptor of `path`, from /proc/<pid>/fdinfo; 0 when the client has no such file open.
quint64 clientReadPosition(qint64 pid, const QString &path);

// The size of the file at `path` now; 0 when there is none.
quint64 currentFileSize(const QString &path);

} // namespace qf
