#include "commandrun.h"

#include "argquote.h"
#include "certificaterejection.h"
#include "clientlanes.h"
#include "copytracker.h"
#include "downloadparts.h"
#include "error.h"
#include "foldersfoundthere.h"
#include "rawtext.h"
#include "runhub.h"
#include "runsummary.h"
#include "runview.h"
#include "scriptwords.h"
#include "textutil.h"
#include "transferqueue.h"
#include "translation.h"

#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {

namespace {
constexpr qsizetype kOutputHeadBytes = 64 * 1024;
// How often a run with several clients looks how far their lines have got.
constexpr int kLanesPollMs = 100;
// What several clients print within this long of each other reaches the window in one step.
constexpr int kLanesHoldMs = 50;
} // namespace

CommandRun::CommandRun(RunHub *hub, std::shared_ptr<RunControl> control, QString script,
                       QString server)
    : m_script(std::move(script)), m_server(std::move(server)), m_hub(hub),
      m_control(std::move(control))
{
}

CommandRun::~CommandRun() = default;

void CommandRun::setCopyJob(const CopyJob &job)
{
    m_copy = std::make_unique<CopyTracker>(job);
    if (!job.download)
        m_foldersFound = std::make_unique<FoldersFoundThere>(job.lineInfo);
}

void CommandRun::watchFoldersFound(ClientSession::LineEndWatcher *watcher)
{
    if (m_foldersFound)
        *watcher = [found = m_foldersFound.get()](int line, const LineOutcome &outcome) {
            found->lineEnded(line, outcome);
        };
}

std::optional<QString> CommandRun::leftOut(int line) const
{
    return m_foldersFound ? m_foldersFound->leftOut(line) : std::nullopt;
}

LineOutcome CommandRun::explained(int line, const LineOutcome &outcome) const
{
    return m_foldersFound ? m_foldersFound->explained(line, outcome) : outcome;
}

void CommandRun::setMeasuredJob(const CopyJob &job)
{
    m_copy = std::make_unique<CopyTracker>(job);
    m_measureOnly = true;
}

void CommandRun::reportFinalProgress(const QList<LineReport> &reports)
{
    if (!m_copy)
        return;
    m_hub->runStep([p = m_copy->finalSample(reports)](RunView &view) { view.commandProgress(p); });
}

void CommandRun::reportProgress(const QList<LineReport> &reports, const DownloadParts &downloads,
                                qint64 clientPid)
{
    if (!m_copy)
        return;
    if (const auto progress = m_copy->sample(reports, downloads, clientPid))
        m_hub->runStep([p = *progress](RunView &view) { view.commandProgress(p); });
}

void CommandRun::reportLanesProgress(const QList<LineReport> &reports,
                                     const DownloadParts &downloads, const ClientLanes &lanes)
{
    if (!m_copy)
        return;
    QList<CopyTracker::LineUnderWay> underWay;
    for (const ClientLanes::UnderWay &line : lanes.underWay())
        underWay.append({line.line, line.clientPid});
    if (const auto progress = m_copy->sample(reports, downloads, underWay))
        m_hub->runStep([p = *progress](RunView &view) { view.commandProgress(p); });
}

QByteArray CommandRun::logTail(const QByteArray &batch)
{
    // Bytes below 33 are the same characters in UTF-8 as in the text: the trimming and
    // the line breaks can be found before the batch is decoded.
    qsizetype end = batch.size();
    while (end > 0 && static_cast<unsigned char>(batch.at(end - 1)) < 33)
        --end;
    // The tail begins with the last line that has more than blanks in it and as many line
    // breaks after it as the log keeps lines. Cut anywhere later, the blank lines at the
    // cut would be trimmed off with the batch's ends: the tail would fit into the log
    // while the batch does not.
    int breaks = 0;
    for (qsizetype i = end - 1; i >= 0; --i) {
        const char c = batch.at(i);
        if (c == '\n' || c == '\r') {
            ++breaks;
            if (c == '\n' && i > 0 && batch.at(i - 1) == '\r')
                --i; // a carriage return and line feed end one line
            continue;
        }
        if (breaks < kLogLineLimit || static_cast<unsigned char>(c) < 33)
            continue;
        qsizetype start = i;
        while (start > 0 && batch.at(start - 1) != '\n' && batch.at(start - 1) != '\r')
            --start;
        return batch.mid(start);
    }
    return batch;
}

