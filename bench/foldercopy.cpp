// Copies a tree of many small files in many folders through the main window, both ways,
// once for every number of clients it may run at once (the Parallel transfers setting,
// written to the temporary home's settings file before each copy), against one bare client
// running the whole script of the window's plan (its download gets the local folders made
// for it first, untimed) and, when it is on the search path, `rclone copy --transfers 4`.
// With a round trip above 0, bench_delayproxy sits between all of them and the share and
// delays every chunk by half of it. The variants take turns in every run, a different one
// first each time.
//
// The window's time runs from the click to the end of the copy's last window step, its
// planning included. While the window copies, a 10 ms timer on the GUI thread measures the
// longest gap between its ticks, and the progress updates are counted per second. Every
// copy is compared with the source file by file, byte for byte; one that is not whole is
// reported as FAILED instead of timed, and the benchmark then ends with status 1.
//
// With --apache-workers N the share is Apache serving N connections at once (prefork,
// keep-alive on), as a small shared host does: one beyond them waits unanswered.
//
//   bench_foldercopy [--rtt-ms 0] [--clients 1,4,8] [--files 1000] [--folders 50] [--runs 3]
//                    [--apache-workers 0]

#include "benchlink.h"
#include "benchrclone.h"
#include "benchsupport.h"
#include "benchtree.h"
#include "copyprogress.h"
#include "error.h"
#include "geometry.h"
#include "homefolder.h"
#include "localpane.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "scriptedprompter.h"
#include "transfersettings.h"
#include "windowdriver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace qf;
using bench::median;
using bench::waitForEvents;
using bench::waitForRuns;
using qf::test::selectRemoteRows;

namespace {

// --- options -----------------------------------------------------------------------------

using Options = bench::TreeCopyOptions;

// --- the window --------------------------------------------------------------------------

// The window, keeping the script of the copy run, when each progress step came, and what it
// said at the end, for the message when a copy went wrong.
class CopyForm : public bench::CommandTimedForm
{
public:
    using CommandTimedForm::CommandTimedForm;
    QString copyScript;
    qint64 copyStartMs = 0; // when the copy run began, after the planning
    QList<qint64> progressMs;
    QElapsedTimer clock;
    bool failed = false;   // the window showed the run's summary as a failure
    QStringList lastLines; // the log's last lines and the summary

    void startCopyRecord()
    {
        ended = false;
        failed = false;
        copyScript.clear();
        progressMs.clear();
        lastLines.clear();
        clock.start();
    }

    void commandStartUI() override
    {
        copyScript = commandScript;
        copyStartMs = clock.elapsed();
        CommandTimedForm::commandStartUI();
    }
    void commandProgress(const CopyProgress &progress) override
    {
        progressMs << clock.elapsed();
        CommandTimedForm::commandProgress(progress);
    }
    void commandAppendLog(const QStringList &lines) override
    {
        keep(lines);
        CommandTimedForm::commandAppendLog(lines);
    }
    void noteLines(const QStringList &lines) override
    {
        keep(lines);
        CommandTimedForm::noteLines(lines);
    }
    void commandSummary(const QString &line) override
    {
        keep({line});
        CommandTimedForm::commandSummary(line);
    }
    void commandFailed() override
    {
        failed = true;
        CommandTimedForm::commandFailed();
    }

private:
    void keep(const QStringList &lines)
    {
        lastLines << lines;
        if (lastLines.size() > 8)
            lastLines = lastLines.mid(lastLines.size() - 8);
    }
};

// The most entries within any one second of these times (in ms, ascending).
int mostPerSecond(const QList<qint64> &ms)
{
    int most = 0;
    for (qsizetype i = 0, j = 0; j < ms.size(); ++j) {
        while (ms.at(j) - ms.at(i) >= 1000)
            ++i;
        most = qMax(most, int(j - i + 1));
    }
    return most;
}

// --- copies and their measures -------------------------------------------------------------

// One copy: its time, or why it is not whole; for the window also the planning's share of
// the time, the longest gap of the GUI timer and the most progress updates in a second.
struct Copy
{
    double seconds = 0;
    QString fault; // empty: the copy is whole
    double planningSeconds = 0;
    qint64 longestGapMs = 0;
    int mostUpdatesPerSecond = 0;
};

// One way of copying, with what it measured in every run.
struct Variant
{
    QString name;
    int windowClients = 0; // the window's Parallel transfers; 0: not the window
    bool rclone = false;
    std::function<Copy()> run;
    QList<double> seconds{};
    QList<double> planning{};
    qint64 longestGapMs = 0;
    int mostUpdatesPerSecond = 0;
    QList<int> failedRuns{}; // numbered from 1

