#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qf {

// Turns the client's output of a folder listing into remote entry names, in the order
// the client printed them: a folder as "/" and its name, a file as its bare name.
QStringList parseListing(const QString &output);

// Parses one printed line; appends its entries (none, one, or several when the name
// holds carriage returns) to `entries`.
void parseListingLine(QString line, QStringList &entries);

struct ListingReport
{
    QStringList entries;
    bool listed = false;     // the client said the listing succeeded or the folder is empty
    QStringList errorLines;  // the client's own words when it did not list the folder
};

// Parses the whole output of a listing run and tells whether the client listed the
// folder at all, so that a failure does not pass for an empty folder.
ListingReport readListingOutput(const QByteArray &output);

} // namespace qf
