// Uploads many small files selected at once in the local tree: through the main window
// (from the click handler to the end of the command run's last window step) and through
// the bare client given the same script and environment. Prints medians and the ratio, and
// the median time the click handler itself took (composing the script, starting the run).
// Then downloads the same files, all selected in the remote list, into an empty local
// folder: through the window, where each one is written into a part file of ours and put
// in place once its line has ended, and through the bare client given the same `get`
// lines, which write straight into the targets.
//
//   bench_upload [--files N] [--runs R]      (defaults: 1000 files, 5 runs)

#include "benchsupport.h"
#include "clientenvironment.h"
#include "localpane.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>

using namespace qf;
using bench::median;
using bench::waitForEvents;
using bench::waitForRuns;

namespace {

using TimedForm = bench::CommandTimedForm;

// Empties the share's target folder behind the client's back and lists it, so that every
// run starts from an empty folder and the window has nothing to ask about.
void emptyTarget(test::DavServer &server, TimedForm &form)
{
    waitForRuns(form);
    QDir target(server.shareDir() + QStringLiteral("/up"));
    for (const QString &name : target.entryList(QDir::Files | QDir::Hidden | QDir::System))
        target.remove(name);
    form.listRemoteFolder();
    waitForRuns(form);
}

int uploadedCount(const test::DavServer &server)
{
    return server.list(QStringLiteral("up")).size();
}

void emptyFolder(const QString &path)
{
    QDir folder(path);
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        folder.remove(name);
}

int fileCount(const QString &path)
{
    return int(QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System).size());
}

struct DownloadTimes
{
    QList<double> viaForm;
    QList<double> bare;
};

// Downloads every entry of the remote folder ./up into `target`, `runs` times each way.
bool timeDownloads(TimedForm &form, const test::DavServer &server, const QString &target, int files,
                   int runs, DownloadTimes &times)
{
    form.listRemoteFolder();
    waitForRuns(form);
    if (form.remotePane()->entryNames().size() != files) {
        std::fprintf(stderr, "the list shows %d entries, expected %d\n",
                     int(form.remotePane()->entryNames().size()), files);
        return false;
    }
    form.localPane()->openPath(target);
    bool selected = false;
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (form.localPane()->nodePath(node) == target) {
            form.localPane()->selectAlone(node);
            selected = true;
        }
    }
    if (!selected) {
        std::fprintf(stderr, "the tree shows no node for %s\n", qPrintable(target));
        return false;
    }
    for (int run = 0; run < runs; ++run) {
        emptyFolder(target);
        form.remotePane()->selectAll();
        form.ended = false;
        QElapsedTimer timer;
        timer.start();
        form.downloadSelection();
        const QString script = form.commandScript;
        if (script.isEmpty()) {
            std::fprintf(stderr, "the window started no download\n");
            return false;
        }
        while (!form.ended)
            waitForEvents();
        times.viaForm << timer.nsecsElapsed() / 1e9;
        waitForRuns(form);
        if (script.isEmpty() || fileCount(target) != files) {
            std::fprintf(stderr, "the window downloaded %d of %d files\n", fileCount(target),
                         files);
            return false;
        }
        emptyFolder(target);
        times.bare << bench::runBareClient(server.url(), script);
        if (fileCount(target) != files) {
            std::fprintf(stderr, "the bare client downloaded %d of %d files\n", fileCount(target),
                         files);
            return false;
        }
        std::printf("download run %d: window %.3f s, bare client %.3f s\n", run + 1,
                    times.viaForm.last(), times.bare.last());
        std::fflush(stdout);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bench::CopyBench process(argc, argv);
    const int runs = process.option("--runs", 5);
    if (!process.start())
        return 1;
    const int files = process.files;
    const QString home = process.share.home.path();
    test::DavServer &server = process.share.server;

    const QString source = home + QStringLiteral("/upload-bench");
    QDir().mkpath(source);
    const QString target = home + QStringLiteral("/download-bench");
    QDir().mkpath(target);
    for (int i = 0; i < files; ++i) {
        QFile file(source + QStringLiteral("/file_%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("small file " + QByteArray::number(i) + '\n');
    }

    test::ScriptedPrompter prompter;
    TimedForm form(nullptr, &prompter);
    bench::showWithUpListed(form);

    // Select every file of the folder at once, as a person would with Shift.
    form.localPane()->openPath(source);
    QList<QModelIndex> nodes;
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (form.localPane()->nodePath(node).startsWith(source + QLatin1Char('/')))
            nodes << node;
    }
    if (nodes.size() != files) {
        std::fprintf(stderr, "the tree shows %d files, expected %d\n", int(nodes.size()), files);
        return 1;
    }
    form.localPane()->selectAlone(nodes.first());
    for (qsizetype i = 1; i < nodes.size(); ++i)
        form.localPane()->addToSelection(nodes.at(i));

    QList<double> viaForm;
    QList<double> handler;
    QList<double> bare;
    QList<double> session;
    for (int run = 0; run < runs; ++run) {
        emptyTarget(server, form);
        form.ended = false;
        QElapsedTimer timer;
        timer.start();
        form.uploadSelection();
        handler << timer.nsecsElapsed() / 1e9;
        const QString script = form.commandScript;
        while (!form.ended)
            waitForEvents();
        viaForm << timer.nsecsElapsed() / 1e9;
        if (script.isEmpty() || !prompter.shown.isEmpty() || uploadedCount(server) != files) {
            std::fprintf(stderr, "the window uploaded %d of %d files (asked: %s)\n",
                         uploadedCount(server), files, qPrintable(prompter.shown.join(" / ")));
            return 1;
        }

        emptyTarget(server, form);
        bare << bench::runBareClient(server.url(), script);
        if (uploadedCount(server) != files) {
            std::fprintf(stderr, "the bare client uploaded %d of %d files\n", uploadedCount(server),
                         files);
            return 1;
        }
        emptyTarget(server, form);
        session << bench::runSessionAlone(server.url(), script);
        std::printf("run %d: window %.3f s, bare client %.3f s, session alone %.3f s\n", run + 1,
                    viaForm.last(), bare.last(), session.last());
        std::fflush(stdout);
    }
    std::printf("upload of %d files selected at once, median of %d runs\n", files, runs);
    std::printf("  through the window: %.3f s\n", median(viaForm));
    std::printf("  bare client:        %.3f s\n", median(bare));
    std::printf("  ratio:              %.3f (goal <= 1.1)\n", median(viaForm) / median(bare));
    std::printf("  the client session alone, without the window: %.3f s (ratio %.3f)\n",
                median(session), median(session) / median(bare));
    std::printf("  of which the click handler: %.3f s\n", median(handler));
    std::fflush(stdout);

    DownloadTimes downloads;
    if (!timeDownloads(form, server, target, files, runs, downloads))
        return 1;
    std::printf("download of %d files selected at once, median of %d runs\n", files, runs);
    std::printf("  through the window (part files and renames): %.3f s\n",
                median(downloads.viaForm));
    std::printf("  bare client, the same get lines:             %.3f s\n", median(downloads.bare));
    std::printf("  ratio:                                       %.3f\n",
                median(downloads.viaForm) / median(downloads.bare));
    return 0;
}