void CommandRun::showStart()
{
    m_hub->runStep([](RunView &view) { view.commandStartUI(); });
}

void CommandRun::showOutputLines(bool dropOpenLine, bool openLineChanged)
{
    // One window step for all of it: a batch costs the window one wake-up.
    m_hub->runStep([this, dropOpenLine, openLineChanged](RunView &view) {
        if (dropOpenLine)
            view.commandOpenLine(QString());
        if (!m_outputLines.isEmpty())
            view.commandAppendLog(m_outputLines);
        if (openLineChanged)
            view.commandOpenLine(m_openLine);
    });
}

void CommandRun::showEnd(const QStringList &notes, const QString &summary)
{
    // The summary comes last, after every note, so that nothing of the run can push it
    // out of the log; one window step with the end step that follows it.
    m_hub->runStep([notes, summary](RunView &view) {
        if (!notes.isEmpty())
            view.noteLines(notes);
        view.commandSummary(summary);
        view.commandEndUI();
    });
}

void CommandRun::showOutput(const QByteArray &batch, const DownloadParts &downloads)
{
    const QByteArray tail = logTail(batch);
    const bool cut = tail.size() != batch.size();
    if (cut) {
        // What the decoder and the unfinished line carried belongs to the part left out.
        m_decoder.resetState();
        m_logLines.reset();
    }
    const QString text = m_decoder.decode(tail);
    const LogLines::Update update = m_logLines.add(text);
    if (!cut && update.complete.isEmpty() && !update.openChanged)
        return;
    m_outputLines.clear();
    m_outputLines.reserve(update.complete.size() + 1);
    for (const QString &line : update.complete)
        m_outputLines << downloads.showTargets(line);
    // The unfinished line counts as one of the batch's lines: a batch that passes the
    // log's limit with it empties the log, that line included, in one step.
    bool showOpenLine = update.openChanged;
    if (showOpenLine && m_outputLines.size() + 1 > kLogLineLimit) {
        m_outputLines << update.open;
        showOpenLine = false;
    }
    m_openLine = showOpenLine ? downloads.showTargets(update.open) : QString();
    showOutputLines(cut, showOpenLine);
}

namespace {

// The lines of the script, each with the entry it acts on and, once known, its outcome.
QList<LineReport> lineReports(const QStringList &lines, QList<QStringList> *words)
{
    QList<LineReport> reports;
    reports.reserve(lines.size());
    for (const QString &line : lines) {
        words->append(scriptWords(line));
        reports.append({lineEntry(words->last()), LineOutcome::notRun()});
    }
    return reports;
}

// Why the local file of an upload must not reach the client: it is no longer a regular
// file (replaced by a pipe, a device or a socket since the copy was planned), and the client
// would open it and wait for a writer, or read a device without end. Empty when it may go,
// and when it cannot be examined: the client then reports that itself, in its own words.
// Links are followed, as the client follows them: a link to a file is a file.
QString uploadRefusal(const QString &path)
{
    const QByteArray encoded = encodeRaw(path);
    struct stat info = {};
    if (::stat(encoded.constData(), &info) != 0)
        return {};
    const auto special = [](mode_t mode) {
        return S_ISFIFO(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode);
    };
    // A special file is refused without being opened: opening a device can act on it.
    if (S_ISREG(info.st_mode)) {
        // What stands there at the moment of opening counts, and the open never waits.
        const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return {};
        const bool examined = ::fstat(fd, &info) == 0;
        ::close(fd);
        if (!examined)
            return {};
    }
    if (!special(info.st_mode))
        return {};
    return qf::tr("unit1.snotregular",
                  "%1 is not a regular file (a pipe, device or socket); it was not sent")
        .arg(path);
}

// True when the run was cancelled before every line that counts could end.
bool cancelledEarly(const RunControl *control, const QList<LineReport> &reports)
{
    if (!control || !control->cancel.load())
        return false;
    for (const LineReport &report : reports) {
        if (report.entry && report.outcome.state == LineState::NotRun)
            return true;
    }
    return false;
}

} // namespace

