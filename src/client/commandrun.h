#pragma once

#include "clientsession.h"
#include "loglines.h"
#include "runsummary.h"

#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

namespace qf {

class ClientLanes;
class CopyTracker;
class DownloadParts;
class FoldersFoundThere;
class RunHub;
struct CopyJob;

// A command run: carries out one command script through a client of its own, passes the
// client's output to the log batch by batch in whole lines, learns how each script line
// ended, makes every download safe (the target is replaced only by a finished download),
// and closes the log with a summary of what was done and what failed.
class CommandRun : public QThread
{
    Q_OBJECT
public:
    CommandRun(RunHub *hub, std::shared_ptr<RunControl> control, QString script, QString server);
    ~CommandRun() override;

    // Makes the run a copy of folders: its script is the job's, the window sees how far it
    // has got, and the summary counts files and folders. Call before the run starts.
    void setCopyJob(const CopyJob &job);
    // Lets the window see how far a copy of selected files has got, file by file, as for a
    // copy of folders; `job` holds the run's script, and everything else stays as for any
    // script (its summary, and a download that arrives with another size than listed).
    // Call before the run starts.
    void setMeasuredJob(const CopyJob &job);
    // Lets a script of several transfers run through up to `clients` clients at once (see
    // ClientLanes); other scripts, and a single transfer, always have one client. Call
    // before the run starts.
    void setParallelClients(int clients) { m_clients = clients; }

    // The part of a batch that can show in the log: of a batch of more lines than the log
    // keeps, its last lines just past the limit, which empty the log as the whole batch
    // would, without decoding and splitting the rest. Otherwise the whole batch.
    static QByteArray logTail(const QByteArray &batch);

protected:
    void run() override;

    // Makes script line `line`, of the words `words`, ready just before the client gets it;
    // runs on the client session's thread (see ClientSession::setLinePreparer). A download
    // gets its part file; an upload whose local file is not a regular file (a pipe, a
    // device or a socket put there after the copy was planned) fails here, unsent, since
    // the client would open it and wait. Nothing, with `failure` set, for a line that fails.
    // What it throws ends the run, which reports it as failed.
    virtual std::optional<QString> prepareLine(DownloadParts &downloads, int line,
                                               const QString &text, const QStringList &words,
                                               QString *failure);

private:
    const QString m_script;    // copy of the command script, taken when the run was started
    const QString m_server;    // copy of the server address, taken at the same moment
    QStringList m_outputLines; // the whole lines of the current batch
    QString m_openLine;        // the line the client is still writing, when it changed

    // What the run gathers while its client works, for its end step.
    struct RunState
    {
        QStringList notes;
        bool uiStarted = false;
        // The line last handed to the one client: the one under way if the run is cancelled
        // before it ends. Several clients leave it unset and name theirs in `unfinished`.
        std::atomic<int> lastFed{-1};
        // The lines that several clients were carrying out when they ended before them.
        QList<int> unfinished;
    };
    // Starts the client on the script and follows it to its end.
    void runClient(const QStringList &lines, const QList<QStringList> &words,
                   QList<LineReport> &reports, RunState &state);
    // A download in a copy of folders fails when its file arrives shorter than listed.
    void expectListedSizes(DownloadParts &downloads) const;
    // The one client ended unasked: says so, and names the lines it never began.
    void reportClientEnded(QList<LineReport> &reports, RunState &state) const;
    // Carries out the script through several clients at once.
    void runLanes(const QStringList &lines, const QList<QStringList> &words,
                  QList<LineReport> &reports, RunState &state);
    void followLanes(ClientLanes &lanes, DownloadParts &downloads, QList<LineReport> &reports,
                     RunState &state);
    bool runsInLanes(const QList<QStringList> &words) const;
    // The run's summary; when not even that can be made, says so and sets `failure`.
    QString summaryOf(QList<LineReport> &reports, const QList<QStringList> &words,
                      const RunState &state, QString *failure) const;

    void showStart();
    // `dropOpenLine`: the unfinished line shown before was left out with its batch.
    void showOutputLines(bool dropOpenLine, bool openLineChanged);
    // The notes of the run, its summary, then the end step.
    void showEnd(const QStringList &notes, const QString &summary);
    // Reads the client's output to its end, passing it to the log and settling each line
    // as it ends.
    void followClient(ClientSession &client, DownloadParts &downloads, QList<LineReport> &reports);
    bool cancelRequested() const;
    // An upload writes nothing into a folder it meant to make that was there already.
    void watchFoldersFound(ClientSession::LineEndWatcher *watcher);
    std::optional<QString> leftOut(int line) const;
    LineOutcome explained(int line, const LineOutcome &outcome) const;
    // A copy's downloads follow no link to a folder below its target folder.
    void watchTargetFolder(DownloadParts &downloads) const;
    void showOutput(const QByteArray &batch, const DownloadParts &downloads);
    void reportCertificateRejection();
    void reportProgress(const QList<LineReport> &reports, const DownloadParts &downloads,
                        qint64 clientPid);
    void reportLanesProgress(const QList<LineReport> &reports, const DownloadParts &downloads,
                             const ClientLanes &lanes);
    // The copy's last figures, whatever came before them.
    void reportFinalProgress(const QList<LineReport> &reports);
    // A copy of folders, not only measured: its own summary, folders and checks.
    bool copiesFolders() const { return m_copy && !m_measureOnly; }

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
    // One decoder for the whole run, so a character split between two batches is still
    // read whole.
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    LogLines m_logLines;
    // The start of the client's output: a refused certificate is reported there, before
    // the first command.
    QByteArray m_outputHead;
    std::unique_ptr<CopyTracker> m_copy;               // only for a copy
    bool m_measureOnly = false;                        // a copy of selected files
    std::unique_ptr<FoldersFoundThere> m_foldersFound; // only for an upload of folders
    int m_clients = 1;
};

} // namespace qf