    void record(const Copy &copy, int run)
    {
        if (!copy.fault.isEmpty()) {
            failedRuns << run;
            return;
        }
        seconds << copy.seconds;
        if (windowClients > 0) {
            planning << copy.planningSeconds;
            longestGapMs = qMax(longestGapMs, copy.longestGapMs);
            mostUpdatesPerSecond = qMax(mostUpdatesPerSecond, copy.mostUpdatesPerSecond);
        }
    }
    bool whole() const { return failedRuns.isEmpty() && !seconds.isEmpty(); }
};

using Variants = std::vector<Variant>;

const Variant *findVariant(const Variants &variants, int windowClients, bool rclone = false)
{
    for (const Variant &variant : variants) {
        if (variant.windowClients == windowClients && variant.rclone == rclone)
            return &variant;
    }
    return nullptr;
}

// --- the benchmark ---------------------------------------------------------------------------

class FolderCopyBench
{
public:
    FolderCopyBench(bench::CopyBench &process, const Options &options)
        : m_options(options), m_share(process.share)
    {
    }

    ~FolderCopyBench()
    {
        if (m_form)
            stopWindow(); // a copy that hung must not outlive the window
    }

    // False, having said why, when the share, the link, the tree or the window's first
    // copies did not come about.
    bool start()
    {
        test::DavServer &server = m_share.server;
        m_url = server.url();
        if (m_options.rttMs > 0) {
            if (!m_link.start(server.port(), m_options.rttMs / 2.0))
                return false;
            m_url = m_link.url();
            // The window takes the share's address from ~/.netrc, so it goes through the
            // link as well.
            if (!m_share.home.writeNetrc(m_url, server.user(), server.password()))
                return false;
        }
        m_clientEnvironment = clientEnvironment();
        for (const QString &folder :
             {QStringLiteral("target"), QStringLiteral("scripts"), QStringLiteral("logs")})
            QDir().mkpath(work(folder));
        m_treeBytes = bench::makeTree(sourceTree(), m_options.files, m_options.folders);
        if (m_treeBytes < 0) {
            std::fprintf(stderr, "cannot write the tree below %s\n", qPrintable(sourceTree()));
            return false;
        }
        if (bench::RcloneRemote::available() &&
            !m_rclone.configure(m_share.home.path(), m_url, server.user(), server.password()))
            return false;
        m_form = std::make_unique<CopyForm>(nullptr, &m_prompter);
        bench::showWithUpListed(*m_form);
        return warmUp();
    }

    // False when a copy failed or hung; the table is printed all the same.
    bool measure()
    {
        Variants uploads = variants(&FolderCopyBench::windowUpload, &FolderCopyBench::bareUpload,
                                    &FolderCopyBench::rcloneUpload);
        Variants downloads =
            variants(&FolderCopyBench::windowDownload, &FolderCopyBench::bareDownload,
                     &FolderCopyBench::rcloneDownload);
        for (int run = 1; run <= m_options.runs && !m_hung; ++run) {
            runInTurns("upload", uploads, run);
            if (m_hung || !shareTreeWhole())
                break;
            runInTurns("download", downloads, run);
        }
        report(uploads, downloads);
        return !m_hung && !m_anyFailed;
    }

private:
    QString work(const QString &name) const
    {
        return m_share.home.path() + QLatin1Char('/') + name;
    }
    QString sourceTree() const { return work(QStringLiteral("source/tree")); }
    QString targetFolder() const { return work(QStringLiteral("target")); }
    QString targetTree() const { return work(QStringLiteral("target/tree")); }
    QString remoteTree() const { return m_share.server.shareDir() + QStringLiteral("/up/tree"); }

    int mostClients() const
    {
        return *std::max_element(m_options.clients.cbegin(), m_options.clients.cend());
    }

