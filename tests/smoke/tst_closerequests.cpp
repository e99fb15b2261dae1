// The real program under Xvfb is asked to close the way a window manager asks
// (WM_DELETE_WINDOW) right after each kind of question has been answered, the buttons
// pressed as a screen reader presses them: it ends every time, on the first request.

#include "accessibilitybus.h"
#include "davserver.h"
#include "smokesession.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

#include <X11/Xlib.h>

using namespace qf::test;

namespace {

bool hasButton(const QList<AccessibleNode> &nodes, const QString &name)
{
    return !matching(nodes, "push button", name).isEmpty();
}

// The summary the window shows in its status line once a run has ended; empty when none.
QString summaryOf(const QList<AccessibleNode> &nodes)
{
    for (const AccessibleNode &node : nodes) {
        if (node.role == "label" && node.name.startsWith("Quillfold: "))
            return node.name;
    }
    return {};
}

// One question: the toolbar button that asks it, the start of its text (empty for an
// input dialog), the answer, and whether a run follows the answer.
struct Question
{
    QString button;
    QString text;
    QString answer;
    bool runFollows = false;
};

Question questionOf(const QString &row)
{
    const QStringList parts = row.split('|');
    return {parts.value(0), parts.value(1), parts.value(2), parts.value(3) == "run"};
}

// Asks the question and answers it as a person would; once its run, if any, has ended,
// returns an empty text, or else what went wrong.
QString askAndAnswer(const AccessibilityBus &bus, const Question &question)
{
    QList<AccessibleNode> nodes = bus.tree(QStringLiteral("quillfold"));
    const QString summaryBefore = summaryOf(nodes);
    const QList<AccessibleNode> button = matching(nodes, "push button", question.button);
    if (button.size() != 1 || !bus.press(button.constFirst()))
        return "no button \"" + question.button + "\":\n" + describe(nodes);
    nodes = waitForTree(
        bus, [&](const QList<AccessibleNode> &all) { return hasButton(all, question.answer); });
    if (!hasButton(nodes, question.answer))
        return "no answer \"" + question.answer + "\":\n" + describe(nodes);
    const bool asked = std::any_of(nodes.cbegin(), nodes.cend(), [&](const AccessibleNode &n) {
        return n.role == "label" && n.name.startsWith(question.text);
    });
    if (!asked)
        return "not asked \"" + question.text + "\":\n" + describe(nodes);
    bus.press(matching(nodes, "push button", question.answer).constFirst());
    nodes = waitForTree(bus, [&](const QList<AccessibleNode> &all) {
        const QString summary = summaryOf(all);
        return !hasButton(all, question.answer) &&
               (!question.runFollows || (!summary.isEmpty() && summary != summaryBefore));
    });
    if (hasButton(nodes, question.answer))
        return "still open: \"" + question.text + "\"";
    if (question.runFollows && summaryOf(nodes) == summaryBefore)
        return "the run did not end:\n" + describe(nodes);
    return {};
}

// The widgets once the list shows the share's folder "tree"; empty when it never did.
QList<AccessibleNode> waitForShareListed(const AccessibilityBus &bus)
{
    return waitForTree(bus, [](const QList<AccessibleNode> &all) {
        return std::any_of(all.cbegin(), all.cend(),
                           [](const AccessibleNode &node) { return node.name == "/tree"; });
    });
}

} // namespace

class TestCloseRequests : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closesOnFirstRequestAfterQuestion_data();
    void closesOnFirstRequestAfterQuestion();
    void closesOnRequestSentToTooltipOrMenu_data();
    void closesOnRequestSentToTooltipOrMenu();

private:
    // Starts the program on the test's display with `home`, its widgets on `bus`.
    bool startProgram(QProcess &program, const AccessibilityBus &bus, const QString &home);
    XvfbDisplay m_display;
};

bool TestCloseRequests::startProgram(QProcess &program, const AccessibilityBus &bus,
                                     const QString &home)
{
    program.setProcessEnvironment(
        bus.programEnvironment(programEnvironment(home, m_display.name())));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromUtf8(kProgram), {});
    return program.waitForStarted();
}

void TestCloseRequests::initTestCase()
{
    QString error;
    QVERIFY2(m_display.start(&error), qPrintable(error));
}

