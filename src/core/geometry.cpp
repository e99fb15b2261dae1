/*
 * Maps the window geometry keys to their stored names, turns stored text into integers and builds
 * the path of the settings file.
 */
#include "geometry.h"

#include "textutil.h"

namespace qf {

QString geometryKeyName(GeometryKey key)
{
    switch (key) {
    case GeometryKey::GroupBox1Width:
        return QStringLiteral("GroupBox1_Width");
    case GeometryKey::Panel1Height:
        return QStringLiteral("Panel1_Height");
    case GeometryKey::Left:
        return QStringLiteral("MainForm_Left");
    case GeometryKey::Top:
        return QStringLiteral("MainForm_Top");
    case GeometryKey::Width:
        return QStringLiteral("MainForm_Width");
    case GeometryKey::Height:
        return QStringLiteral("MainForm_Height");
    }
    return {};
}

int geometryValueFromText(const QString &text)
{
    const QString trimmed = trimControl(text);
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    // Text such as "12px", or a number beyond the range of int, fails as a whole and gives 0.
    return ok ? value : 0;
}

QString geometryFilePath(const QString &homeFolder)
{
    // Plain concatenation, so homeFolder must already end with "/".
    return homeFolder + QStringLiteral(".config/quillfold.conf");
}

} // namespace qf
