// The real program under Xvfb, driven with the mouse through the X server as a person drives
// it, while other processes keep every core busy: after entering folders whose names the
// client quotes, a deletion, a refused rename and a download, a window-manager close request
// sent the moment the toolbars come back ends the program, every time, on the first request.

#include "accessibilitybus.h"
#include "davserver.h"
#include "smokesession.h"
#include "testhome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace qf::test;

namespace {

constexpr int kRounds = 20;
constexpr int kWaitMs = 30000; // for one step of the program, on a machine kept busy

// Processes that keep every core busy while they live; each also ends by itself after a
// while, should the test be killed before it can end them.
class BusyCores
{
public:
    BusyCores()
    {
        for (int i = 0; i < std::max(2, QThread::idealThreadCount()); ++i) {
            auto process = std::make_unique<QProcess>();
            process->setStandardOutputFile(QProcess::nullDevice());
            process->start(QStringLiteral("timeout"),
                           {QStringLiteral("900"), QStringLiteral("yes")});
            process->waitForStarted();
            m_processes.push_back(std::move(process));
        }
    }
    ~BusyCores()
    {
        // timeout passes the request on to its busy child; a killed timeout would leave it.
        for (const auto &process : m_processes) {
            process->terminate();
            process->waitForFinished(5000);
        }
    }
    bool running() const
    {
        return std::all_of(m_processes.cbegin(), m_processes.cend(), [](const auto &process) {
            return process->state() == QProcess::Running;
        });
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// The program as the test sees it: its widgets on the accessibility bus, its windows on
// the display, the mouse and the keyboard.
class Session
{
public:
    Session(const AccessibilityBus &bus, Display *display) : m_bus(bus), m_display(display) {}

    QList<AccessibleNode> nodes() const { return m_bus.tree(QStringLiteral("quillfold")); }

    // Waits until `ready` holds for the widgets; returns them, or sets `failure`.
    QList<AccessibleNode> waitFor(const std::function<bool(const QList<AccessibleNode> &)> &ready,
                                  const QString &what)
    {
        QList<AccessibleNode> all;
        const QDeadlineTimer deadline(kWaitMs);
        do {
            all = nodes();
            if (ready(all))
                return all;
            QThread::msleep(20);
        } while (!deadline.hasExpired());
        m_failure = "waited in vain for " + what + ":\n" + describe(all);
        return {};
    }

    // Clicks (or double-clicks) the middle of the one widget of `role` named `name`.
    bool clickOn(const QString &role, const QString &name, bool twice = false)
    {
        const QList<AccessibleNode> found = matching(nodes(), role, name);
        if (found.size() != 1) {
            m_failure = QString("%1 \"%2\" found %3 times:\n%4")
                            .arg(role, name)
                            .arg(found.size())
                            .arg(describe(nodes()));
            return false;
        }
        return clickNode(found.constFirst(), twice);
    }

    bool clickNode(const AccessibleNode &node, bool twice = false)
    {
        const QRect box = m_bus.extents(node);
        if (box.isEmpty()) {
            m_failure = node.role + " \"" + node.name + "\" shows nowhere";
            return false;
        }
        if (twice)
            doubleClick(m_display, box.center());
        else
            click(m_display, box.center());
        return true;
    }

    bool enabled(const QList<AccessibleNode> &all, const QString &button) const
    {
        const QList<AccessibleNode> found = matching(all, QStringLiteral("push button"), button);
        return found.size() == 1 && m_bus.isEnabled(found.constFirst());
    }

    Display *display() const { return m_display; }
    QString failure() const { return m_failure; }

private:
    const AccessibilityBus &m_bus;
    Display *m_display;
    QString m_failure;
};

bool hasNamed(const QList<AccessibleNode> &all, const QString &name)
{
    return std::any_of(all.cbegin(), all.cend(),
                       [&](const AccessibleNode &node) { return node.name == name; });
}

bool hasButton(const QList<AccessibleNode> &all, const QString &name)
{
    return !matching(all, QStringLiteral("push button"), name).isEmpty();
}

// The text field of the dialog that shows: the first after the dialog's own node (the main
// window's log is a text field too).
std::optional<AccessibleNode> dialogField(const QList<AccessibleNode> &all)
{
    const auto dialog = std::find_if(all.cbegin(), all.cend(), [](const AccessibleNode &node) {
        return node.role == QLatin1String("dialog");
    });
    const auto field = std::find_if(dialog, all.cend(), [](const AccessibleNode &node) {
        return node.role == QLatin1String("text");
    });
    if (dialog == all.cend() || field == all.cend())
        return std::nullopt;
    return *field;
}

const QString kCell = QStringLiteral("tree item");

// Enters `folder` of the list by double-click, waits until its listing shows the entry
// that only it holds, and goes back with Upper level until the top's list shows again.
bool enterAndLeave(Session &session, const QString &folder, const QString &inside)
{
    if (!session.clickOn(kCell, '/' + folder, true))
        return false;
    if (session
            .waitFor([&](const QList<AccessibleNode> &all) { return hasNamed(all, inside); },
                     "the listing of " + folder)
            .isEmpty())
        return false;
    if (!session.clickOn(QStringLiteral("push button"), QStringLiteral("Upper level")))
        return false;
    return !session
                .waitFor(
                    [&](const QList<AccessibleNode> &all) { return hasNamed(all, '/' + folder); },
                    "the top's listing after " + folder)
                .isEmpty();
}

// Presses the dialog's `answer` once it shows, and waits until the dialog has gone.
bool answer(Session &session, const QString &answer)
{
    if (session
            .waitFor([&](const QList<AccessibleNode> &all) { return hasButton(all, answer); },
                     "the question's " + answer)
            .isEmpty())
        return false;
    if (!session.clickOn(QStringLiteral("push button"), answer))
        return false;
    return !session
                .waitFor([&](const QList<AccessibleNode> &all) { return !hasButton(all, answer); },
                         "the question to close after " + answer)
                .isEmpty();
}

} // namespace

class TestBusyClose : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void closesOnFirstRequestAfterMouseSequence_data();
    void closesOnFirstRequestAfterMouseSequence();

private:
    // One round: the program started, driven, asked once to close. Empty when it ended.
    QString runOnce(const QString &home);

