// The hub between the runs and the window: a window step that throws is reported and the
// window is settled once its run has ended; closing returns while a run is stuck and
// starts nothing afterwards.

#include "error.h"
#include "hubwaiting.h"
#include "runhub.h"
#include "runview.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <functional>
#include <stdexcept>

using namespace qf;
using namespace qf::test;

namespace {

class StepLog : public RunView
{
public:
    QStringList steps;
    void listingStartUI() override {}
    void listingFillList(const QString &, quint64, const ListingReport &) override {}
    void listingEndUI() override {}
    void commandStartUI() override { steps << "start"; }
    void commandAppendLog(const QStringList &lines) override { steps << lines; }
    void commandEndUI() override { steps << "end"; }
    void noteLines(const QStringList &lines) override { steps << lines; }
    void runStepFailed(const QString &reason) override { steps << "failed: " + reason; }
    void runEndedAfterFailure() override { steps << "settled"; }
};

// A worker that does what it is given on its own thread.
class Worker : public QThread
{
public:
    explicit Worker(std::function<void()> body) : m_body(std::move(body)) {}

protected:
    void run() override { m_body(); }

private:
    std::function<void()> m_body;
};

} // namespace

class TestRunHub : public QObject
{
    Q_OBJECT
private slots:
    void failingStepIsReportedAndSettled_data();
    void failingStepIsReportedAndSettled();
    void closingReturnsWhileARunIsStuck();
    void nothingStartsAfterClosing();
};

void TestRunHub::failingStepIsReportedAndSettled_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("program error") << 0 << "the tree could not be read";
    QTest::newRow("standard exception") << 1 << "bad thing";
    QTest::newRow("anything else") << 2 << "an unexpected error";
}

void TestRunHub::failingStepIsReportedAndSettled()
{
    QFETCH(int, kind);
    QFETCH(QString, reason);
    StepLog view;
    RunHub hub(&view);
    auto control = hub.newControl();
    auto *worker = new Worker([&hub, kind] {
        hub.runStep([](RunView &v) { v.commandStartUI(); });
        hub.runStep([kind](RunView &v) {
            v.commandAppendLog({"before the fault"});
            if (kind == 0)
                throw Error(QStringLiteral("the tree could not be read"));
            if (kind == 1)
                throw std::runtime_error("bad thing");
            throw 42;
        });
        hub.runStep([](RunView &v) { v.commandEndUI(); });
    });
    hub.launch(worker, control);
    QVERIFY(waitForRuns(hub, 20000));
    // The steps after the failing one still ran, and the window was settled at the end.
    QCOMPARE(view.steps,
             (QStringList{"start", "before the fault",
                          "failed: Quillfold: the run failed: " + reason, "end", "settled"}));
}

void TestRunHub::closingReturnsWhileARunIsStuck()
{
    StepLog view;
    QSemaphore release;
    auto *hub = new RunHub(&view);
    auto control = hub->newControl();
    // Stands for a run stuck in the file system: it ignores the cancel it is given.
    auto *worker = new Worker([&release] { release.acquire(); });
    hub->launch(worker, control);
    QTRY_VERIFY(worker->isRunning());
    hub->shutdown(100);
    QVERIFY(control->cancel.load());
    QVERIFY(worker->isRunning());
    QCOMPARE(RunHub::abandonedRuns(), 1);
    QCOMPARE(hub->liveRuns(), 0);
    // The run ends by itself later and takes nothing with it.
    release.release();
    QVERIFY(worker->wait(20000));
    delete worker;
    delete hub;
}

void TestRunHub::nothingStartsAfterClosing()
{
    StepLog view;
    RunHub hub(&view);
    hub.shutdown();
    QVERIFY(hub.isClosed());
    bool ran = false;
    auto control = hub.newControl();
    hub.launch(new Worker([&ran] { ran = true; }), control);
    QCOMPARE(hub.liveRuns(), 0);
    QCoreApplication::processEvents();
    QVERIFY(!ran);
}

QTEST_GUILESS_MAIN(TestRunHub)
#include "tst_runhub.moc"