void CommandRun::followClient(ClientSession &client, DownloadParts &downloads,
                              QList<LineReport> &reports)
{
    for (;;) {
        const ClientSession::Batch batch = client.nextBatch();
        // A finished download is put in place the moment its line has ended. Every script
        // line is a line of the client's: a line that failed before it reached the client
        // ends here too.
        for (const ClientSession::LineEnd &end : batch.ended)
            reports[end.line].outcome =
                explained(end.line, downloads.settle(end.line, end.outcome));
        if (!batch.output.isEmpty()) {
            if (m_outputHead.size() < kOutputHeadBytes)
                m_outputHead += batch.output.left(kOutputHeadBytes - m_outputHead.size());
            showOutput(batch.output, downloads);
        }
        reportProgress(reports, downloads, client.processId());
        if (batch.finished)
            return;
    }
}

void CommandRun::reportCertificateRejection()
{
    const auto rejection = findCertificateRejection(m_outputHead);
    if (!rejection)
        return;
    m_hub->runStep([server = m_server, r = *rejection](RunView &view) {
        view.certificateRejected(server, r);
    });
}

std::optional<QString> CommandRun::prepareLine(DownloadParts &downloads, int line,
                                               const QString &text, const QStringList &words,
                                               QString *failure)
{
    if (commandWord(words) == QLatin1String("put") && words.size() >= 2) {
        const QString refusal = uploadRefusal(words.at(1));
        if (!refusal.isEmpty()) {
            *failure = refusal;
            return std::nullopt;
        }
    }
    return downloads.prepare(line, text, words, failure);
}

void CommandRun::watchTargetFolder(DownloadParts &downloads) const
{
    if (copiesFolders() && m_copy->job().download)
        downloads.setTargetFolder(m_copy->job().localBase);
}

bool CommandRun::cancelRequested() const
{
    return m_control && m_control->cancel.load();
}

void CommandRun::runClient(const QStringList &lines, const QList<QStringList> &words,
                           QList<LineReport> &reports, RunState &state)
{
    // The part files are made line by line, each as its line is about to reach the client;
    // the session, made after them, ends first.
    DownloadParts downloads;
    expectListedSizes(downloads);
    watchTargetFolder(downloads);
    ClientSession client(m_server, lines, true, m_control);
    client.setLinePreparer([this, &downloads, &words, &state](int line, const QString &text,
                                                              QString *why) {
        if (const std::optional<QString> reason = leftOut(line)) {
            *why = *reason;
            return std::optional<QString>();
        }
        std::optional<QString> prepared = prepareLine(downloads, line, text, words.at(line), why);
        if (prepared)
            state.lastFed.store(line);
        return prepared;
    });
    ClientSession::LineEndWatcher watcher;
    watchFoldersFound(&watcher);
    client.setLineEndWatcher(std::move(watcher));
    // The client starts up, a good part of a short run, while the window shows that the run
    // has begun; its output is read only after that.
    const bool started = client.start();
    showStart();
    state.uiStarted = true;
    if (!started) {
        state.notes << client.startFailureNote();
        return;
    }
    // Throws what a line's preparation threw, once the client has ended.
    followClient(client, downloads, reports);
    client.finish();
    reportCertificateRejection();
    if (!client.questionNotice().isEmpty())
        state.notes << client.questionNotice();
    if (client.endedUnasked() && !cancelRequested())
        reportClientEnded(reports, state);
    // Leaving here ends the client first, then removes every part file left.
}

