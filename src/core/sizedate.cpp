/*
 * Turns byte counts, speeds, remaining times and listing dates into display text. Numbers and
 * month names follow the locale passed in, while the wording comes from the translations. Dates
 * are only rearranged as text, never turned into a date value.
 */
#include "sizedate.h"

#include "copyprogress.h"
#include "translation.h"

#include <QStringList>

#include <array>
#include <cmath>

namespace qf {

namespace {

constexpr std::array<const char *, 12> kClientMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Gives 1 to 12, or 0 for no match; the case must match too.
int clientMonth(QStringView name)
{
    for (int i = 0; i < int(kClientMonths.size()); ++i) {
        if (name == QLatin1String(kClientMonths[i]))
            return i + 1;
    }
    return 0;
}

bool speaksEnglish(const QLocale &locale)
{
    return locale.language() == QLocale::C || locale.language() == QLocale::English;
}

} // namespace

QString byteCountText(quint64 bytes, const QLocale &locale)
{
    const QString count = locale.toString(bytes);
    if (bytes == 1)
        return qf::tr("unit1.sbyte", "%1 byte").arg(count);
    return qf::tr("unit1.sbytes", "%1 bytes").arg(count);
}

QString listSizeText(quint64 bytes, const QLocale &locale)
{
    if (bytes < 1024)
        return byteCountText(bytes, locale);
    // Capped before the cast, because a count above INT64_MAX would turn negative. 1536 bytes come
    // out as 1.5 kB.
    return locale.formattedDataSize(qint64(std::min<quint64>(bytes, INT64_MAX)), 1,
                                    QLocale::DataSizeTraditionalFormat);
}

QString speedText(double bytesPerSecond, const QLocale &locale)
{
    // A negative speed or NaN fails the comparison and shows as 0.
    const quint64 bytes = bytesPerSecond > 0 ? quint64(std::llround(bytesPerSecond)) : 0;
    return qf::tr("unit1.sprogressspeed", "%1/s").arg(byteText(bytes, locale));
}

QString timeLeftText(int seconds)
{
    seconds = std::max(seconds, 0);
    if (seconds < 60)
        return qf::tr("unit1.sprogressleft", "%1 s left").arg(seconds);
    const auto twoDigits = [](int value) {
        return QStringLiteral("%1").arg(value, 2, 10, QChar(u'0'));
    };
    // 185 seconds give 3 min 05 s. From an hour on the seconds are dropped, so 7800 and 7859 both
    // read 2 h 10 min.
    if (seconds < 3600)
        return qf::tr("unit1.sprogressleftmin", "%1 min %2 s left")
            .arg(QString::number(seconds / 60), twoDigits(seconds % 60));
    return qf::tr("unit1.sprogresslefthours", "%1 h %2 min left")
        .arg(QString::number(seconds / 3600), twoDigits(seconds / 60 % 60));
}

QString shownDate(const QString &clientDate, const QLocale &locale)
{
    // English skips even the translated "(unknown)" and keeps the client's own spacing.
    if (speaksEnglish(locale))
        return clientDate;
    if (clientDate.trimmed() == QLatin1String("(unknown)"))
        return qf::tr("unit1.sdateunknown", "(unknown)");
    // simplified() folds the padding of "Mar  5  2020" into single blanks, so the split gives
    // exactly three parts; any other number of parts leaves month at 0.
    const QStringList parts = clientDate.simplified().split(QLatin1Char(' '));
    const int month = parts.size() == 3 ? clientMonth(parts.at(0)) : 0;
    if (month == 0)
        return clientDate;
    // The month, the day, then the time (this half year) or the year.
    return qf::tr("unit1.sdateshown", "%1 %2 %3")
        .arg(locale.monthName(month, QLocale::ShortFormat), parts.at(1), parts.at(2));
}

} // namespace qf
