#pragma once

#include "certificaterejection.h"
#include "listingparse.h"

#include <QString>
#include <QStringList>

namespace qf {

struct CopyPlanResult;
struct CopyProgress;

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
    // `serial` orders the listing runs: a run started earlier never replaces the result
    // of one started later.
    virtual void listingFillList(const QString &folder, quint64 serial,
                                 const ListingReport &result) = 0;
    virtual void listingEndUI() = 0;

    // Command runs.
    virtual void commandStartUI() = 0;
    // Whole lines; when an unfinished line is shown, the first of them is that line, whole.
    virtual void commandAppendLog(const QStringList &lines) = 0;
    // The line the client is still writing, shown as one line that later calls replace in
    // place; an empty text removes the one shown.
    virtual void commandOpenLine(const QString & /*text*/) {}
    // The run did not do everything it was asked (a line failed, it was cancelled, or it
    // failed itself): its summary, which follows, is shown as a failure.
    virtual void commandFailed() {}
    // The run's closing line: after all its other log lines and notes, before its end step.
    virtual void commandSummary(const QString &line) { noteLines({line}); }
    virtual void commandEndUI() = 0;

    // Copies of folders: the planning run starts, and hands over its plan at its end (the
    // window asks what it must and starts the copy from there); while the copy runs, how
    // far it has got.
    virtual void copyPlanStartUI() {}
    virtual void copyPlanned(const CopyPlanResult & /*result*/) {}
    virtual void commandProgress(const CopyProgress & /*progress*/) {}

    // A line of the program's own about a run (a client that could not start, a question
    // of the client that was not answered, a listing that failed).
    virtual void noteLines(const QStringList &lines) = 0;

    // A window step of a run failed (`reason` says how): the rest of that step was not
    // done. Once the run has ended, runEndedAfterFailure() lets the window settle what its
    // end step may have left undone.
    virtual void runStepFailed(const QString &reason) { noteLines({reason}); }
    virtual void runEndedAfterFailure() {}

    // The client refused the certificate of `server`, the address the run gave it.
    virtual void certificateRejected(const QString & /*server*/,
                                     const CertificateRejection & /*rejection*/)
    {
    }
};

} // namespace qf