    XvfbDisplay m_display;
    DavServer m_server;
    std::unique_ptr<BusyCores> m_busy; // from the first round to the last
};

void TestBusyClose::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
    QVERIFY2(m_server.start(&error), qPrintable(error));
    // Each folder the list enters holds an entry of its own, which shows that it was listed.
    QVERIFY(m_server.makeFile("Photos (2023)/in photos.txt", "p\n"));
    QVERIFY(m_server.makeFile("it's mine/in mine.txt", "m\n"));
    QVERIFY(m_server.makeFile("Q&A + notes, v2=@home/in notes.txt", "q\n"));
    QVERIFY(m_server.makeFolder("docs"));
    QVERIFY(m_server.makeFile("a.txt", "a\n"));
    QVERIFY(m_server.makeFile(" notes.txt", "blank first\n"));
}

void TestBusyClose::cleanupTestCase()
{
    QVERIFY2(m_busy && m_busy->running(), "the cores were not kept busy to the end");
    m_busy.reset();
}

void TestBusyClose::closesOnFirstRequestAfterMouseSequence_data()
{
    // The same walk again and again: a race shows only in some rounds.
    QTest::addColumn<int>("round");
    for (int round = 1; round <= kRounds; ++round)
        QTest::addRow("round %d", round) << round;
}

void TestBusyClose::closesOnFirstRequestAfterMouseSequence()
{
    QFETCH(int, round);
    Q_UNUSED(round); // the row names it in a failure
    if (!m_busy)
        m_busy = std::make_unique<BusyCores>();
    QVERIFY2(m_busy->running(), "the processes that keep the cores busy do not run");
    // Every round deletes "B (2)" and downloads " notes.txt": both are as they were before
    // the first.
    QVERIFY(m_server.makeFile("B (2)/b.txt", "b\n"));
    TestHome home;
    QVERIFY(home.writeNetrc(m_server.url(), m_server.user(), m_server.password()));
    QVERIFY(QDir(home.path()).mkpath("in"));
    const QString failure = runOnce(home.path());
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(QFile::exists(home.path() + "/in/ notes.txt"), "the download did not arrive");
    QVERIFY2(!m_server.exists("B (2)"), "the folder was not deleted");
    QVERIFY2(m_server.exists("a.txt"), "the refused rename moved the file");
}