    // One copy each way through the window before the runs, untimed: it gives the bare
    // client the scripts of the window's plan, and shows that the window copies whole at all.
    bool warmUp()
    {
        const Copy upload = windowUpload(mostClients());
        m_uploadScript = m_form->copyScript;
        const Copy download = upload.fault.isEmpty() ? windowDownload(mostClients()) : Copy{};
        m_downloadScript = m_form->copyScript;
        const QString fault = !upload.fault.isEmpty() ? upload.fault : download.fault;
        if (!fault.isEmpty()) {
            std::printf("FAILED: the window's first %s with %d clients: %s\n",
                        upload.fault.isEmpty() ? "download" : "upload", mostClients(),
                        qPrintable(fault));
            return false;
        }
        std::printf("first copies with %d clients (untimed): upload %.3f s, download %.3f s\n",
                    mostClients(), upload.seconds, download.seconds);
        std::fflush(stdout);
        return true;
    }

    using WindowCopy = Copy (FolderCopyBench::*)(int clients);
    using OtherCopy = Copy (FolderCopyBench::*)();

    Variants variants(WindowCopy window, OtherCopy bare, OtherCopy rclone)
    {
        Variants all;
        all.push_back({QStringLiteral("bare client, the plan's script"), 0, false,
                       [this, bare] { return (this->*bare)(); }});
        for (const int clients : m_options.clients) {
            all.push_back(
                {QStringLiteral("window, %1 client%2").arg(clients).arg(clients == 1 ? "" : "s"),
                 clients, false, [this, window, clients] { return (this->*window)(clients); }});
        }
        if (bench::RcloneRemote::available()) {
            all.push_back({QStringLiteral("rclone copy --transfers 4"), 0, true,
                           [this, rclone] { return (this->*rclone)(); }});
        }
        return all;
    }

    // Taken in turns, a different one first each run, so that a slow spell of these shared
    // cores does not always fall on the same variant.
    void runInTurns(const char *direction, Variants &variants, int run)
    {
        for (size_t turn = 0; turn < variants.size() && !m_hung; ++turn) {
            Variant &variant = variants.at((turn + size_t(run)) % variants.size());
            const Copy copy = variant.run();
            variant.record(copy, run);
            if (!copy.fault.isEmpty()) {
                m_anyFailed = true;
                std::printf("run %d, %-8s %-32s FAILED: %s\n", run, direction,
                            qPrintable(variant.name), qPrintable(copy.fault));
            } else if (variant.windowClients > 0) {
                std::printf("run %d, %-8s %-32s %8.3f s (planning %.3f s, GUI gap %lld ms, "
                            "%d updates/s)\n",
                            run, direction, qPrintable(variant.name), copy.seconds,
                            copy.planningSeconds, static_cast<long long>(copy.longestGapMs),
                            copy.mostUpdatesPerSecond);
            } else {
                std::printf("run %d, %-8s %-32s %8.3f s\n", run, direction,
                            qPrintable(variant.name), copy.seconds);
            }
            std::fflush(stdout);
        }
    }

    // The downloads need the whole tree on the share. After a failed upload it is sent
    // once more by the bare client, untimed; false when even that does not make it whole.
    bool shareTreeWhole()
    {
        if (bench::treeDifference(sourceTree(), remoteTree()).isEmpty())
            return true;
        std::printf("the tree on the share is not whole; the bare client uploads it again, "
                    "untimed\n");
        const Copy again = bareUpload();
        if (again.fault.isEmpty())
            return true;
        std::printf("FAILED: the downloads are left out: %s\n", qPrintable(again.fault));
        m_anyFailed = true;
        return false;
    }

    // --- the copies ------------------------------------------------------------------------

    // The copy's fault when the tree below `to` is not the source's, byte for byte.
    Copy checked(Copy copy, const QString &to) const
    {
        if (copy.fault.isEmpty())
            copy.fault = bench::treeDifference(sourceTree(), to);
        return copy;
    }

    Copy windowUpload(int clients)
    {
        QDir(remoteTree()).removeRecursively();
        LocalPane *local = m_form->localPane();
        local->openPath(sourceTree());
        selectLocalNode(sourceTree());
        return checked(copyThroughWindow(clients, [this] { m_form->uploadSelection(); }),
                       remoteTree());
    }

