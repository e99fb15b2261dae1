#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

// Some servers leave names out of their listings while they still store and serve them:
// nginx's dav-ext every name that begins with ".", small servers names holding a bare "%".
// A copy that found no such name in a listing has not seen that it is absent; it asks the
// server about that one name with the client's `propget`, which reads the name as it is
// (no pattern), before it writes there.

namespace qf {

// A name that a listing may have left out although the server holds it.
bool mayBeLeftOutOfListings(const QString &name);

struct TargetCheck
{
    enum class Found
    {
        Nothing, // the server answered 404 Not Found
        File,
        Folder,
        Unknown // any other answer: `reason` says what the client printed
    };
    Found found = Found::Unknown;
    QString reason;
    QDateTime modified; // a file's getlastmodified, when the server gave one
    friend bool operator==(const TargetCheck &, const TargetCheck &) = default;
};

// What the client printed for `propget ARGUMENT` (its output from the echo of the line to
// the next prompt; ARGUMENT as the line gave it, unquoted) says about the target.
TargetCheck readTargetCheck(QStringView output, QStringView argument);

} // namespace qf
