// The bare client over a slow link: a tree of many small files uploaded and downloaded by
// one client process, which sends one request at a time, against several processes that
// each take a share of the files. bench_delayproxy (started from beside this program) sits
// between the clients and a private share and delays every chunk by half the round trip.
// The scripts are those of the program's own copy plan; a split run has its folders made
// by one client first (upload), or beforehand and untimed (download, as the window does).
// When rclone is on the search path, `rclone copy --transfers 4` is timed as well.
//
//   bench_latency [--rtt-ms 20] [--files 1000] [--folders 50] [--runs 3] [--clients 1,4,8]

#include "benchtree.h"
#include "clientenvironment.h"
#include "copyplan.h"
#include "davserver.h"
#include "testhome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace qf;

namespace {

// --- options ---------------------------------------------------------------------------------

struct Options
{
    int rttMs = 20;
    int files = 1000;
    int folders = 50;
    int runs = 3;
    QList<int> clients{1, 4, 8};
};

QString optionText(const QStringList &arguments, const QString &name)
{
    const qsizetype at = arguments.indexOf(name);
    return at < 0 || at + 1 >= arguments.size() ? QString() : arguments.at(at + 1);
}

// The positive number after `name`, or `fallback` when there is none or it is not one.
int positiveOption(const QStringList &arguments, const QString &name, int fallback)
{
    bool ok = false;
    const int value = optionText(arguments, name).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// "1,4,8" gives {1, 4, 8}; pieces that are not positive numbers are left out.
QList<int> clientCounts(const QStringList &arguments, const QList<int> &fallback)
{
    QList<int> counts;
    for (const QString &piece : optionText(arguments, QStringLiteral("--clients")).split(',')) {
        bool ok = false;
        const int count = piece.trimmed().toInt(&ok);
        if (ok && count > 0)
            counts << count;
    }
    return counts.isEmpty() ? fallback : counts;
}

Options readOptions(const QStringList &arguments)
{
    Options options;
    options.rttMs = positiveOption(arguments, QStringLiteral("--rtt-ms"), options.rttMs);
    options.files = positiveOption(arguments, QStringLiteral("--files"), options.files);
    options.folders = positiveOption(arguments, QStringLiteral("--folders"), options.folders);
    options.runs = positiveOption(arguments, QStringLiteral("--runs"), options.runs);
    options.clients = clientCounts(arguments, options.clients);
    return options;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// --- the tree ---------------------------------------------------------------------------------

// Between 1 and 4 KiB, different from file to file, so that the transfers are not all alike.
QByteArray fileContent(int index)
{
    const int size = 1024 + (index * 797) % 3073;
    QByteArray content(size, '\0');
    for (int i = 0; i < size; ++i)
        content[i] = char('a' + (index + i) % 26);
    return content;
}

// `root`, a level of folders below it and a level below each of those (the shape of a
// photo or source tree), `folders` in all, with the files spread evenly over them.
// Returns the bytes written.
qint64 makeTree(const QString &root, int files, int folders)
{
    const QStringList all = qf::bench::makeTreeFolders(root, folders);
    qint64 bytes = 0;
    for (int i = 0; i < files; ++i) {
        QFile file(all.at(i % all.size()) +
                   QStringLiteral("/file_%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        const QByteArray content = fileContent(i);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return -1;
        bytes += content.size();
    }
    return bytes;
}

// How many files below `from` have a copy with the same bytes at the same place below `to`.
int identicalCopies(const QString &from, const QString &to)
{
    int identical = 0;
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        QFile original(source);
        QFile copy(to + source.mid(from.size()));
        if (original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly) &&
            original.readAll() == copy.readAll())
            ++identical;
    }
    return identical;
}

// --- processes -------------------------------------------------------------------------------

// bench_delayproxy, started from beside this program, in front of the share's port.
class DelayedLink
{
public:
    ~DelayedLink()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }

    // False, having said why, when the proxy did not start or named no port.
    bool start(quint16 targetPort, double delayMs)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationDirPath() +
                            QStringLiteral("/bench_delayproxy"),
                        {QStringLiteral("--target-port"), QString::number(targetPort),
                         QStringLiteral("--delay-ms"), QString::number(delayMs)});
        while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
        }
        const QByteArray line = m_process.readLine().trimmed();
        if (line.startsWith("port "))
            m_port = quint16(line.mid(5).toUInt());
        if (m_port == 0)
            std::fprintf(stderr, "bench_delayproxy did not start: %s\n",
                         qPrintable(m_process.errorString()));
        return m_port != 0;
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_port); }

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// A program to start, reading its script from a file and writing all it says to a log file.
struct Launch
{
    QString program;
    QStringList arguments;
    QString input; // empty: none
    QString log;
};

// Starts every launch at once and waits for all of them; returns the seconds from the
// first start to the last end.
double runTogether(const QList<Launch> &launches, const QProcessEnvironment &environment)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QElapsedTimer timer;
    timer.start();
    for (const Launch &launch : launches) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardInputFile(launch.input.isEmpty() ? QProcess::nullDevice()
                                                             : launch.input);
        process->setStandardOutputFile(launch.log);
        process->start(launch.program, launch.arguments);
        processes.push_back(std::move(process));
    }
    for (const auto &process : processes)
        process->waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

