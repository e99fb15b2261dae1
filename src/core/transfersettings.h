#pragma once

#include <QString>

namespace qf {

// How many client processes a copy of several files runs at once. Kept in the program's
// settings file (geometryFilePath) as "[Transfers]" "ParallelTransfers=", beside the
// window's geometry.
constexpr int kDefaultParallelTransfers = 4;
constexpr int kMaxParallelTransfers = 8; // the least is 1
inline const QString kTransfersSection = QStringLiteral("Transfers");
inline const QString kParallelTransfersKey = QStringLiteral("ParallelTransfers");

// The number the settings file at `confPath` holds. A missing file or key, or a value that
// is no whole number, gives the default; a number out of range is moved to the nearer end
// of 1..kMaxParallelTransfers, since whoever wrote 20 or 0 by hand wanted as many or as few
// as there may be.
int readParallelTransfers(const QString &confPath);

// Stores `clients` (moved into 1..kMaxParallelTransfers first) in the settings file,
// keeping every other section, key, comment and line of it as they stand, and creates the
// file's folder when it is missing. Throws qf::Error when the folder cannot be created or
// the file cannot be read or written; the file is then left as it was.
void writeParallelTransfers(const QString &confPath, int clients);

} // namespace qf
