#include "runhub.h"

#include "error.h"
#include "runview.h"
#include "translation.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>

namespace qf {

namespace {

std::atomic<int> abandonedWorkers{0};

QString failureText(const QString &reason)
{
    return qf::tr("unit1.srunstepfailed", "Quillfold: the run failed: %1").arg(reason);
}

} // namespace

RunHub::RunHub(RunView *view, QObject *parent) : QObject(parent), m_view(view) {}

RunHub::~RunHub()
{
    shutdown();
}

std::shared_ptr<RunControl> RunHub::newControl()
{
    return std::make_shared<RunControl>();
}

bool RunHub::isClosed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

int RunHub::abandonedRuns()
{
    return abandonedWorkers.load();
}

void RunHub::launch(QThread *worker, const std::shared_ptr<RunControl> &control, bool listing)
{
    if (isClosed()) {
        delete worker;
        return;
    }
    worker->setParent(this);
    m_runs.append({worker, control, listing});
    connect(worker, &QThread::finished, this, [this, worker] { forget(worker); });
    worker->start();
}

void RunHub::forget(QThread *worker)
{
    // After shutdown the worker is gone already; only a run still listed is ours to free.
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        if (m_runs.at(i).worker == worker) {
            m_runs.removeAt(i);
            worker->deleteLater();
            if (m_failedRuns.remove(worker) && m_view)
                m_view->runEndedAfterFailure();
            return;
        }
    }
}

void RunHub::runStep(const std::function<void(RunView &)> &fn)
{
    QSemaphore done;
    {
        QMutexLocker lock(&m_mutex);
        if (m_closed)
            return;
        m_waiting.insert(&done);
    }
    auto step = std::make_shared<Step>(Step{fn, &done, QThread::currentThread()});
    QMetaObject::invokeMethod(
        this, [this, step] { deliver(step); }, Qt::QueuedConnection);
    done.acquire();
}

void RunHub::deliver(const std::shared_ptr<Step> &step)
{
    if (m_inStep) {
        m_deferred.enqueue(step); // runs as soon as the step under way has returned
        return;
    }
    runNow(step);
    while (!m_inStep && !m_deferred.isEmpty())
        runNow(m_deferred.dequeue());
}

void RunHub::runNow(const std::shared_ptr<Step> &step)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_waiting.contains(step->done))
            return; // released at shutdown already
    }
    m_inStep = true;
    // A failing window step ends only that step; the run goes on to its end, and the
    // window hears of it.
    QString failure;
    if (m_view)
        failure = failureOf([&] { step->fn(*m_view); });
    m_inStep = false;
    if (!failure.isNull())
        reportFailedStep(*step, failure);
    QMutexLocker lock(&m_mutex);
    if (m_waiting.remove(step->done))
        step->done->release();
}

void RunHub::reportFailedStep(const Step &step, const QString &reason)
{
    m_failedRuns.insert(step.worker);
    if (!m_view)
        return;
    try {
        m_view->runStepFailed(failureText(reason));
    } catch (...) {
        // The report itself failed: the end of the run still settles the window.
    }
}

void RunHub::endAllClients()
{
    for (const Run &run : std::as_const(m_runs))
        run.control->cancel.store(true);
}

int RunHub::endListingClients()
{
    int asked = 0;
    for (const Run &run : std::as_const(m_runs)) {
        if (run.listing && !run.control->cancel.exchange(true))
            ++asked;
    }
    return asked;
}

void RunHub::shutdown(int graceMs)
{
    m_view = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        m_closed = true;
        for (QSemaphore *done : std::as_const(m_waiting))
            done->release();
        m_waiting.clear();
    }
    m_deferred.clear();
    endAllClients();
    const QDeadlineTimer deadline(graceMs);
    for (const Run &run : std::as_const(m_runs)) {
        if (!run.worker || run.worker->wait(deadline)) {
            delete run.worker.data();
            continue;
        }
        // Deleting a running thread ends the program; it is left to end by itself, and
        // the hub it reports to is kept for it (its steps return at once from now on).
        run.worker->setParent(nullptr);
        disconnect(run.worker, nullptr, this, nullptr);
        connect(run.worker, &QThread::finished, run.worker, &QObject::deleteLater);
        abandonedWorkers.fetch_add(1);
        if (parent())
            setParent(nullptr);
    }
    m_runs.clear();
    m_failedRuns.clear();
}

} // namespace qf