void CommandRun::reportClientEnded(QList<LineReport> &reports, RunState &state) const
{
    // Killed, or it failed: the line it had begun has failed already; what it never
    // began is named, not lost. Lines that act on no entry leave nothing undone.
    const QString reason =
        qf::tr("unit1.snoclientleft", "not started: no client was left to carry it out");
    bool undone = false;
    for (LineReport &report : reports) {
        if (report.entry && report.outcome.state == LineState::NotRun) {
            report.outcome = LineOutcome::failed(reason);
            undone = true;
        }
    }
    if (undone)
        state.notes << qf::tr("unit1.sclientdiedsingle",
                              "Quillfold: the client ended before its work was done (killed, or "
                              "it failed).");
}

void CommandRun::expectListedSizes(DownloadParts &downloads) const
{
    if (!copiesFolders() || !m_copy->job().download)
        return;
    const QList<CopyLine> &lines = m_copy->job().lineInfo;
    for (int line = 0; line < lines.size(); ++line) {
        if (!lines.at(line).folder)
            downloads.expectSize(line, lines.at(line).size);
    }
}

bool CommandRun::runsInLanes(const QList<QStringList> &words) const
{
    // Only lines that name everything they act on in full may run side by side; a single
    // transfer keeps its one client.
    if (m_clients < 2 || words.size() < 2)
        return false;
    return std::all_of(words.cbegin(), words.cend(), [](const QStringList &line) {
        const QString command = commandWord(line);
        return command == QLatin1String("get") || command == QLatin1String("put") ||
               command == QLatin1String("mkcol");
    });
}

void CommandRun::runLanes(const QStringList &lines, const QList<QStringList> &words,
                          QList<LineReport> &reports, RunState &state)
{
    // A folder is made on the share before anything is put into it.
    const QList<int> prerequisites =
        m_copy ? folderPrerequisites(m_copy->job().lineInfo) : QList<int>(lines.size(), -1);
    DownloadParts downloads; // outlives the lanes, whose clients end first
    expectListedSizes(downloads);
    watchTargetFolder(downloads);
    ClientLanes lanes(m_server, lines, prerequisites, m_clients, m_control);
    lanes.setLinePreparer([this, &downloads, &words](int line, const QString &text, QString *why) {
        if (const std::optional<QString> reason = leftOut(line)) {
            *why = *reason;
            return std::optional<QString>();
        }
        return prepareLine(downloads, line, text, words.at(line), why);
    });
    ClientSession::LineEndWatcher watcher;
    watchFoldersFound(&watcher);
    lanes.setLineEndWatcher(std::move(watcher));
    lanes.setLineHandBack([&downloads](int line, const LineOutcome &outcome) {
        downloads.settle(line, outcome); // a failed line's part file goes
    });
    lanes.start();
    showStart();
    state.uiStarted = true;
    followLanes(lanes, downloads, reports, state);
    reportCertificateRejection();
}

namespace {

// The output of one client of several, turned into whole lines for the log.
struct LaneLog
{
    QStringDecoder decoder{QStringDecoder::Utf8};
    LogLines lines;
};

// Lines for the log, each group either the clients' output or notes of the program's.
struct LogSegments
{
    QList<std::pair<bool, QStringList>> groups; // true: notes

    void add(bool notes, const QStringList &lines)
    {
        if (lines.isEmpty())
            return;
        if (groups.isEmpty() || groups.last().first != notes)
            groups.append(std::pair<bool, QStringList>(notes, QStringList()));
        groups.last().second += lines;
    }
};

} // namespace