// The last lines a process wrote, for the message when a copy went wrong.
QString logTail(const QString &log)
{
    QFile file(log);
    file.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return QString::fromLocal8Bit(lines.mid(qMax<qsizetype>(0, lines.size() - 4)).join('\n'));
}

// --- the benchmark ------------------------------------------------------------------------------

// One way of copying, with its time in every run.
struct Variant
{
    QString name;
    std::function<double()> run; // one copy; returns its seconds
    QList<double> seconds;
};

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
        m_treeBytes = makeTree(sourceTree(), m_options.files, m_options.folders);
        if (m_treeBytes < 0) {
            std::fprintf(stderr, "cannot write the tree below %s\n", qPrintable(sourceTree()));
            return false;
        }
        makeJobs();
        return true;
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
        const CopyJob upload = uploadJob(plan, QStringLiteral("./up"), true);
        for (qsizetype i = 0; i < upload.lines.size(); ++i)
            (upload.lineInfo.at(i).folder ? m_mkcolLines : m_putLines) << upload.lines.at(i);
        const CopyJob download = downloadJob(plan, QStringLiteral("./up"), targetFolder(), true);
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
            variants.push_back({QStringLiteral("folders by 1, then %1 in parallel").arg(clients),
                                [this, clients] {
                                    return runClients({m_mkcolLines}) +
                                           runClients(shareOut(m_putLines, clients));
                                },
                                {}});
        }
        if (hasRclone()) {
            variants.push_back(
                {QStringLiteral("rclone copy --transfers 4"),
                 [this] { return runRclone(sourceTree(), QStringLiteral(":webdav:up/tree")); },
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
        if (hasRclone()) {
            variants.push_back({QStringLiteral("rclone copy --transfers 4"),
                                [this] {
                                    return runRclone(QStringLiteral(":webdav:up/tree"),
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
            variant.seconds << variant.run();
            if (!(this->*after)()) {
                std::fprintf(stderr, "in run %d of \"%s\"\n", run + 1, qPrintable(variant.name));
                return false;
            }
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
        const int copied = identicalCopies(from, to);
        if (copied == m_options.files)
            return true;
        std::fprintf(stderr, "%s %d of %d files\n", what, copied, m_options.files);
        for (const QString &log : std::as_const(m_lastLogs))
            std::fprintf(stderr, "%s:\n%s\n", qPrintable(log), qPrintable(logTail(log)));
        return false;
    }

    // One bare client per script, all at once, each script written to a file that the
    // client reads as its standard input.
    double runClients(const QList<QStringList> &scripts)
    {
        QList<Launch> launches;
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
        return runTogether(launches, m_environment);
    }

    static bool hasRclone()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty();
    }

    // rclone against the same share through the same link, configured on its command line
    // only, with a configuration file and caches of its own in the temporary home.
    double runRclone(const QString &from, const QString &to)
    {
        if (m_rcloneArguments.isEmpty())
            prepareRclone();
        const QString log = work(QStringLiteral("logs/rclone.log"));
        m_lastLogs << log;
        return runTogether(
            {{QStringLiteral("rclone"),
              m_rcloneArguments + QStringList{QStringLiteral("copy"), from, to}, QString(), log}},
            m_rcloneEnvironment);
    }

    void prepareRclone()
    {
        const QString config = work(QStringLiteral("rclone/rclone.conf"));
        QDir().mkpath(work(QStringLiteral("rclone/cache")));
        QFile(config).open(QIODevice::WriteOnly);
        m_rcloneEnvironment = QProcessEnvironment::systemEnvironment();
        m_rcloneEnvironment.insert(QStringLiteral("RCLONE_CONFIG"), config);
        m_rcloneEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                                   work(QStringLiteral("rclone")));
        m_rcloneEnvironment.insert(QStringLiteral("XDG_CACHE_HOME"),
                                   work(QStringLiteral("rclone/cache")));
        m_rcloneArguments = QStringList{QStringLiteral("--config"),        config,
                                        QStringLiteral("--transfers"),     QStringLiteral("4"),
                                        QStringLiteral("--webdav-url"),    m_link.url(),
                                        QStringLiteral("--webdav-vendor"), QStringLiteral("other"),
                                        QStringLiteral("--webdav-user"),   m_server.user(),
                                        QStringLiteral("--webdav-pass"),   obscuredPassword()};
    }

    // rclone takes a password on its command line only in its own reversible scrambling.
    QString obscuredPassword()
    {
        QProcess obscure;
        obscure.setProcessEnvironment(m_rcloneEnvironment);
        obscure.start(QStringLiteral("rclone"), {QStringLiteral("obscure"), m_server.password()});
        obscure.waitForFinished(-1);
        return QString::fromUtf8(obscure.readAllStandardOutput().trimmed());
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
        if (!hasRclone())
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
    DelayedLink m_link;
    QProcessEnvironment m_environment;
    qint64 m_treeBytes = 0;
    QStringList m_mkcolLines;
    QStringList m_putLines;
    QStringList m_getLines;
    QStringList m_localFolders;
    QStringList m_lastLogs; // of the copy under way, for the message when it fails
    QStringList m_rcloneArguments;
    QProcessEnvironment m_rcloneEnvironment;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    LatencyBench bench(readOptions(app.arguments()));
    if (!bench.start() || !bench.measure())
        return 1;
    return 0;
}
