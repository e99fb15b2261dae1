// The bare client over a slow link: a tree of many small files uploaded and downloaded by
// one client process, which sends one request at a time, against several processes that
// each take a share of the files. bench_delayproxy (started from beside this program) sits
// between the clients and a private share and delays every chunk by half the round trip.
// The scripts are those of the program's own copy plan; a split run has its folders made
// by one client first (upload), or beforehand and untimed (download, as the window does).
// When rclone is on the search path, `rclone copy --transfers 4` is timed as well.
//
//   bench_latency [--rtt-ms 20] [--files 1000] [--folders 50] [--runs 3] [--clients 1,4,8]

#include "benchbasics.h"
#include "benchlink.h"
#include "benchrclone.h"
#include "benchtree.h"
#include "clientenvironment.h"
#include "copyplan.h"
#include "davserver.h"
#include "testhome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace qf;
using bench::median;

namespace {

// --- options ---------------------------------------------------------------------------------

using Options = bench::TreeCopyOptions;

// --- the benchmark ------------------------------------------------------------------------------

// One way of copying, with its time in every run.
struct Variant
{
    QString name;
    std::function<std::optional<double>()> run; // one copy's seconds; none past the limit
    QList<double> seconds;
};

// The time of one step and the next; none when either ran past its limit.
std::optional<double> inTurn(std::optional<double> first, std::optional<double> second)
{
    return first && second ? std::optional<double>(*first + *second) : std::nullopt;
}

class LatencyBench
{
public:
    explicit LatencyBench(const Options &options) : m_options(options)
    {
        m_home.activate(); // before anything reads HOME
    }

    bool start()
    {
        QString error;
        if (!m_server.start(&error)) {
            std::fprintf(stderr, "cannot start the share: %s\n", qPrintable(error));
            return false;
        }
        if (!m_home.writeNetrc(m_server.url(), m_server.user(), m_server.password()) ||
            !m_server.makeFolder(QStringLiteral("up")) ||
            !m_link.start(m_server.port(), m_options.rttMs / 2.0))
            return false;
        const std::optional<QProcessEnvironment> environment = clientEnvironment(&error);
        if (!environment) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return false;
        }
        m_environment = *environment;
        QDir().mkpath(work(QStringLiteral("scripts")));
        QDir().mkpath(work(QStringLiteral("logs")));
        m_treeBytes = bench::makeTree(sourceTree(), m_options.files, m_options.folders);
        if (m_treeBytes < 0) {
            std::fprintf(stderr, "cannot write the tree below %s\n", qPrintable(sourceTree()));
            return false;
        }
        makeJobs();
        return !bench::RcloneRemote::available() ||
               m_rclone.configure(m_home.path(), m_link.url(), m_server.user(),
                                  m_server.password());
    }

    // False, having said why, when a copy did not copy every file.
    bool measure()
    {
        std::vector<Variant> uploads = uploadVariants();
        std::vector<Variant> downloads = downloadVariants();
        for (int run = 0; run < m_options.runs; ++run) {
            // Taken in turns, a different one first each run, so that a slow spell of these
            // shared cores does not always fall on the same variant.
            if (!runInTurns("upload", uploads, run, &LatencyBench::beforeUpload,
                            &LatencyBench::uploaded) ||
                !runInTurns("download", downloads, run, &LatencyBench::beforeDownload,
                            &LatencyBench::downloaded))
                return false;
        }
        report(uploads, downloads);
        return true;
    }

private:
    QString work(const QString &name) const { return m_home.path() + QLatin1Char('/') + name; }
    QString sourceTree() const { return work(QStringLiteral("source/tree")); }
    QString targetFolder() const { return work(QStringLiteral("target/")); }
    QString remoteTree() const { return m_server.shareDir() + QStringLiteral("/up/tree"); }

