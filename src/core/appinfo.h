#pragma once

#include <QString>

namespace qf {

// The application title: the main window's caption once shown, the caption of its message
// boxes and the heading of the About dialog.
inline QString applicationTitle()
{
    return QStringLiteral("Quillfold v1.0");
}

} // namespace qf
