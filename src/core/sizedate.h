#pragma once

#include <QLocale>
#include <QString>

// Sizes and dates as the window shows them, in the language the program speaks: the
// default QLocale, which the chosen language sets (decimal commas and month names in German).

namespace qf {

// The exact count: "1 byte", "12,345 bytes" ("12.345 Bytes" in German).
QString byteCountText(quint64 bytes, const QLocale &locale = QLocale());

// A size as the remote list shows it: the exact count below 1024 bytes ("1 byte",
// "512 bytes"), else in binary units with one decimal ("1.5 kB", "1,5 kB").
QString listSizeText(quint64 bytes, const QLocale &locale = QLocale());

// A transfer's speed as a copy's progress shows it: "800.0 kB/s" ("800,0 kB/s").
QString speedText(double bytesPerSecond, const QLocale &locale = QLocale());

// The time a transfer has left: "45 s left", "3 min 05 s left", "2 h 10 min left".
QString timeLeftText(int seconds);

// A date the client's listing wrote ("Dec 15 09:36", "Mar  5  2020", "(unknown)") with
// the month named in the language spoken and the parts in its order ("15. Dez. 09:36").
// In English, or when it does not read as such a date, it stays as the client wrote it.
QString shownDate(const QString &clientDate, const QLocale &locale = QLocale());

} // namespace qf