QString TestBusyClose::runOnce(const QString &home)
{
    AccessibilityBus bus;
    QString error;
    if (!bus.start(&error))
        return error;
    Display *display = XOpenDisplay(m_display.name().toLatin1().constData());
    if (!display)
        return "no display";
    const std::unique_ptr<Display, int (*)(Display *)> closer(display, XCloseDisplay);
    if (!hasFakeInput(display))
        return "the X server has no XTEST";

    QProcess program;
    program.setProcessEnvironment(
        bus.programEnvironment(programEnvironment(home, m_display.name())));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromUtf8(kProgram), {});
    if (!program.waitForStarted())
        return "the program did not start";
    const auto fail = [&program](const QString &why) {
        program.kill();
        program.waitForFinished();
        return why;
    };

    Session session(bus, display);
    const auto listed = [](const QList<AccessibleNode> &all) {
        return hasNamed(all, "/B (2)") && hasNamed(all, "/docs") && hasNamed(all, "a.txt");
    };
    if (session.waitFor(listed, "the top's listing").isEmpty())
        return fail(session.failure());

    const QList<std::pair<QString, QString>> folders = {{"Photos (2023)", "in photos.txt"},
                                                        {"it's mine", "in mine.txt"},
                                                        {"Q&A + notes, v2=@home", "in notes.txt"}};
    for (const auto &[folder, inside] : folders) {
        if (!enterAndLeave(session, folder, inside))
            return fail(session.failure());
    }

    // The folder "B (2)" deleted; the run lists the top again when it ends.
    if (!session.clickOn(kCell, "/B (2)") ||
        !session.clickOn("push button", "Delete Files/Folders") || !answer(session, "Delete") ||
        session
            .waitFor([](const QList<AccessibleNode> &all) { return !hasNamed(all, "/B (2)"); },
                     "the deleted folder to leave the list")
            .isEmpty())
        return fail(session.failure());

    // a.txt renamed to an existing folder's name: refused.
    if (!session.clickOn(kCell, "a.txt") || !session.clickOn("push button", "Rename File/Folder"))
        return fail(session.failure());
    const QList<AccessibleNode> input = session.waitFor(
        [](const QList<AccessibleNode> &all) { return dialogField(all) && hasButton(all, "OK"); },
        "the name input");
    if (input.isEmpty())
        return fail(session.failure());
    // The keys go where the pointer is: the field is clicked and typed into until it reads
    // the new name (a busy X server may map the dialog after the first click).
    const AccessibleNode field = *dialogField(input);
    bool typed = false;
    for (int attempt = 0; attempt < 5 && !typed; ++attempt) {
        if (!session.clickNode(field))
            return fail(session.failure());
        pressKey(display, XK_a, true);
        typeText(display, "docs");
        typed = QTest::qWaitFor([&] { return bus.text(field) == "docs"; }, 5000);
    }
    if (!typed)
        return fail("the name input reads \"" + bus.text(field) + "\", not docs:\n" +
                    describe(session.nodes()));
    pressKey(display, XK_Return);
    if (!answer(session, "OK"))
        return fail(session.failure());

    // " notes.txt" downloaded into the local folder "in". The toolbars rest from the run's
    // start, before the client writes the file; the close goes out the moment they are back.
    const QList<AccessibleNode> download =
        matching(session.nodes(), "push button", "Copy to computer");
    if (download.size() != 1)
        return fail("no download button");
    if (!session.clickOn("tree item", "in") || !session.clickOn(kCell, " notes.txt") ||
        !session.clickOn("push button", "Copy to computer"))
        return fail(session.failure());
    const QString copied = home + "/in/ notes.txt";
    const QDeadlineTimer deadline(kWaitMs);
    bool back = false;
    while (!back && !deadline.hasExpired())
        back = QFile::exists(copied) && bus.isEnabled(download.constFirst());
    if (!back)
        return fail(QString("the toolbars did not come back after the download (%1)")
                        .arg(QFile::exists(copied) ? "copied" : "not copied"));
    const Window main = findWindow(display, DefaultRootWindow(display), kMainTitle);
    if (!main)
        return fail("the main window is gone");
    askToClose(display, main);
    XFlush(display);

    // One request, and the program has ended; a lost request would leave it running until
    // this wait gives up.
    if (!program.waitForFinished(kWaitMs))
        return fail("the close request was lost: the program still runs");
    if (program.exitStatus() != QProcess::NormalExit || program.exitCode() != 0)
        return QString("the program ended with status %1").arg(program.exitCode());
    return {};
}

QTEST_GUILESS_MAIN(TestBusyClose)
#include "tst_busyclose.moc"
