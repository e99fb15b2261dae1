/*
 * Keeps translations in one process-wide map that is swapped whole; an unknown identifier or an
 * empty translation falls back to the text passed in.
 */
#include "translation.h"

namespace qf {

namespace {
QHash<QString, QString> &catalogue()
{
    // Built on first use, so even static initialisers may call tr().
    static QHash<QString, QString> entries;
    return entries;
}
} // namespace

QString tr(const char *id, const char *text)
{
    const auto &entries = catalogue();
    if (!entries.isEmpty()) {
        const auto it = entries.constFind(QString::fromLatin1(id));
        if (it != entries.constEnd() && !it->isEmpty())
            return *it;
    }
    return QString::fromUtf8(text);
}

void setCatalogue(QHash<QString, QString> entries)
{
    catalogue() = std::move(entries);
}

} // namespace qf
