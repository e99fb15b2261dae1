#pragma once

#include "runhub.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qf::test {

// Handles events, window steps of the runs included, until `hub` has no run left or
// `msecs` have passed; false when runs are left.
inline bool waitForRuns(RunHub &hub, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (hub.liveRuns() > 0 && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return hub.liveRuns() == 0;
}

} // namespace qf::test
