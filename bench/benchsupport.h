#pragma once

// What the benchmarks share: medians, options, peak memory, waiting for events, and a
// private WebDAV share with a temporary home whose credentials file logs in to it.

#include "davserver.h"
#include "testhome.h"

#include <QApplication>
#include <QList>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace qf::bench {

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Peak resident memory in KiB of this process (RUSAGE_SELF) or its waited-for children.
inline long peakKiB(int who = RUSAGE_SELF)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

// The number after `name` on the command line, or `fallback`.
inline int intOption(const QStringList &arguments, const QString &name, int fallback)
{
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
        return fallback;
    bool ok = false;
    const int value = arguments.at(at + 1).toInt(&ok);
    return ok ? value : fallback;
}

// Sleeps until an event comes, as the program's own event loop does. (Given a time limit,
// processEvents ignores WaitForMoreEvents and spins, taking a core from the client.)
inline void waitForEvents()
{
    QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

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

} // namespace qf::bench
