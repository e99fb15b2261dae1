// Lists a folder of many files on a private WebDAV share, through the main window's
// listing run (from StartLS to the end of its last window step) and through the bare
// client given the same script and environment, and prints medians, the ratio and the
// peak memory.
//
//   bench_listing [--files N] [--runs R]      (defaults: 30000 files, 5 runs)

#include "clientenvironment.h"
#include "davserver.h"
#include "lsfoldertrd.h"
#include "mainform.h"
#include "runhub.h"
#include "testhome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringListModel>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace qf;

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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

long peakKiB(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::TestHome home;
    home.activate();
    QApplication app(argc, argv);

    int files = 30000;
    int runs = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == "--files")
            files = args.at(i + 1).toInt();
        else if (args.at(i) == "--runs")
            runs = args.at(i + 1).toInt();
    }

    test::DavServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "cannot start the share: %s\n", qPrintable(error));
        return 1;
    }
    home.writeNetrc(server.url(), server.user(), server.password());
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
        form.ended = false;
        while (form.runHub()->liveRuns() > 0)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QElapsedTimer timer;
        timer.start();
        form.StartLS();
        while (!form.ended)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        viaForm << timer.nsecsElapsed() / 1e9;
        if (form.SDBoxModel->rowCount() != files + 1) {
            std::fprintf(stderr, "listed %d entries, expected %d\n", form.SDBoxModel->rowCount(),
                         files + 1);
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
    std::printf("  peak memory: program %ld KiB, client %ld KiB\n", peakKiB(RUSAGE_SELF),
                peakKiB(RUSAGE_CHILDREN));
    return 0;
}
