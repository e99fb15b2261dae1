#pragma once

#include "copyplan.h"
#include "lineoutcome.h"
#include "transferprogress.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace qf {

// How far one file of a copy has got while a client carries it.
struct FileProgress
{
    QString name; // as the summary names it
    quint64 bytesDone = 0;
    quint64 bytesTotal = 0;    // 0 when not known, or passed: the file is larger than listed
    double bytesPerSecond = 0; // 0 while not known yet
    int secondsLeft = -1;      // -1 while not known yet
    friend bool operator==(const FileProgress &, const FileProgress &) = default;
};

// How far a copy has got, as the window shows it beside the bar.
struct CopyProgress
{
    int filesDone = 0;
    int filesTotal = 0;
    quint64 bytesDone = 0;
    quint64 bytesTotal = 0;
    double bytesPerSecond = 0; // 0 while not known yet
    int secondsLeft = -1;      // -1 while not known yet
    QList<FileProgress> files; // the files under way
    quint64 job = 0;           // tells the jobs of one program run apart
    bool finished = false;     // the job's last figures: it has ended
    friend bool operator==(const CopyProgress &, const CopyProgress &) = default;
};

// The figures of every job under way or waiting, by the job's number, and their sum for the
// status line. A finished job stays in the sum while other jobs go on, so that the total
// never shrinks under the person's eyes; once every job has finished the sum starts anew.
class QueueProgress
{
public:
    // The latest figures of job `progress.job`; its `finished` ends it.
    void update(const CopyProgress &progress);
    // Forgets every job.
    void clear() { m_jobs.clear(); }
    bool isEmpty() const { return m_jobs.isEmpty(); }
    // Files and bytes added up, the speeds of the jobs under way added up, and the time
    // left from them; the files under way of every job.
    CopyProgress total() const;

private:
    QList<CopyProgress> m_jobs; // in the order they first reported
};

// "3 of 12 files, 1.2 MB of 5.0 MB, 800 kB/s, 6 s left"; speed and time left only once
// they are known.
QString progressText(const CopyProgress &progress);
// "big.iso: 1.2 MB of 5.0 MB, 800 kB/s, 6 s left", or "big.iso: 5.2 MB, 800 kB/s" when its
// size is not known; the first file under way, with a count of the others
// ("; 2 more under way"). Empty when no file is under way.
QString fileProgressText(const QList<FileProgress> &files);

// A size in bytes as people read it: "512 B", "1.2 kB", "3.4 MB", "1.0 GB" (powers of 1000),
// with the decimal sign of `locale` ("1,2 kB" in German).
QString byteText(quint64 bytes, const QLocale &locale = QLocale());

// The bar's position, 0 to `scale`, from the bytes done (from the files done when the
// copy holds no bytes at all).
int progressPosition(const CopyProgress &progress, int scale);

// Turns samples of the bytes done into figures for the window: the job's and those of each
// file under way, with speeds over the last few seconds and times left from them. How often
// it is asked is the caller's choice.
class ProgressMeter
{
public:
    ProgressMeter(int filesTotal, quint64 bytesTotal, quint64 job = 0);

    // A file under way; `key` tells it apart from the others (its line).
    struct FileSample
    {
        int key = 0;
        QString name;
        quint64 bytesDone = 0;
        quint64 bytesTotal = 0; // as listed; 0 when not known
    };
    // The figures at `nowMs` (a steady clock). A file no longer among `files` is forgotten.
    CopyProgress sample(qint64 nowMs, int filesDone, quint64 bytesDone,
                        const QList<FileSample> &files = {});

private:
    int m_filesTotal;
    quint64 m_bytesTotal;
    quint64 m_job;
    TransferRate m_rate;
    QHash<int, TransferRate> m_fileRates;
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
