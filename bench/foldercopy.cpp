// Copies a tree of many small files in many folders through the main window, both ways,
// and through the bare client given the same script that the window's plan made (the
// bare client's download gets the local folders made for it first, untimed). The window's
// time runs from the click to the end of the copy's last window step, its planning
// included. While the window copies, a 10 ms timer on the GUI thread measures the longest
// gap between its ticks, and the progress updates are counted per second.
//
//   bench_foldercopy [--files N] [--folders F] [--runs R]   (defaults: 1000, 50, 3)

#include "benchsupport.h"
#include "benchtree.h"
#include "copyprogress.h"
#include "localpane.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

using namespace qf;
using bench::median;
using bench::waitForEvents;
using bench::waitForRuns;

namespace {

// The window, keeping the script of the copy run and when each progress step came.
class CopyForm : public bench::CommandTimedForm
{
public:
    using CommandTimedForm::CommandTimedForm;
    QString copyScript;
    qint64 copyStartMs = 0; // when the copy run began, after the planning
    QList<qint64> progressMs;
    QElapsedTimer clock;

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
};

int countFiles(const QString &root)
{
    int count = 0;
    QDir dir(root);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        count += info.isDir() ? countFiles(info.filePath()) : 1;
    }
    return count;
}

// The tree: "tree", a level of folders below it and a level below each of those, with the
// files spread evenly over all folders.
void makeTree(const QString &root, int files, int folders)
{
    const QStringList all = bench::makeTreeFolders(root, folders);
    for (int i = 0; i < files; ++i) {
        QFile file(all.at(i % all.size()) +
                   QStringLiteral("/file_%1.txt").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("small file " + QByteArray::number(i) + '\n');
    }
}

// The folders below `root` that the bare client's downloads need, made beforehand.
void copyFolders(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &info : QDir(from).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyFolders(info.filePath(), to + QLatin1Char('/') + info.fileName());
}

struct Measures
{
    QList<double> viaForm;
    QList<double> bare;
    QList<double> planning;
    qint64 longestGapMs = 0;
    int mostUpdatesPerSecond = 0;
};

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

// Runs one copy through the window; false when it did not copy every file.
bool copyThroughWindow(CopyForm &form, const std::function<void()> &click, Measures &measures)
{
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
    form.ended = false;
    form.copyScript.clear();
    form.progressMs.clear();
    form.clock.start();
    gapClock.start();
    ticker.start();
    QElapsedTimer timer;
    timer.start();
    click();
    while (!form.ended)
        waitForEvents();
    measures.viaForm << timer.nsecsElapsed() / 1e9;
    measures.planning << form.copyStartMs / 1e3;
    ticker.stop();
    measures.longestGapMs = qMax(measures.longestGapMs, longest);
    measures.mostUpdatesPerSecond =
        qMax(measures.mostUpdatesPerSecond, mostPerSecond(form.progressMs));
    waitForRuns(form);
    return !form.copyScript.isEmpty();
}

void report(const char *what, int files, int folders, int runs, const Measures &m)
{
    std::printf("%s of %d files in %d folders, median of %d runs\n", what, files, folders, runs);
    std::printf("  through the window (planning included): %.3f s\n", median(m.viaForm));
    std::printf("  of which the planning:                   %.3f s\n", median(m.planning));
    std::printf("  bare client, the plan's script:          %.3f s\n", median(m.bare));
    std::printf("  ratio:                                   %.3f (goal <= 1.2)\n",
                median(m.viaForm) / median(m.bare));
    std::printf("  longest gap of a 10 ms GUI timer:        %lld ms (goal <= 100)\n",
                static_cast<long long>(m.longestGapMs));
    std::printf("  most progress updates in one second:     %d (goal <= 10)\n",
                m.mostUpdatesPerSecond);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    bench::CopyBench process(argc, argv);
    const int folders = process.option("--folders", 50);
    const int runs = process.option("--runs", 3);
    if (!process.start())
        return 1;
    const int files = process.files;
    const QString home = process.share.home.path();
    test::DavServer &server = process.share.server;
    const QString source = home + QStringLiteral("/source");
    makeTree(source + QStringLiteral("/tree"), files, folders);
    const QString target = home + QStringLiteral("/target");
    QDir().mkpath(target);
    const QString remoteTree = server.shareDir() + QStringLiteral("/up/tree");

    test::ScriptedPrompter prompter;
    CopyForm form(nullptr, &prompter);
    bench::showWithUpListed(form);

    Measures up;
    for (int run = 0; run < runs; ++run) {
        QDir(remoteTree).removeRecursively();
        form.localPane()->openPath(source + QStringLiteral("/tree"));
        form.localPane()->selectAlone(form.localPane()->currentNode());
        for (const QModelIndex &node : form.localPane()->nodes()) {
            if (form.localPane()->nodePath(node) == source + QStringLiteral("/tree"))
                form.localPane()->selectAlone(node);
        }
        if (!copyThroughWindow(
                form, [&] { form.uploadSelection(); }, up) ||
            countFiles(remoteTree) != files) {
            std::fprintf(stderr, "the window uploaded %d of %d files\n", countFiles(remoteTree),
                         files);
            return 1;
        }
        QDir(remoteTree).removeRecursively();
        up.bare << bench::runBareClient(server.url(), form.copyScript);
        if (countFiles(remoteTree) != files) {
            std::fprintf(stderr, "the bare client uploaded %d of %d files\n",
                         countFiles(remoteTree), files);
            return 1;
        }
        std::printf("upload run %d: window %.3f s, bare client %.3f s\n", run + 1,
                    up.viaForm.last(), up.bare.last());
        std::fflush(stdout);
    }
    report("upload", files, folders, runs, up);

    Measures down;
    form.listRemoteFolder();
    waitForRuns(form);
    for (int run = 0; run < runs; ++run) {
        QDir(target + QStringLiteral("/tree")).removeRecursively();
        form.refreshLocalTree();
        for (const QModelIndex &node : form.localPane()->nodes()) {
            if (form.localPane()->nodePath(node) == target)
                form.localPane()->selectAlone(node);
        }
        const int row = int(form.remotePane()->entryNames().indexOf(QStringLiteral("/tree")));
        if (row < 0) {
            std::fprintf(stderr, "the list shows no /tree\n");
            return 1;
        }
        form.remotePane()->selectRows({row});
        if (!copyThroughWindow(
                form, [&] { form.downloadSelection(); }, down) ||
            countFiles(target + QStringLiteral("/tree")) != files) {
            std::fprintf(stderr, "the window downloaded %d of %d files\n",
                         countFiles(target + QStringLiteral("/tree")), files);
            return 1;
        }
        QDir(target + QStringLiteral("/tree")).removeRecursively();
        copyFolders(remoteTree, target + QStringLiteral("/tree"));
        down.bare << bench::runBareClient(server.url(), form.copyScript);
        if (countFiles(target + QStringLiteral("/tree")) != files) {
            std::fprintf(stderr, "the bare client downloaded %d of %d files\n",
                         countFiles(target + QStringLiteral("/tree")), files);
            return 1;
        }
        std::printf("download run %d: window %.3f s, bare client %.3f s\n", run + 1,
                    down.viaForm.last(), down.bare.last());
        std::fflush(stdout);
    }
    report("download", files, folders, runs, down);
    return 0;
}
