#pragma once

#include "clientsession.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSet>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <memory>

namespace qf {

class RunView;

// Keeps every run of the window: hands each run's window steps to the GUI thread one at
// a time (a step that lets events run never has another run's step run inside it), ends
// the clients of chosen runs, and at shutdown makes the steps no-ops and waits for the
// workers so that none is left blocked on a window that is gone.
class RunHub : public QObject
{
    Q_OBJECT
public:
    explicit RunHub(RunView *view, QObject *parent = nullptr);
    ~RunHub() override;

    // GUI thread: takes a new worker (not started yet) into the hub and starts it.
    std::shared_ptr<RunControl> newControl();
    void launch(QThread *worker, const std::shared_ptr<RunControl> &control,
                bool listing = false);

    // Worker thread: runs `step` on the GUI thread and waits until it has run. Returns at
    // once, without running it, after shutdown.
    void runStep(const std::function<void(RunView &)> &step);

    // GUI thread: asks the client of every run to end.
    void endAllClients();
    // GUI thread: asks the clients of the listing runs to end; returns how many it asked.
    int endListingClients();
    // GUI thread: no more window steps; ends every client and waits for every worker.
    void shutdown();

    int liveRuns() const { return m_runs.size(); }
    // Waits (handling events) until no run is left or `msecs` have passed.
    bool waitForRuns(int msecs);

private:
    struct Step
    {
        std::function<void(RunView &)> fn;
        QSemaphore *done = nullptr;
    };
    struct Run
    {
        QPointer<QThread> worker;
        std::shared_ptr<RunControl> control;
        bool listing = false;
    };

    void deliver(const std::shared_ptr<Step> &step);
    void runNow(const std::shared_ptr<Step> &step);
    void forget(QThread *worker);

    RunView *m_view;
    QList<Run> m_runs;
    QQueue<std::shared_ptr<Step>> m_deferred;
    bool m_inStep = false;

    QMutex m_mutex; // guards the two members below, which workers touch
    bool m_closed = false;
    QSet<QSemaphore *> m_waiting;
};

} // namespace qf
