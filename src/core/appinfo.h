#pragma once

#include <QString>

namespace qf {

// The release this program is; `quillfold --version` prints it and the title carries it.
inline QString applicationVersion()
{
    return QStringLiteral("1.0");
}

// The application title: the main window's caption once shown, the caption of its message
// boxes and the heading of the About dialog.
inline QString applicationTitle()
{
    return QStringLiteral("Quillfold v") + applicationVersion();
}

} // namespace qf