    // The scripts of the program's copy plan for the whole tree, both ways: the upload's
    // "mkcol" lines apart from its "put" lines, so that one client can make the folders
    // before the others send files into them.
    void makeJobs()
    {
        CopyPlan plan;
        addLocalTree(plan, sourceTree(), QStringLiteral("tree"));
        const CopyJob upload = uploadJob(plan, QStringLiteral("./up"), ReplaceExisting::All);
        for (qsizetype i = 0; i < upload.lines.size(); ++i)
            (upload.lineInfo.at(i).folder ? m_mkcolLines : m_putLines) << upload.lines.at(i);
        const CopyJob download =
            downloadJob(plan, QStringLiteral("./up"), targetFolder(), ReplaceExisting::All);
        m_getLines = download.lines;
        m_localFolders = download.localFolders;
    }

    std::vector<Variant> uploadVariants()
    {
        std::vector<Variant> variants;
        variants.push_back({QStringLiteral("1 client, one script"),
                            [this] { return runClients({m_mkcolLines + m_putLines}); },
                            {}});
        for (int clients : m_options.clients) {
            variants.push_back(
                {QStringLiteral("folders by 1, then %1 in parallel").arg(clients),
                 [this, clients] {
                     // The folders first: the files go into them.
                     const std::optional<double> folders = runClients({m_mkcolLines});
                     return inTurn(folders, runClients(shareOut(m_putLines, clients)));
                 },
                 {}});
        }
        if (bench::RcloneRemote::available()) {
            variants.push_back({QStringLiteral("rclone copy --transfers 4"),
                                [this] {
                                    return runRclone(sourceTree(), bench::RcloneRemote::remote(
                                                                       QStringLiteral("up/tree")));
                                },
                                {}});
        }
        return variants;
    }

    std::vector<Variant> downloadVariants()
    {
        std::vector<Variant> variants;
        variants.push_back({QStringLiteral("1 client, one script"),
                            [this] { return runClients({m_getLines}); },
                            {}});
        // One client given every line is the first variant already.
        for (int clients : m_options.clients) {
            if (clients == 1)
                continue;
            variants.push_back(
                {QStringLiteral("%1 clients in parallel").arg(clients),
                 [this, clients] { return runClients(shareOut(m_getLines, clients)); },
                 {}});
        }
        if (bench::RcloneRemote::available()) {
            variants.push_back({QStringLiteral("rclone copy --transfers 4"),
                                [this] {
                                    return runRclone(
                                        bench::RcloneRemote::remote(QStringLiteral("up/tree")),
                                        targetFolder() + QStringLiteral("tree"));
                                },
                                {}});
        }
        return variants;
    }

    // Line i goes to client i modulo `clients`, so that every client gets as many files and
    // about as many bytes as the others.
    static QList<QStringList> shareOut(const QStringList &lines, int clients)
    {
        QList<QStringList> shares(qMin<qsizetype>(clients, qMax<qsizetype>(1, lines.size())));
        for (qsizetype i = 0; i < lines.size(); ++i)
            shares[i % shares.size()] << lines.at(i);
        return shares;
    }

    using Step = bool (LatencyBench::*)();

    bool runInTurns(const char *direction, std::vector<Variant> &variants, int run, Step before,
                    Step after)
    {
        for (size_t turn = 0; turn < variants.size(); ++turn) {
            Variant &variant = variants.at((turn + size_t(run)) % variants.size());
            if (!(this->*before)())
                return false;
            m_lastLogs.clear();
            const std::optional<double> seconds = variant.run();
            if (!seconds)
                std::fprintf(stderr, "FAILED: not done within %d s\n", m_options.limitSeconds());
            if (!seconds || !(this->*after)()) {
                std::fprintf(stderr, "in run %d of \"%s\"\n", run + 1, qPrintable(variant.name));
                return false;
            }
            variant.seconds << *seconds;
            std::printf("run %d, %-9s %-36s %8.3f s\n", run + 1, direction,
                        qPrintable(variant.name), variant.seconds.last());
            std::fflush(stdout);
        }
        return true;
    }

