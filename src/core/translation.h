#pragma once

#include <QHash>
#include <QString>

namespace qf {

// Every user-visible text goes through this one lookup, keyed by its identifier
// (for example "unit1.sdelete"). Without a loaded catalogue the text stays as written.
QString tr(const char *id, const char *text);

// Replaces the loaded catalogue: identifier -> translated text.
void setCatalogue(QHash<QString, QString> catalogue);

} // namespace qf