void CommandRun::followLanes(ClientLanes &lanes, DownloadParts &downloads,
                             QList<LineReport> &reports, RunState &state)
{
    std::vector<LaneLog> logs(size_t(lanes.clients()));
    const auto shown = [&downloads](const QStringList &lines) {
        QStringList targets;
        targets.reserve(lines.size());
        for (const QString &line : lines)
            targets << downloads.showTargets(line);
        return targets;
    };
    for (bool finished = false; !finished;) {
        // What came since the last look goes to the window in one step, each client's
        // lines of a file together.
        const ClientLanes::Events events = lanes.wait(kLanesPollMs, kLanesHoldMs);
        finished = events.finished;
        LogSegments log;
        for (const ClientLanes::Piece &piece : events.pieces) {
            LaneLog &lane = logs[size_t(piece.lane)];
            if (!piece.output.isEmpty()) {
                if (m_outputHead.size() < kOutputHeadBytes)
                    m_outputHead += piece.output.left(kOutputHeadBytes - m_outputHead.size());
                log.add(false,
                        shown(lane.lines.add(QString(lane.decoder.decode(piece.output))).complete));
            }
            if (piece.line >= 0) {
                reports[piece.line].outcome =
                    explained(piece.line, downloads.settle(piece.line, piece.outcome));
                if (piece.outcome.state == LineState::NotRun)
                    state.unfinished << piece.line;
            }
            if (!piece.note.isEmpty())
                log.add(true, {piece.note});
        }
        if (finished) {
            // What a client wrote last without ending the line still belongs in the log.
            for (LaneLog &lane : logs)
                log.add(false, shown(lane.lines.add(u"\n").complete));
        }
        if (!log.groups.isEmpty()) {
            m_hub->runStep([groups = log.groups](RunView &view) {
                for (const auto &[notes, lines] : groups) {
                    if (notes)
                        view.noteLines(lines);
                    else
                        view.commandAppendLog(lines);
                }
            });
        }
        reportLanesProgress(reports, downloads, lanes);
    }
}

QString CommandRun::summaryOf(QList<LineReport> &reports, const QList<QStringList> &words,
                              const RunState &state, QString *failure) const
{
    try {
        mergeFolderDeletePairs(reports, words);
        const bool cancelled = cancelledEarly(m_control.get(), reports);
        QList<int> underWay = state.unfinished;
        const int fed = state.lastFed.load();
        if (fed >= 0 && fed < reports.size() && reports.at(fed).outcome.state == LineState::NotRun)
            underWay << fed;
        return copiesFolders() ? m_copy->summary(reports, cancelled, underWay)
                               : runSummary(reports, cancelled);
    } catch (...) {
        // Not even the lines can be counted; the summary still says that the run failed.
        if (failure->isNull())
            *failure = qf::tr("unit1.sunknownfailure", "an unexpected error");
        return qf::tr("unit1.snosummary", "Quillfold: the run's outcome is not known");
    }
}

void CommandRun::run()
{
    RunState state;
    QList<QStringList> words;
    QList<LineReport> reports;
    // Why the run itself failed; null when it did not.
    QString failure = failureOf([&] {
        const QStringList lines = splitScriptLines(m_script);
        reports = lineReports(lines, &words);
        if (m_copy)
            m_copy->makeLocalFolders(m_control ? &m_control->cancel : nullptr);
        // A copy cancelled while its folders were made starts no client.
        if (cancelRequested())
            return;
        if (runsInLanes(words))
            runLanes(lines, words, reports, state);
        else
            runClient(lines, words, reports, state);
    });
    if (!failure.isNull())
        state.notes << qf::tr("unit1.scommandrunfailed", "Quillfold: the command run failed: %1")
                           .arg(failure);
    if (!state.uiStarted)
        showStart(); // the end step undoes what the start step did
    reportFinalProgress(reports);
    QString summary = summaryOf(reports, words, state, &failure);
    if (!failure.isNull())
        summary += qf::tr("unit1.srunfailedsummary", "; the command run failed: %1").arg(failure);
    const bool allDone = failure.isNull() && !cancelRequested() &&
                         std::all_of(reports.cbegin(), reports.cend(), [](const LineReport &r) {
                             return !r.entry || r.outcome.state == LineState::Done;
                         });
    if (!allDone)
        m_hub->runStep([](RunView &view) { view.commandFailed(); });
    showEnd(state.notes, summary);
}

} // namespace qf
