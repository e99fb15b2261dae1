// Copies one large file on loopback, selected alone, through the main window (from the
// click handler to the end of the copy's last window step) and through the bare client given
// the same script, downloading and uploading in turns; counts the window's progress updates:
// the most in any one second, and the seconds of the copy without one. Every copy is
// compared with its source byte for byte; one that is not whole fails the benchmark.
//
//   bench_largefile [--mb M] [--runs R]      (defaults: 200 MB, 3 runs)

#include "benchsupport.h"
#include "copyprogress.h"
#include "localfiles.h"
#include "localpane.h"
#include "remotepane.h"
#include "scriptedprompter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>

using namespace qf;
using bench::median;
using bench::waitForEvents;
using bench::waitForRuns;

namespace {

// The same name serves on the share, in the local source folder and in the download target, so one
// constant keeps the paths compared below in step.
const QString kName = QStringLiteral("big.bin");

// The window, noting when each progress update of a copy reached it.
class ProgressTimedForm : public bench::CommandTimedForm
{
public:
    using CommandTimedForm::CommandTimedForm;
    QElapsedTimer clock;
    // Ascending, since one monotonic clock supplies them; countUpdates relies on that order.
    QList<qint64> updates; // milliseconds since the click
    // The byte count of the latest update. main compares it with the file's size, so a copy whose
    // last update stops short of the full size fails even if the file itself is whole.
    quint64 lastBytes = 0;

    void commandProgress(const CopyProgress &progress) override
    {
        // The window handles the update first, so the time noted includes the work of showing it.
        CommandTimedForm::commandProgress(progress);
        updates << clock.elapsed();
        lastBytes = progress.bytesDone;
    }
};

// The figures of one copy, or in Timings::worst the highest of each over all runs, which may come
// from different runs.
struct UpdateCounts
{
    int mostInASecond = 0;
    int secondsWithout = 0; // whole seconds of the copy without an update
};

// Takes the update times of one copy and its length in ms. The peak is sought in a sliding window
// of 1000 ms, the silent seconds in fixed slots counted from the click.
UpdateCounts countUpdates(const QList<qint64> &updates, qint64 lastMs)
{
    UpdateCounts counts;
    // For updates at 0, 400, 1000 and 1300 ms, the one at 1000 pushes out the one at 0, as exactly
    // 1000 ms apart is no longer the same second; the one at 1300 then shares its second with 400
    // and 1000, which gives 3.
    for (qsizetype first = 0, last = 0; last < updates.size(); ++last) {
        while (updates.at(last) - updates.at(first) >= 1000)
            ++first;
        counts.mostInASecond = std::max(counts.mostInASecond, int(last - first + 1));
    }
    // A last, partial second is left out: with lastMs 2500 the slots 0-999 and 1000-1999 are
    // looked at, and a copy shorter than 1000 ms has no silent seconds.
    for (qint64 second = 0; (second + 1) * 1000 <= lastMs; ++second) {
        const bool any = std::any_of(updates.cbegin(), updates.cend(), [second](qint64 ms) {
            return ms >= second * 1000 && ms < (second + 1) * 1000;
        });
        counts.secondsWithout += any ? 0 : 1;
    }
    return counts;
}

bool sameFile(const QString &path, const QByteArray &content)
{
    return test::readFile(path) == content;
}

// Opens the folder in the local pane and selects the node with exactly this path, which may be the
// folder itself (a download's target) or a file in it (an upload's source). False, with a message,
// when no node matches.
bool selectLocal(MainWindow &form, const QString &folder, const QString &path)
{
    form.localPane()->openPath(folder);
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (form.localPane()->nodePath(node) == path) {
            form.localPane()->selectAlone(node);
            return true;
        }
    }
    std::fprintf(stderr, "the tree shows no node for %s\n", qPrintable(path));
    return false;
}

// Waits before the listing for runs still going, and after it so that the caller selects among the
// new folder's entries.
void listRemote(MainWindow &form, const QString &folder)
{
    waitForRuns(form);
    form.setCurrentRemoteFolder(folder);
    form.listRemoteFolder();
    waitForRuns(form);
}

// What one direction measured. Each run adds one entry to both lists, and only after both of its
// copies proved whole.
struct Timings
{
    QList<double> window;
    QList<double> bare;
    UpdateCounts worst;
    int updates = 0;
};

// One copy through the window; the script it ran goes to `script`. Seconds, or -1 when it
// started none.
double copyThroughWindow(ProgressTimedForm &form, bool download, QString *script, Timings &times)
{
    // Left true from the copy before, this would end the wait below at once.
    form.ended = false;
    form.updates.clear();
    form.lastBytes = 0;
    // Started before the click, so the handler's own work counts in the time and the update times
    // share its zero.
    form.clock.start();
    if (download)
        form.downloadSelection();
    else
        form.uploadSelection();
    *script = form.commandScript;
    // Without a script no copy run was started, and waiting for its end would be pointless.
    if (script->isEmpty())
        return -1;
    while (!form.ended)
        waitForEvents();
    // Taken before the counting and the final wait, which are not part of the copy.
    const double seconds = form.clock.nsecsElapsed() / 1e9;
    const UpdateCounts counts = countUpdates(form.updates, form.clock.elapsed());
    times.worst.mostInASecond = std::max(times.worst.mostInASecond, counts.mostInASecond);
    times.worst.secondsWithout = std::max(times.worst.secondsWithout, counts.secondsWithout);
    times.updates += int(form.updates.size());
    waitForRuns(form);
    return seconds;
}

