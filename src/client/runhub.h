#pragma once

#include "clientsession.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <functional>
#include <memory>

namespace qf {

class RunView;

// Keeps every run of the window: hands each run's window steps to the GUI thread one at
// a time (a step that lets events run never has another run's step run inside it), ends
// the clients of chosen runs, and at shutdown makes the steps no-ops and waits a while for
// the workers so that none is left blocked on a window that is gone. A window step that
// fails is reported to the window, never dropped.
class RunHub : public QObject
{
    Q_OBJECT
public:
    explicit RunHub(RunView *view, QObject *parent = nullptr);
    ~RunHub() override;

    // GUI thread: takes a new worker (not started yet) into the hub and starts it. After
    // shutdown the worker is deleted unstarted: nothing starts once closing has begun.
    std::shared_ptr<RunControl> newControl();
    void launch(QThread *worker, const std::shared_ptr<RunControl> &control, bool listing = false);
    bool isClosed() const;

    // Worker thread: runs `step` on the GUI thread and waits until it has run. Returns at
    // once, without running it, after shutdown.
    void runStep(const std::function<void(RunView &)> &step);

    // GUI thread: asks the client of every run to end.
    void endAllClients();
    // GUI thread: asks the clients of the listing runs to end; returns how many it asked.
    int endListingClients();
    // GUI thread: no more window steps; ends every client and waits for the workers, at
    // most `graceMs` in all. A worker still busy then (a file system that does not answer)
    // is left to end by itself; the hub must then outlive it (see abandonedRuns()).
    static constexpr int kShutdownGraceMs = 5000;
    void shutdown(int graceMs = kShutdownGraceMs);
    // Workers that outlived the grace of a shutdown, in every hub of the process: the
    // program ends without waiting for them.
    static int abandonedRuns();

    int liveRuns() const { return m_runs.size(); }
    // True while a window step runs: what it opens must not wait for the person.
    bool inStep() const { return m_inStep; }

private:
    struct Step
    {
        std::function<void(RunView &)> fn;
        QSemaphore *done = nullptr;
        QThread *worker = nullptr; // the run that asked for it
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
    void reportFailedStep(const Step &step, const QString &reason);

    RunView *m_view;
    QList<Run> m_runs;
    QQueue<std::shared_ptr<Step>> m_deferred;
    bool m_inStep = false;
    QSet<QThread *> m_failedRuns; // runs one of whose window steps failed

    mutable QMutex m_mutex; // guards the two members below, which workers touch
    bool m_closed = false;
    QSet<QSemaphore *> m_waiting;
};

} // namespace qf
