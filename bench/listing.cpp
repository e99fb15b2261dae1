// Lists a folder of many files on a private WebDAV share, through the main window's
// listing run (from StartLS to the end of its last window step) and through the bare
// client given the same script and environment, and prints medians, the ratio and the
// peak memory.
//
//   bench_listing [--files N] [--runs R]      (defaults: 30000 files, 5 runs)
//
// It also prints the peak memory of a window that holds 100,000 entries: a process of
// its own (this program with --memory-entries N) parses the output the client prints for
// such a folder and fills and draws the list. The client itself needs minutes for that
// many entries, so its output is made here, line for line in the client's format.

#include "benchsupport.h"
#include "clientenvironment.h"
#include "listingparse.h"
#include "lsfoldertrd.h"
#include "mainform.h"
#include "remotelistmodel.h"
#include "runhub.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace qf;
using bench::median;
using bench::waitForEvents;

namespace {

class TimedForm : public TMainForm
{
public:
    bool ended = false;
    void listingEndUI() override
    {
        TMainForm::listingEndUI();
        ended = true;
    }
};

QByteArray clientListing(int entries)
{
    QByteArray output = "dav:/dav/> ls './big'\nListing collection `/dav/big/': succeeded.\n";
    output.reserve(output.size() + qsizetype(entries) * 64);
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = "file_" + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        output += "        " + name.leftJustified(29, ' ') + ' ' +
                  QByteArray::number(1000 + i).rightJustified(10, ' ') + "  Dec 15 09:36\n";
    }
    return output + "dav:/dav/> \nConnection to `127.0.0.1' closed.\n";
}

// The window's side of a listing of `entries` files, in this process alone.
int measureMemory(int entries)
{
    TMainForm form;
    form.show();
    while (form.runHub()->liveRuns() > 0)
        waitForEvents();
    const long before = bench::peakKiB();
    form.setCurrentRemoteFolder("./big");
    {
        const ListingReport report = readListingOutput(clientListing(entries), "/dav/big/");
        form.listingFillList("./big", form.lastListingSerial(), report);
    }
    form.SDBox->scrollToBottom();
    for (int i = 0; i < 20; ++i)
        waitForEvents();
    if (form.SDBoxModel->rowCount() != entries) {
        std::fprintf(stderr, "listed %d entries, expected %d\n", form.SDBoxModel->rowCount(),
                     entries);
        return 1;
    }
    std::printf("%ld %ld\n", before, bench::peakKiB());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-entries") == 0) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return measureMemory(std::atoi(argv[i + 1]));
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::Share share;
    test::DavServer &server = share.server;
    QApplication app(argc, argv);
    const int files = bench::intOption(app.arguments(), "--files", 30000);
    const int runs = bench::intOption(app.arguments(), "--runs", 5);
    if (!share.start())
        return 1;
    server.makeFolder("big");
    const QString folder = server.shareDir() + "/big/";
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QStringLiteral("file_%1.txt").arg(i, 6, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    server.makeFile("big/last.txt", "x"); // hands the folder to the server's user

    TimedForm form;
    form.show();
    QList<double> viaForm;
    QList<double> bare;
    for (int run = 0; run < runs; ++run) {
        form.setCurrentRemoteFolder("./big");
        while (form.runHub()->liveRuns() > 0)
            waitForEvents();
        form.ended = false;
        QElapsedTimer timer;
        timer.start();
        form.StartLS();
        while (!form.ended)
            waitForEvents();
        viaForm << timer.nsecsElapsed() / 1e9;
        if (form.SDBoxModel->rowCount() != files + 1) {
            std::fprintf(stderr, "listed %d entries, expected %d\n%s\n",
                         form.SDBoxModel->rowCount(), files + 1,
                         qPrintable(form.LogMemo->toPlainText()));
            return 1;
        }
        form.setCurrentRemoteFolder(".");

        QProcess client;
        client.setProcessEnvironment(clientEnvironment());
        client.setStandardErrorFile(QProcess::nullDevice());
        timer.restart();
        client.start(clientProgram(), clientArguments(server.url()));
        client.waitForStarted();
        client.write(StartLSFolder::listingScript("./big").toUtf8());
        client.closeWriteChannel();
        QByteArray output;
        while (client.state() != QProcess::NotRunning || client.bytesAvailable() > 0) {
            client.waitForReadyRead(50);
            output += client.readAllStandardOutput();
        }
        bare << timer.nsecsElapsed() / 1e9;
        std::printf("run %d: window %.3f s, bare client %.3f s\n", run + 1, viaForm.last(),
                    bare.last());
        std::fflush(stdout);
    }
    const double ratio = median(viaForm) / median(bare);
    std::printf("listing of %d files, median of %d runs\n", files + 1, runs);
    std::printf("  through the window: %.3f s\n", median(viaForm));
    std::printf("  bare client:        %.3f s\n", median(bare));
    std::printf("  ratio:              %.3f (goal <= 1.05)\n", ratio);
    std::printf("  peak memory: program %ld KiB, client %ld KiB\n", bench::peakKiB(),
                bench::peakKiB(RUSAGE_CHILDREN));

    QProcess memory;
    memory.start(QCoreApplication::applicationFilePath(), {"--memory-entries", "100000"});
    memory.waitForFinished(-1);
    const QList<QByteArray> figures = memory.readAllStandardOutput().trimmed().split(' ');
    if (memory.exitCode() != 0 || figures.size() != 2) {
        std::fprintf(stderr, "the memory measurement failed\n");
        return 1;
    }
    std::printf("window holding 100000 entries: peak %.1f MiB (%.1f MiB before the listing; "
                "goal <= 120 MiB)\n",
                figures.at(1).toLong() / 1024.0, figures.at(0).toLong() / 1024.0);
    return 0;
}
