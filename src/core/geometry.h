#pragma once

#include <QString>

#include <array>

namespace qf {

// The persisted window geometry: the keys of the section "[TApplication.MainForm]" in
// the order in which they are read and written.
inline const QString kGeometrySection = QStringLiteral("TApplication.MainForm");

enum class GeometryKey { GroupBox1Width, Panel1Height, Left, Top, Width, Height };

inline constexpr std::array<GeometryKey, 6> kGeometryKeys = {
    GeometryKey::GroupBox1Width, GeometryKey::Panel1Height, GeometryKey::Left,
    GeometryKey::Top,            GeometryKey::Width,        GeometryKey::Height};

QString geometryKeyName(GeometryKey key);

// The value a stored text stands for: characters of code 0 to 32 are removed from both
// ends, then the decimal integer it spells, or 0 when it spells none.
int geometryValueFromText(const QString &text);

// The geometry file inside the configuration folder.
QString geometryFilePath(const QString &homeFolder);

} // namespace qf
