#pragma once

#include "listingparse.h"

#include <QStringList>

namespace qf::test {

// A listing result as the client would give it for these remote entry names.
inline ListingReport listingOf(const QStringList &names)
{
    ListingReport report;
    report.listed = true;
    for (const QString &name : names) {
        RemoteEntry entry;
        entry.name = name;
        entry.date = QStringLiteral("Dec 15 09:36");
        report.entries << entry;
    }
    return report;
}

} // namespace qf::test