    Copy windowDownload(int clients)
    {
        QDir(targetTree()).removeRecursively();
        m_form->refreshLocalTree();
        selectLocalNode(targetFolder());
        m_form->listRemoteFolder();
        waitForRuns(*m_form);
        const int row = int(m_form->remotePane()->entryNames().indexOf(QStringLiteral("/tree")));
        if (row < 0)
            return {0, QStringLiteral("the window's list of ./up shows no /tree")};
        selectRemoteRows(*m_form, {row});
        return checked(copyThroughWindow(clients, [this] { m_form->downloadSelection(); }),
                       targetTree());
    }

    void selectLocalNode(const QString &path)
    {
        LocalPane *local = m_form->localPane();
        for (const QModelIndex &node : local->nodes()) {
            if (local->nodePath(node) == path)
                local->selectAlone(node);
        }
    }

    // Runs one copy through the window with `clients` clients at most, from `click` to the
    // copy's last window step.
    Copy copyThroughWindow(int clients, const std::function<void()> &click)
    {
        try {
            writeParallelTransfers(geometryFilePath(homeFolder()), clients);
        } catch (const Error &error) {
            return {0, QStringLiteral("cannot store the setting: ") + error.message()};
        }
        QElapsedTimer gapClock;
        qint64 lastTick = 0;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = gapClock.elapsed();
            longest = qMax(longest, now - lastTick);
            lastTick = now;
        });
        CopyForm &form = *m_form;
        form.startCopyRecord();
        m_prompter.shown.clear();
        const QDeadlineTimer deadline(qint64(m_options.limitSeconds()) * 1000);
        gapClock.start();
        ticker.start();
        QElapsedTimer timer;
        timer.start();
        click();
        // A copy that ends in its planning never reaches commandEndUI: then the window is
        // idle again without it.
        while (!form.ended && !windowIdle() && !deadline.hasExpired())
            waitForEvents();
        const double seconds = timer.nsecsElapsed() / 1e9;
        ticker.stop();
        Copy copy{seconds, QString(), form.copyStartMs / 1e3, longest,
                  mostPerSecond(form.progressMs)};
        if (!form.ended)
            copy.fault = windowFault(deadline.hasExpired());
        else if (form.failed)
            copy.fault = QStringLiteral("the window reported a failure: ") +
                         form.lastLines.join(QStringLiteral(" | "));
        if (!m_hung)
            waitForRuns(form);
        return copy;
    }

    bool windowIdle() const
    {
        return m_form->runHub()->liveRuns() == 0 && m_form->commandScript.isEmpty();
    }

    QString windowFault(bool timedOut)
    {
        const QString lines = (m_form->lastLines + m_prompter.shown).join(QStringLiteral(" | "));
        if (!timedOut)
            return QStringLiteral("the window's copy ended without a copy run: ") + lines;
        m_hung = true;
        stopWindow();
        return QStringLiteral("the window's copy did not end within %1 s (%2 progress steps "
                              "seen; last lines: %3)")
            .arg(m_options.limitSeconds())
            .arg(m_form->progressMs.size())
            .arg(lines);
    }

    // Ends what the window still runs, as Escape does, and waits a while for it.
    void stopWindow()
    {
        if (windowIdle())
            return;
        m_form->stopRuns();
        const QDeadlineTimer deadline(30000);
        while (!windowIdle() && !deadline.hasExpired())
            waitForEvents();
    }

    Copy bareUpload()
    {
        QDir(remoteTree()).removeRecursively();
        return runBareClient(m_uploadScript, remoteTree());
    }

    // The local folders are made beforehand, untimed, as the window makes them before its
    // clients start.
    Copy bareDownload()
    {
        QDir(targetTree()).removeRecursively();
        copyFolders(sourceTree(), targetTree());
        return runBareClient(m_downloadScript, targetTree());
    }

    static void copyFolders(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        for (const QFileInfo &info : QDir(from).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            copyFolders(info.filePath(), to + QLatin1Char('/') + info.fileName());
    }

    // One bare client reading the whole script from a file, as fast as it can take it; the
    // copy lands below `to`.
    Copy runBareClient(const QString &script, const QString &to)
    {
        const QString input = work(QStringLiteral("scripts/bare.txt"));
        const QString log = work(QStringLiteral("logs/bare.log"));
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(script.toUtf8() + '\n') < 0)
            return {0, QStringLiteral("cannot write ") + input};
        file.close();
        return outsideCopy(
            bench::runTogether({{clientProgram(), clientArguments(m_url), input, log}},
                               m_clientEnvironment, m_options.limitSeconds()),
            log, to);
    }

    Copy rcloneUpload()
    {
        QDir(remoteTree()).removeRecursively();
        return rcloneCopy(sourceTree(), bench::RcloneRemote::remote(QStringLiteral("up/tree")),
                          remoteTree());
    }

    Copy rcloneDownload()
    {
        QDir(targetTree()).removeRecursively();
        return rcloneCopy(bench::RcloneRemote::remote(QStringLiteral("up/tree")), targetTree(),
                          targetTree());
    }

    // `to` is rclone's name for the target, `tree` the folder that holds it here.
    Copy rcloneCopy(const QString &from, const QString &to, const QString &tree)
    {
        const QString log = work(QStringLiteral("logs/rclone.log"));
        return outsideCopy(m_rclone.copy(from, to, log, m_options.limitSeconds()), log, tree);
    }

    // A program's copy into `to`: its time, or when it ran past the limit or the tree is
    // not whole, why, with the end of its log.
    Copy outsideCopy(const std::optional<double> &seconds, const QString &log,
                     const QString &to) const
    {
        Copy copy =
            seconds ? checked({*seconds, QString()}, to)
                    : Copy{0, QStringLiteral("not done within %1 s").arg(m_options.limitSeconds())};
        if (!copy.fault.isEmpty())
            copy.fault += QStringLiteral("; the end of %1: %2").arg(log, bench::logTail(log));
        return copy;
    }

    // --- the table ---------------------------------------------------------------------------

    void report(const Variants &uploads, const Variants &downloads) const
    {
        std::printf("\n%d files (1-4 KiB, %.2f MiB in all) in %d folders, %s, medians of %d "
                    "runs\n",
                    m_options.files, m_treeBytes / 1048576.0, m_options.folders,
                    qPrintable(linkText()), m_options.runs);
        // The window's ratio to rclone stands in a column of its own only when rclone ran.
        const bool withRclone = bench::RcloneRemote::available();
        std::printf("%-9s %-32s %10s %7s%s %9s %8s %10s\n", "", "", "seconds", "x bare",
                    withRclone ? "  x rclone" : "", "planning", "GUI gap", "updates/s");
        reportRows("upload", uploads);
        reportRows("download", downloads);
        if (!bench::RcloneRemote::available())
            std::printf("rclone is not on the PATH: its rows and its goal are left out\n");
        std::printf("\ngoals (the window's medians; gap and updates over all runs):\n");
        reportGoals("upload", uploads);
        reportGoals("download", downloads);
        std::fflush(stdout);
    }

    QString linkText() const
    {
        const QString link =
            m_options.rttMs > 0
                ? QStringLiteral("round trip %1 ms through bench_delayproxy").arg(m_options.rttMs)
                : QStringLiteral("loopback, no proxy");
        if (m_options.apacheWorkers <= 0)
            return link;
        return link + QStringLiteral(", Apache serving %1 connections at once (prefork, "
                                     "keep-alive)")
                          .arg(m_options.apacheWorkers);
    }

    static void reportRows(const char *direction, const Variants &variants)
    {
        const bool withRclone = bench::RcloneRemote::available();
        const Variant *bare = findVariant(variants, 0);
        const Variant *rclone = findVariant(variants, 0, true);
        for (const Variant &variant : variants) {
            std::printf("%-9s %-32s ", direction, qPrintable(variant.name));
            if (!variant.whole()) {
                std::printf("FAILED in run%s %s\n", variant.failedRuns.size() == 1 ? "" : "s",
                            qPrintable(runList(variant.failedRuns)));
                continue;
            }
            const double seconds = median(variant.seconds);
            std::printf("%10.3f %7s", seconds, qPrintable(ratioText(seconds, bare)));
            if (variant.windowClients > 0) {
                if (withRclone)
                    std::printf(" %9s", qPrintable(ratioText(seconds, rclone)));
                std::printf(" %7.3f s %5lld ms %10d", median(variant.planning),
                            static_cast<long long>(variant.longestGapMs),
                            variant.mostUpdatesPerSecond);
            }
            std::printf("\n");
        }
    }

    static QString runList(const QList<int> &runs)
    {
        QStringList numbers;
        for (const int run : runs)
            numbers << QString::number(run);
        return numbers.join(QStringLiteral(", "));
    }

    // The ratio of `seconds` to the median of `base`; "-" when there is none to compare with.
    static QString ratioText(double seconds, const Variant *base)
    {
        if (base == nullptr || !base->whole())
            return QStringLiteral("-");
        return QString::number(seconds / median(base->seconds), 'f', 2);
    }

    void reportGoals(const char *direction, const Variants &variants) const
    {
        const Variant *bare = findVariant(variants, 0);
        const Variant *four = findVariant(variants, 4);
        const Variant *eight = findVariant(variants, 8);
        const Variant *rclone = findVariant(variants, 0, true);
        const double ratioGoal = m_options.rttMs > 0 ? 0.3 : 1.0;
        const QString where = m_options.rttMs == 0    ? QStringLiteral("on loopback")
                              : m_options.rttMs == 20 ? QStringLiteral("at 20 ms")
                                                      : QStringLiteral("(set for 20 ms)");
        goal(direction,
             QStringLiteral("4 clients <= %1 x bare %2").arg(ratioGoal, 0, 'f', 1).arg(where),
             bare && four && bare->whole() && four->whole(), [&] {
                 const double ratio = median(four->seconds) / median(bare->seconds);
                 return std::pair{QString::number(ratio, 'f', 2), ratio <= ratioGoal};
             });
        if (bench::RcloneRemote::available()) {
            goal(
                direction, QStringLiteral("4 clients faster than rclone --transfers 4"),
                rclone && four && rclone->whole() && four->whole(), [&] {
                    const double window = median(four->seconds);
                    const double other = median(rclone->seconds);
                    return std::pair{
                        QStringLiteral("%1 s vs %2 s").arg(window, 0, 'f', 3).arg(other, 0, 'f', 3),
                        window < other};
                });
        }
        goal(direction, QStringLiteral("8 clients: longest GUI gap <= 100 ms"),
             eight && eight->whole(), [&] {
                 return std::pair{QStringLiteral("%1 ms").arg(eight->longestGapMs),
                                  eight->longestGapMs <= 100};
             });
        goal(direction, QStringLiteral("8 clients: <= 10 progress updates a second"),
             eight && eight->whole(), [&] {
                 return std::pair{QString::number(eight->mostUpdatesPerSecond),
                                  eight->mostUpdatesPerSecond <= 10};
             });
    }

    // One line: the goal, the figure and whether it is met, or that it was not measured.
    static void goal(const char *direction, const QString &what, bool measured,
                     const std::function<std::pair<QString, bool>()> &figure)
    {
        std::printf("  %-9s %-46s ", direction, qPrintable(what));
        if (!measured) {
            std::printf("not measured\n");
            return;
        }
        const auto [text, met] = figure();
        std::printf("%-22s %s\n", qPrintable(text), met ? "met" : "NOT MET");
    }

    const Options m_options;
    bench::Share &m_share;
    bench::DelayedLink m_link;
    bench::RcloneRemote m_rclone;
    test::ScriptedPrompter m_prompter;
    std::unique_ptr<CopyForm> m_form;
    QString m_url; // the share's address as every copy reaches it
    QProcessEnvironment m_clientEnvironment;
    qint64 m_treeBytes = 0;
    QString m_uploadScript;
    QString m_downloadScript;
    bool m_hung = false;
    bool m_anyFailed = false;
};

} // namespace

int main(int argc, char **argv)
{
    bench::CopyBench process(argc, argv);
    const Options options = bench::readTreeCopyOptions(process.app.arguments(), 0, 0);
    process.share.server.limitApacheWorkers(options.apacheWorkers);
    if (!process.start())
        return 1;
    FolderCopyBench bench(process, options);
    if (!bench.start())
        return 1;
    return bench.measure() ? 0 : 1;
}
