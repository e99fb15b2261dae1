#pragma once

#include "copyplan.h"
#include "lineoutcome.h"

#include <QByteArrayView>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace qf {

// How far a copy has got, as the window shows it beside the bar.
struct CopyProgress
{
    int filesDone = 0;
    int filesTotal = 0;
    quint64 bytesDone = 0;
    quint64 bytesTotal = 0;
    double bytesPerSecond = 0; // 0 while not known yet
    int secondsLeft = -1;      // -1 while not known yet
    friend bool operator==(const CopyProgress &, const CopyProgress &) = default;
};

// "3 of 12 files, 1.2 MB of 5.0 MB, 800 kB/s, 6 s left"; speed and time left only once
// they are known.
QString progressText(const CopyProgress &progress);

// A size in bytes as people read it: "512 B", "1.2 kB", "3.4 MB", "1.0 GB" (powers of 1000),
// with the decimal sign of `locale` ("1,2 kB" in German).
QString byteText(quint64 bytes, const QLocale &locale = QLocale());

// The bar's position, 0 to `scale`, from the bytes done (from the files done when the
// copy holds no bytes at all).
int progressPosition(const CopyProgress &progress, int scale);

// Turns samples of the bytes done into figures for the window: speed over the last few
// seconds, time left from it, and no more than one update per `intervalMs`, so that a
// fast copy does not flood the window.
class ProgressMeter
{
public:
    ProgressMeter(int filesTotal, quint64 bytesTotal, int intervalMs = 250);

    // A new figure when one is due at `nowMs` (a steady clock), nothing otherwise.
    // `force` makes one due (the first and the last sample of a copy).
    std::optional<CopyProgress> sample(qint64 nowMs, int filesDone, quint64 bytesDone,
                                       bool force = false);
    // True when sample() at `nowMs` would give a figure (without `force`).
    bool due(qint64 nowMs) const { return m_lastMs < 0 || nowMs - m_lastMs >= m_intervalMs; }

private:
    struct Point
    {
        qint64 ms;
        quint64 bytes;
    };
    int m_filesTotal;
    quint64 m_bytesTotal;
    int m_intervalMs;
    qint64 m_lastMs = -1;
    QList<Point> m_points; // the samples of the speed window, oldest first
};

// The read position of an open file from the text of /proc/<pid>/fdinfo/<fd> ("pos:\t1234"
// on its first line); nothing when the text holds none.
std::optional<quint64> fdinfoPosition(QByteArrayView fdinfo);

// One line of a copy as it ended, for the summary.
struct CopyReport
{
    bool folder = false;
    QString name;
    LineOutcome outcome;
    bool underWay = false; // the line the client was carrying out when the copy was cancelled
};

// The copy's closing line: "Quillfold: 12 of 12 files and 3 of 3 folders copied",
// "Quillfold: cancelled after 5 of 12 files and 3 of 3 folders", followed by the failures
// with their reasons, what was skipped and why, how many existing files were left alone,
// and the folders whose listing may have lacked entries; each list as summaryList gives it
// (the first ones named, the rest counted).
QString copySummary(const QList<CopyReport> &reports, const QList<CopySkip> &skipped,
                    int existingSkipped, bool cancelled, bool download,
                    const QList<CopySkip> &doubts = {});

} // namespace qf
