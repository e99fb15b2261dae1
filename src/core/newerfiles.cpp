/*
 * Decides from modification times whether a copied file may replace one that is there already.
 * Both dates are reduced to whole seconds first; replacesTarget turns the comparison into yes or
 * no under the chosen rule, and DateCount::add tallies files with the same comparison, so counts
 * and decisions agree.
 */
#include "newerfiles.h"

#include "rawtext.h"

#include <QTimeZone>

#include <sys/stat.h>

namespace qf {

namespace {

// Whole seconds since the epoch, rounded down also before 1970.
qint64 wholeSeconds(const QDateTime &date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    // Division alone would round towards zero: -1500 ms gives -(2499 / 1000) = -2, while -1000 ms
    // stays at -1.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

DateOrder compareDates(const QDateTime &source, const QDateTime &target)
{
    if (!source.isValid() || !target.isValid())
        return DateOrder::Unknown;
    return wholeSeconds(source) > wholeSeconds(target) ? DateOrder::SourceNewer
                                                       : DateOrder::NotNewer;
}

bool replacesTarget(ReplaceExisting rule, const QDateTime &source, const QDateTime &target)
{
    switch (rule) {
    case ReplaceExisting::All:
        return true;
    case ReplaceExisting::None:
        return false;
    case ReplaceExisting::Older:
        return compareDates(source, target) == DateOrder::SourceNewer;
    }
    return false;
}

QDateTime localFileTime(const timespec &modified)
{
    return QDateTime::fromMSecsSinceEpoch(
        qint64(modified.tv_sec) * 1000 + modified.tv_nsec / 1000000, QTimeZone::utc());
}

QDateTime localModified(const QString &path)
{
    struct stat info = {};
    if (::stat(encodeRaw(path).constData(), &info) != 0)
        return {};
    return localFileTime(info.st_mtim);
}

// An undated file still counts in existing, so older and undated together never exceed it.
void DateCount::add(const QString &name, const QDateTime &source, const QDateTime &target)
{
    ++existing;
    switch (compareDates(source, target)) {
    case DateOrder::SourceNewer:
        ++older;
        break;
    case DateOrder::NotNewer:
        break;
    case DateOrder::Unknown:
        undated << name;
        break;
    }
}

} // namespace qf
