#pragma once

// What the benchmarks share: medians, options, peak memory, waiting for events, and a
// private WebDAV share with a temporary home whose credentials file logs in to it; for the
// copy benchmarks, the start of the process and of the window.

#include "argquote.h"
#include "benchbasics.h"
#include "clientenvironment.h"
#include "clientsession.h"
#include "davserver.h"
#include "mainwindow.h"
#include "runhub.h"
#include "testhome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace qf::bench {

// Peak resident memory in KiB of this process (RUSAGE_SELF) or its waited-for children.
inline long peakKiB(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// Sleeps until an event comes, as the program's own event loop does. (Given a time limit,
// processEvents ignores WaitForMoreEvents and spins, taking a core from the client.)
inline void waitForEvents()
{
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Until the window has no command run pending and no run of any kind under way.
inline void waitForRuns(const MainWindow &form)
{
    while (form.runHub()->liveRuns() > 0 || !form.commandScript.isEmpty())
        waitForEvents();
}

// Shows the window and lists the share's folder ./up in it, after its first listing.
inline void showWithUpListed(MainWindow &form)
{
    form.show();
    waitForRuns(form);
    form.setCurrentRemoteFolder(QStringLiteral("./up"));
    form.listRemoteFolder();
    waitForRuns(form);
}

// Where the bare client's output goes: /dev/null, or a pipe that this thread reads and
// drops (what reading the output costs the client at all).
enum class BareOutput
{
    DevNull,
    Pipe
};

// Runs `script` through the bare client, as the program starts it but with the script
// written at once; returns the seconds it took.
inline double runBareClient(const QString &server, const QString &script,
                            BareOutput output = BareOutput::DevNull)
{
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    client.setProcessChannelMode(QProcess::MergedChannels);
    if (output == BareOutput::DevNull)
        client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    client.start(clientProgram(), clientArguments(server));
    client.waitForStarted();
    client.write(script.toUtf8() + '\n');
    client.closeWriteChannel();
    if (output == BareOutput::DevNull)
        client.waitForFinished(-1);
    while (client.state() != QProcess::NotRunning || client.bytesAvailable() > 0) {
        client.waitForReadyRead(20);
        client.readAll();
    }
    return timer.nsecsElapsed() / 1e9;
}

// Runs `script` through the program's own client session without the window: lines fed
// at the client's prompt, output taken in batches by this thread. Splits the window's
// cost into the session's share and the rest; returns the seconds it took.
inline double runSessionAlone(const QString &server, const QString &script)
{
    QElapsedTimer timer;
    timer.start();
    ClientSession client(server, splitScriptLines(script), true, nullptr);
    if (client.start()) {
        while (!client.readBatch().isEmpty()) {
        }
        client.finish();
    }
    return timer.nsecsElapsed() / 1e9;
}

// The main window, telling when a command run has gone through its last window step.
class CommandTimedForm : public MainWindow
{
public:
    using MainWindow::MainWindow;
    bool ended = false;
    void commandEndUI() override
    {
        MainWindow::commandEndUI();
        ended = true;
    }
};

// A temporary home, made the process's HOME at once (before any window reads it), and a
// private share that its ~/.netrc logs in to.
class Share
{
public:
    Share() { home.activate(); }

    bool start()
    {
        QString error;
        if (!server.start(&error)) {
            std::fprintf(stderr, "cannot start the share: %s\n", qPrintable(error));
            return false;
        }
        return home.writeNetrc(server.url(), server.user(), server.password());
    }

    test::TestHome home;
    test::DavServer server;
};

// The process of a benchmark that copies through a window no one sees: the share's home
// is HOME before the application starts, and the share gets an empty folder "up" to copy
// into.
class CopyBench
{
public:
    CopyBench(int &argc, char **argv) : app(offscreen(argc), argv) {}

    // The number after `name` on the command line, or `fallback`.
    int option(const QString &name, int fallback) const
    {
        return intOption(app.arguments(), name, fallback);
    }

    // False, having said why, when the share could not be started.
    bool start()
    {
        if (!share.start())
            return false;
        share.server.makeFolder(QStringLiteral("up"));
        return true;
    }

    Share share;
    QApplication app;
    const int files = option(QStringLiteral("--files"), 1000); // how many files each copy takes

private:
    // The platform has to be chosen before the application starts.
    static int &offscreen(int &argc)
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return argc;
    }
};

} // namespace qf::bench
