#include "runhub.h"

#include "runview.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSemaphore>

namespace qf {

RunHub::RunHub(RunView *view, QObject *parent) : QObject(parent), m_view(view) {}

RunHub::~RunHub()
{
    shutdown();
}

std::shared_ptr<RunControl> RunHub::newControl()
{
    return std::make_shared<RunControl>();
}

void RunHub::launch(QThread *worker, const std::shared_ptr<RunControl> &control, bool listing)
{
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
    auto step = std::make_shared<Step>(Step{fn, &done});
    QMetaObject::invokeMethod(this, [this, step] { deliver(step); }, Qt::QueuedConnection);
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
    if (m_view) {
        try {
            step->fn(*m_view);
        } catch (...) {
            // A failing window step ends only that step; the run goes on to its end.
        }
    }
    m_inStep = false;
    QMutexLocker lock(&m_mutex);
    if (m_waiting.remove(step->done))
        step->done->release();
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

bool RunHub::waitForRuns(int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!m_runs.isEmpty() && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return m_runs.isEmpty();
}

void RunHub::shutdown()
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
    for (const Run &run : std::as_const(m_runs))
        if (run.worker)
            run.worker->wait();
    for (const Run &run : std::as_const(m_runs))
        delete run.worker.data();
    m_runs.clear();
}

} // namespace qf