    bool beforeUpload() { return QDir(remoteTree()).removeRecursively(); }

    // The download's folders are made before the clients start, as the window makes them.
    bool beforeDownload()
    {
        if (!QDir(targetFolder() + QStringLiteral("tree")).removeRecursively())
            return false;
        return std::all_of(m_localFolders.cbegin(), m_localFolders.cend(),
                           [](const QString &folder) { return QDir().mkpath(folder); });
    }

    bool uploaded() { return allCopied(sourceTree(), remoteTree(), "uploaded"); }
    bool downloaded()
    {
        return allCopied(remoteTree(), targetFolder() + QStringLiteral("tree"), "downloaded");
    }

    bool allCopied(const QString &from, const QString &to, const char *what)
    {
        const QString difference = bench::treeDifference(from, to);
        if (difference.isEmpty())
            return true;
        std::fprintf(stderr, "FAILED: %s %s\n", what, qPrintable(difference));
        for (const QString &log : std::as_const(m_lastLogs))
            std::fprintf(stderr, "%s:\n%s\n", qPrintable(log), qPrintable(bench::logTail(log)));
        return false;
    }

    // One bare client per script, all at once, each script written to a file that the
    // client reads as its standard input.
    std::optional<double> runClients(const QList<QStringList> &scripts)
    {
        QList<bench::Launch> launches;
        for (qsizetype i = 0; i < scripts.size(); ++i) {
            const QString input = work(QStringLiteral("scripts/client%1.txt").arg(i));
            QFile file(input);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(scripts.at(i).join('\n').toUtf8() + '\n') < 0)
                std::fprintf(stderr, "cannot write %s\n", qPrintable(input));
            file.close();
            const QString log = work(QStringLiteral("logs/client%1.log").arg(i));
            launches.append({clientProgram(), clientArguments(m_link.url()), input, log});
            m_lastLogs << log;
        }
        return bench::runTogether(launches, m_environment, m_options.limitSeconds());
    }

    // rclone against the same share through the same link.
    std::optional<double> runRclone(const QString &from, const QString &to)
    {
        const QString log = work(QStringLiteral("logs/rclone.log"));
        m_lastLogs << log;
        return m_rclone.copy(from, to, log, m_options.limitSeconds());
    }

    void report(const std::vector<Variant> &uploads, const std::vector<Variant> &downloads) const
    {
        std::printf("\n%d files (1-4 KiB, %.2f MiB in all) in %d folders, round trip %d ms, "
                    "medians of %d runs\n",
                    m_options.files, m_treeBytes / 1048576.0, m_options.folders, m_options.rttMs,
                    m_options.runs);
        std::printf("%-9s %-36s %10s %8s\n", "", "", "seconds", "ratio");
        reportRows("upload", uploads);
        reportRows("download", downloads);
        if (!bench::RcloneRemote::available())
            std::printf("rclone: not on the PATH\n");
        std::fflush(stdout);
    }

    // The ratio is against the first variant, one bare client running the whole script.
    static void reportRows(const char *direction, const std::vector<Variant> &variants)
    {
        const double baseline = median(variants.front().seconds);
        for (const Variant &variant : variants) {
            const double seconds = median(variant.seconds);
            std::printf("%-9s %-36s %10.3f %8.2f\n", direction, qPrintable(variant.name), seconds,
                        seconds / baseline);
        }
    }

    const Options m_options;
    test::TestHome m_home;
    test::DavServer m_server;
    bench::DelayedLink m_link;
    QProcessEnvironment m_environment;
    qint64 m_treeBytes = 0;
    QStringList m_mkcolLines;
    QStringList m_putLines;
    QStringList m_getLines;
    QStringList m_localFolders;
    QStringList m_lastLogs; // of the copy under way, for the message when it fails
    bench::RcloneRemote m_rclone;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LatencyBench bench(bench::readTreeCopyOptions(app.arguments(), 20, 1));
    if (!bench.start() || !bench.measure())
        return 1;
    return 0;
}