void TestCloseRequests::closesOnFirstRequestAfterQuestion_data()
{
    // The questions asked one after the other, each "button|text|answer|run".
    QTest::addColumn<QStringList>("questions");
    const QString download = "Copy to computer|1 file exists already. Overwrite it?|";
    const QString remove = "Delete Files/Folders|Delete selected objects?|";
    QTest::newRow("folder download, Overwrite") << QStringList{download + "Overwrite|run"};
    QTest::newRow("folder download, Skip existing") << QStringList{download + "Skip existing|run"};
    QTest::newRow("folder download, Cancel") << QStringList{download + "Cancel|"};
    QTest::newRow("Skip existing, then Overwrite")
        << QStringList{download + "Skip existing|run",
                       "Copy to computer|2 files exist already. Overwrite them?|Overwrite|run"};
    QTest::newRow("delete, Delete") << QStringList{remove + "Delete|run"};
    QTest::newRow("delete, Cancel") << QStringList{remove + "Cancel|"};
    QTest::newRow("upload refused with a message")
        << QStringList{"Copy to Cloud|Nothing was copied:|OK|"};
    QTest::newRow("refused upload, then Overwrite")
        << QStringList{"Copy to Cloud|Nothing was copied:|OK|", download + "Overwrite|run"};
    QTest::newRow("new folder, Cancel") << QStringList{"Create a new folder||Cancel|"};
    QTest::newRow("rename, Cancel") << QStringList{"Rename File/Folder||Cancel|"};
}

void TestCloseRequests::closesOnFirstRequestAfterQuestion()
{
    QFETCH(QStringList, questions);

    // The share holds one folder, the first entry of the list and so the selected one; the
    // home holds one of its files already, so that its download asks about it. The home
    // folder is the selected node: its upload is refused.
    DavServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.makeFile("tree/a.txt", "new\n"));
    QVERIFY(server.makeFile("tree/b.txt", "new\n"));
    TestHome home;
    QVERIFY(home.writeNetrc(server.url(), server.user(), server.password()));
    QVERIFY(QDir(home.path()).mkpath("tree"));
    QFile old(home.path() + "/tree/a.txt");
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\n") == 4);
    old.close();
    AccessibilityBus bus;
    QVERIFY2(bus.start(&error), qPrintable(error));

    QProcess program;
    QVERIFY(startProgram(program, bus, home.path()));
    const QList<AccessibleNode> nodes = waitForShareListed(bus);
    QVERIFY2(!nodes.isEmpty(), "the window did not list the share");
    for (const QString &question : questions) {
        const QString failure = askAndAnswer(bus, questionOf(question));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    Display *display = XOpenDisplay(m_display.name().toLatin1().constData());
    QVERIFY(display);
    const Window main = waitForWindow(display, kMainTitle);
    QVERIFY2(main, "the main window is gone");
    askToClose(display, main);
    XCloseDisplay(display);
    // One request, and the program has ended; a lost request would leave it running until
    // this wait gives up.
    const bool ended = program.waitForFinished(15000);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    QVERIFY2(ended, "the close request was lost: the program still runs");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void TestCloseRequests::closesOnRequestSentToTooltipOrMenu_data()
{
    // A tool that looks for the program's window by its process or its class finds its
    // tooltips and menus too, which carry both; a close request sent to one of them is
    // meant for the program. The tooltip is a toolbar button's; the menu, the remote list's
    // context menu.
    QTest::addColumn<bool>("contextMenu");
    QTest::newRow("tooltip of a toolbar button") << false;
    QTest::newRow("context menu") << true;
}

void TestCloseRequests::closesOnRequestSentToTooltipOrMenu()
{
    QFETCH(bool, contextMenu);

    DavServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.makeFile("tree/a.txt", "a\n"));
    TestHome home;
    QVERIFY(home.writeNetrc(server.url(), server.user(), server.password()));
    AccessibilityBus bus;
    QVERIFY2(bus.start(&error), qPrintable(error));
    QProcess program;
    QVERIFY(startProgram(program, bus, home.path()));
    const auto stopProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
    });
    const QList<AccessibleNode> nodes = waitForShareListed(bus);
    QVERIFY2(!nodes.isEmpty(), "the window did not list the share");

    Display *display = XOpenDisplay(m_display.name().toLatin1().constData());
    QVERIFY(display);
    const auto closeDisplay = qScopeGuard([display] { XCloseDisplay(display); });
    const Window main = waitForWindow(display, kMainTitle);
    QVERIFY2(main, "no main window");
    // Tooltips show only in the active window: a click on the selected entry makes it so.
    const QList<AccessibleNode> entry = matching(nodes, "tree item", "/tree");
    QCOMPARE(entry.size(), 1);
    click(display, bus.extents(entry.constFirst()).center());
    if (contextMenu) {
        rightClick(display, bus.extents(entry.constFirst()).center());
    } else {
        const QList<AccessibleNode> button = matching(nodes, "push button", "Copy to computer");
        QVERIFY2(button.size() == 1, qPrintable(describe(nodes)));
        hover(display, bus.extents(button.constFirst()).center());
    }
    Window transient = 0;
    QVERIFY2(
        QTest::qWaitFor(
            [&] { return (transient = findTransientWindow(display, program.processId(), main)); },
            15000),
        "no tooltip or menu showed");

    askToClose(display, transient);
    const bool ended = program.waitForFinished(15000);
    QVERIFY2(ended, "the close request was lost: the program still runs");
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestCloseRequests)
#include "tst_closerequests.moc"
