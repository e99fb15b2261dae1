#pragma once

#include <QString>
#include <QStringList>

namespace qf {

// The log keeps at most this many lines: a batch that would pass it empties the log.
inline constexpr int kLogLineLimit = 500;

// The window steps of the client runs. Each runs on the GUI thread while the worker of
// the run waits for it.
class RunView
{
public:
    virtual ~RunView() = default;

    // Listing runs.
    virtual void listingStartUI() = 0;
    virtual void listingFillList(const QString &folder, const QStringList &entries) = 0;
    virtual void listingEndUI() = 0;

    // Command runs.
    virtual void commandStartUI() = 0;
    virtual void commandAppendLog(const QStringList &lines) = 0;
    virtual void commandEndUI() = 0;

    // A line of the program's own about a run (a client that could not start, a question
    // of the client that was not answered, a listing that failed).
    virtual void noteLines(const QStringList &lines) = 0;
};

} // namespace qf
