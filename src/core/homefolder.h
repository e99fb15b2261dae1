#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace qf {

// The home folder with a trailing "/": HOME, else the first non-empty of TEMP, TMP and
// TMPDIR, else "/tmp/". Worked out on first use and kept for the life of the process.
QString homeFolder();

// The same rule over a given environment, without caching.
QString homeFolderFrom(const QProcessEnvironment &env);

} // namespace qf
