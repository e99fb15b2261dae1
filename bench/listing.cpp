// Lists a folder of many files on a private WebDAV share, through the main window's
// listing run (from StartLS to the end of its last window step) and through the bare
// client given the same script and environment, and prints medians, the ratio and the
// peak memory.
//
//   bench_listing [--files N] [--runs R]      (defaults: 30000 files, 5 runs)

#include "benchsupport.h"
#include "clientenvironment.h"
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

#include <algorithm>
#include <cstdio>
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

} // namespace

int main(int argc, char **argv)
{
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
    return 0;
}
