// Runs a command script whose client output is many lines (the client prints a remote
// text file) through the main window's command run, to the end of its last window step,
// through the bare client writing to /dev/null or into a pipe, and through the program's
// client session without the window; prints medians, the ratio and the longest gap between two
// ticks of a 10 ms timer on the GUI thread during the runs.
//
//   bench_commandrun [--lines N] [--runs R]      (defaults: 200000 lines, 15 runs)

#include "benchsupport.h"
#include "clientenvironment.h"
#include "mainwindow.h"
#include "runhub.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace qf;
using bench::median;
using bench::waitForEvents;

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::Share share;
    test::DavServer &server = share.server;
    QApplication app(argc, argv);
    const int lines = bench::intOption(app.arguments(), "--lines", 200000);
    const int runs = bench::intOption(app.arguments(), "--runs", 15);
    if (!share.start())
        return 1;
    QByteArray text;
    for (int i = 0; i < lines; ++i)
        text += "output line " + QByteArray::number(i) + " of the client\n";
    server.makeFile("lines.txt", text);
    const QString script = QStringLiteral("cat './lines.txt'");

    bench::CommandTimedForm form;
    form.show();
    while (form.runHub()->liveRuns() > 0)
        waitForEvents();

    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
        sinceTick.restart();
    });

    QList<double> viaForm;
    QList<double> bare;
    QList<double> session;
    QList<double> piped;
    for (int run = 0; run < runs; ++run) {
        form.ended = false;
        form.commandScript = script;
        form.refreshLocalAfterCommand = false;
        QElapsedTimer timer;
        timer.start();
        sinceTick.start();
        ticker.start();
        form.startCommandRun();
        while (!form.ended)
            waitForEvents();
        viaForm << timer.nsecsElapsed() / 1e9;
        ticker.stop();
        while (form.runHub()->liveRuns() > 0)
            waitForEvents();

        bare << bench::runBareClient(server.url(), script);
        session << bench::runSessionAlone(server.url(), script);
        piped << bench::runBareClient(server.url(), script, bench::BareOutput::Pipe);
        std::printf("run %d: window %.3f s, bare client %.3f s, session alone %.3f s\n", run + 1,
                    viaForm.last(), bare.last(), session.last());
        std::fflush(stdout);
    }
    std::printf("command run printing %d lines, median of %d runs\n", lines, runs);
    std::printf("  through the window: %.3f s\n", median(viaForm));
    std::printf("  bare client:        %.3f s\n", median(bare));
    std::printf("  ratio:              %.3f (goal <= 1.2)\n", median(viaForm) / median(bare));
    std::printf("  the bare client read through a pipe: %.3f s (ratio %.3f)\n", median(piped),
                median(piped) / median(bare));
    std::printf("  the client session alone, without the window: %.3f s (ratio %.3f)\n",
                median(session), median(session) / median(bare));
    std::printf("  longest gap between 10 ms timer ticks: %lld ms (goal <= 100)\n",
                static_cast<long long>(longestGapMs));
    std::printf("  peak memory of the program: %ld KiB\n", bench::peakKiB());
    return 0;
}
