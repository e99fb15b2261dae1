// Expands a folder of many files through the local tree, from the expand request to the
// rows being in the model, and reads the same folder with a bare readdir + stat loop;
// prints both medians, their ratio, the time of one repaint of the expanded tree and the
// peak memory.
//
//   bench_tree_expand [--files N] [--runs R]      (defaults: 100000 files, 5 runs)

#include "benchsupport.h"
#include "localtreemodel.h"
#include "shelltreeview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace qf;
using bench::intOption;
using bench::median;
using bench::peakKiB;

namespace {

// What any program must do at least to tell folders from files: every entry, one stat.
qsizetype readWithStat(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return -1;
    qsizetype folders = 0;
    std::string path = folder.toStdString() + '/';
    const size_t base = path.size();
    while (const dirent *entry = ::readdir(dir)) {
        path.resize(base);
        path += entry->d_name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ++folders;
    }
    ::closedir(dir);
    return folders;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int files = std::max(1, intOption(args, QStringLiteral("--files"), 100000));
    const int runs = std::max(1, intOption(args, QStringLiteral("--runs"), 5));

    QTemporaryDir temp;
    if (!temp.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString big = temp.path() + QStringLiteral("/big");
    QDir().mkdir(big);
    // Mixed case and an order unlike the creation order, so that sorting has work to do.
    for (int i = 0; i < files; ++i) {
        const int scrambled = static_cast<int>((static_cast<qint64>(i) * 7919) % files);
        const QString name = QStringLiteral("%1file-%2.txt")
                                 .arg(i % 2 ? QStringLiteral("A") : QStringLiteral("b"))
                                 .arg(scrambled, 6, 10, QLatin1Char('0'));
        QFile file(big + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }

    ShellTreeView tree;
    tree.resize(400, 600);
    tree.show();
    tree.setRoot(temp.path());
    LocalTreeModel *model = tree.treeModel();

    QList<double> treeMs, layoutMs, loopMs;
    const QByteArray encoded = QFile::encodeName(big);
    readWithStat(encoded); // both start from a warm cache
    for (int run = 0; run < runs; ++run) {
        tree.refreshBelow(QModelIndex()); // a new, unread node for the big folder
        QCoreApplication::processEvents();
        const QModelIndex folder = model->index(0, 0, tree.rootNode());

        QElapsedTimer timer;
        timer.start();
        tree.expand(folder);
        const qint64 inModel = timer.nsecsElapsed();
        if (model->rowCount(folder) != files) {
            std::fprintf(stderr, "the tree shows %d rows, not %d\n", model->rowCount(folder),
                         files);
            return 1;
        }
        QCoreApplication::processEvents(); // the view lays out the new rows
        const qint64 laidOut = timer.nsecsElapsed();
        treeMs << inModel / 1e6;
        layoutMs << laidOut / 1e6;

        timer.start();
        const qsizetype folders = readWithStat(encoded);
        loopMs << timer.nsecsElapsed() / 1e6;
        if (folders != 2) // "." and ".."
            return 1;
    }

    // Icons are decided per drawn node: a repaint costs the visible rows, not the folder.
    QList<double> repaintMs;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        tree.viewport()->repaint();
        repaintMs << timer.nsecsElapsed() / 1e6;
    }

    const double treeMedian = median(treeMs);
    const double loopMedian = median(loopMs);
    std::printf("files: %d, runs: %d\n", files, runs);
    std::printf("tree expand (request to rows in model): median %.1f ms\n", treeMedian);
    std::printf("tree expand incl. view layout:          median %.1f ms\n", median(layoutMs));
    std::printf("readdir + stat loop:                    median %.1f ms\n", loopMedian);
    std::printf("ratio tree / loop: %.2f (goal <= 3)\n", treeMedian / loopMedian);
    std::printf("repaint of the expanded tree: median %.2f ms\n", median(repaintMs));
    std::printf("peak memory (ru_maxrss): %ld KiB\n", peakKiB());
    return 0;
}