void report(const char *what, const Timings &times, int runs, qsizetype bytes)
{
    std::printf("%s of one file of %lld bytes, median of %d runs\n", what,
                static_cast<long long>(bytes), runs);
    std::printf("  through the window: %.3f s\n", median(times.window));
    std::printf("  bare client:        %.3f s\n", median(times.bare));
    // The ratio of the two medians, not the median of each run's ratio. The goals here are only
    // printed; missing one does not change the exit status.
    std::printf("  ratio:              %.3f (goal <= 1.05)\n",
                median(times.window) / median(times.bare));
    std::printf("  progress updates: %d in all, at most %d in one second (goal <= 10), "
                "%d seconds without one (goal 0)\n",
                times.updates, times.worst.mostInASecond, times.worst.secondsWithout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    bench::CopyBench process(argc, argv);
    const int runs = process.option("--runs", 3);
    // Decimal megabytes: 200 gives 200,000,000 bytes. The cast comes before the multiplication
    // because 3000 MB would already overflow a 32-bit int.
    const qsizetype bytes = qsizetype(process.option("--mb", 200)) * 1000 * 1000;
    if (!process.start())
        return 1;
    test::DavServer &server = process.share.server;
    const QString home = process.share.home.path();
    // Kept in memory for the whole benchmark: it fills both source files and is what every copy is
    // compared with.
    const QByteArray content = test::pattern(bytes, 7);
    const QString target = home + QStringLiteral("/download-bench");
    const QString source = home + QStringLiteral("/upload-bench/") + kName;
    if (!server.makeFile(QStringLiteral("big/") + kName, content) || !QDir().mkpath(target) ||
        !test::writeFile(source, content)) {
        std::fprintf(stderr, "cannot write the file of %lld bytes\n",
                     static_cast<long long>(bytes));
        return 1;
    }
    const QString uploaded = server.shareDir() + QStringLiteral("/up/") + kName;

    test::ScriptedPrompter prompter;
    ProgressTimedForm form(nullptr, &prompter);
    form.show();
    waitForRuns(form);
    // Tries both selections once before anything is timed, so a tree that lacks either node ends
    // the benchmark early.
    if (!selectLocal(form, target, target) ||
        !selectLocal(form, home + QStringLiteral("/upload-bench"), source))
        return 1;

    Timings down;
    Timings up;
    for (int run = 0; run < runs; ++run) {
        // Download: the share's folder "big" holds the file alone.
        QFile::remove(target + '/' + kName);
        listRemote(form, QStringLiteral("./big"));
        form.remotePane()->selectAll();
        selectLocal(form, target, target);
        QString script;
        // This also fills in the script that the bare client runs next, so both do the same work.
        const double window = copyThroughWindow(form, true, &script, down);
        if (window < 0 || !sameFile(target + '/' + kName, content) ||
            form.lastBytes != quint64(bytes)) {
            std::fprintf(stderr, "FAILED: the window's download is not whole\n");
            return 1;
        }
        // With the window's copy gone, the next comparison can only pass on what the bare client
        // wrote itself.
        QFile::remove(target + '/' + kName);
        const double bare = bench::runBareClient(server.url(), script);
        if (!sameFile(target + '/' + kName, content)) {
            std::fprintf(stderr, "FAILED: the bare client's download is not whole\n");
            return 1;
        }
        down.window << window;
        down.bare << bare;

        // Upload into the share's empty folder "up".
        QFile::remove(uploaded);
        listRemote(form, QStringLiteral("./up"));
        selectLocal(form, home + QStringLiteral("/upload-bench"), source);
        const double windowUp = copyThroughWindow(form, false, &script, up);
        // Any message recorded by the prompter fails the run. The list is not cleared between
        // copies, so one shown during the download counts here too.
        if (windowUp < 0 || !prompter.shown.isEmpty() || !sameFile(uploaded, content) ||
            form.lastBytes != quint64(bytes)) {
            std::fprintf(stderr, "FAILED: the window's upload is not whole\n");
            return 1;
        }
        QFile::remove(uploaded);
        const double bareUp = bench::runBareClient(server.url(), script);
        if (!sameFile(uploaded, content)) {
            std::fprintf(stderr, "FAILED: the bare client's upload is not whole\n");
            return 1;
        }
        // Leaves the share's folder empty again for the next run.
        QFile::remove(uploaded);
        up.window << windowUp;
        up.bare << bareUp;
        std::printf("run %d: download window %.3f s, bare %.3f s; upload window %.3f s, bare "
                    "%.3f s\n",
                    run + 1, window, bare, windowUp, bareUp);
        std::fflush(stdout);
    }
    report("download", down, runs, bytes);
    report("upload", up, runs, bytes);
    return 0;
}
