// The real program under Xvfb with the xcb platform: its window appears where the
// geometry file says and it closes cleanly when the window manager asks it to; started
// with --lang=de from the build tree, it speaks German, Qt's own buttons included.

#include "accessibilitybus.h"
#include "catalogue.h"
#include "davserver.h"
#include "smokesession.h"
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <tuple>

#include <X11/Xlib.h>

using namespace qf::test;

class TestSmoke : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowOpensWithStoredGeometryAndClosesCleanly();
    void germanFromTheBuildTree();

private:
    XvfbDisplay m_xvfb;
    QString m_display;
};

void TestSmoke::initTestCase()
{
    QString error;
    QVERIFY2(m_xvfb.start(&error), qPrintable(error));
    m_display = m_xvfb.name();
}

void TestSmoke::windowOpensWithStoredGeometryAndClosesCleanly()
{
    TestHome home;
    QVERIFY(QDir(home.path()).mkpath(".config"));
    QFile conf(home.path() + "/.config/quillfold.conf");
    QVERIFY(conf.open(QIODevice::WriteOnly));
    conf.write("[Other]\nkeep=1\n[TApplication.MainForm]\nGroupBox1_Width=300\n"
               "Panel1_Height=120\nMainForm_Left=100\nMainForm_Top=80\n"
               "MainForm_Width=900\nMainForm_Height=600\n");
    conf.close();

    QProcess program;
    program.setProcessEnvironment(programEnvironment(home.path(), m_display));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromUtf8(kProgram), {});
    QVERIFY(program.waitForStarted());

    Display *display = XOpenDisplay(m_display.toLatin1().constData());
    QVERIFY(display);
    const Window window = waitForWindow(display, kMainTitle);
    QVERIFY2(window, "the main window did not appear");

    XWindowAttributes attributes;
    QTRY_VERIFY_WITH_TIMEOUT(XGetWindowAttributes(display, window, &attributes) &&
                                 attributes.map_state == IsViewable,
                             10000);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    QCOMPARE(x, 100);
    QCOMPARE(y, 80);
    QCOMPARE(attributes.width, 900);
    // The stored height is the window's part between its menu bar and its status bar.
    QVERIFY2(attributes.height > 600 && attributes.height < 700,
             QByteArray::number(attributes.height).constData());

    askToClose(display, window);
    XCloseDisplay(display);

    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    QVERIFY(conf.open(QIODevice::ReadOnly));
    const QByteArray saved = conf.readAll();
    QVERIFY2(saved.startsWith("[Other]\nkeep=1\n[TApplication.MainForm]\nGroupBox1_Width=300\n"
                              "Panel1_Height=120\nMainForm_Left=100\nMainForm_Top=80\n"
                              "MainForm_Width=900\nMainForm_Height=600\n"),
             saved.constData());
}

// The catalogue lies beside the program only in the build tree, and nothing is installed
// here: a German window proves that the program found it there. The widgets are read as a
// screen reader reads them, through a private accessibility bus.
void TestSmoke::germanFromTheBuildTree()
{
    DavServer server;
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    QVERIFY(server.makeFile("a.txt", "kept\n"));
    TestHome home;
    QVERIFY(home.writeNetrc(server.url(), server.user(), server.password()));
    AccessibilityBus bus;
    QVERIFY2(bus.start(&error), qPrintable(error));

    QProcess program;
    QProcessEnvironment env = bus.programEnvironment(programEnvironment(home.path(), m_display));
    // The option alone picks the language, whatever the machine's locale says.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        env.remove(name);
    env.insert("LANG", "C.UTF-8");
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromUtf8(kProgram), {"--lang=de"});
    QVERIFY(program.waitForStarted());

    // The first listing has delivered the share's file, which is then the selected entry.
    QList<AccessibleNode> nodes = waitForTree(bus, [](const QList<AccessibleNode> &all) {
        return std::any_of(all.cbegin(), all.cend(),
                           [](const AccessibleNode &node) { return node.name == "a.txt"; });
    });
    const QString window = describe(nodes);
    const QHash<QString, QString> german = qf::loadCatalogueFile(
        QStringLiteral(QUILLFOLD_SOURCE_DIR "/resources/languages/quillfold.de.po"));
    // The local pane's caption, then button hints as name and tooltip (hint and key).
    const QList<std::tuple<QString, QString, QString, QString>> texts{
        {"tmainform.groupbox1.caption", "computer", "panel", ""},
        {"tmainform.copyfrompc.hint", "Copy to Cloud", "push button", " (F5)"},
        {"tmainform.delbtn.hint", "Delete Files/Folders", "push button", " (F8)"},
        {"tmainform.settingsbtn.hint", "Connection Settings", "push button", ""}};
    for (const auto &[id, english, role, key] : texts) {
        const QString translation = german.value(id);
        QVERIFY2(!translation.isEmpty() && translation != english, qPrintable(id));
        const QList<AccessibleNode> shown = matching(nodes, role, translation);
        QVERIFY2(shown.size() == 1, qPrintable(translation + '\n' + window));
        // A copy button's tooltip names where it copies to, between its hint and its key.
        if (role == "push button")
            QVERIFY2(shown.constFirst().description.startsWith(translation) &&
                         shown.constFirst().description.endsWith(key),
                     qPrintable(shown.constFirst().description));
        QVERIFY2(matching(nodes, role, english).isEmpty(), qPrintable(english + '\n' + window));
    }

    // The delete question: its own Delete button and Qt's own Cancel, both in German, and
    // its text starts with the question the program has always asked.
    const QString deleteHint = german.value("tmainform.delbtn.hint");
    const QString deleteButton = german.value("unit1.sqdeletebutton");
    QVERIFY(!deleteButton.isEmpty() && deleteButton != "Delete");
    QVERIFY(bus.press(matching(nodes, "push button", deleteHint).constFirst()));
    nodes = waitForTree(bus, [](const QList<AccessibleNode> &all) {
        return !matching(all, "push button", "Abbrechen").isEmpty();
    });
    const QString question = describe(nodes);
    const QString asked = german.value("unit1.sdelete");
    QVERIFY2(std::any_of(nodes.cbegin(), nodes.cend(),
                         [&](const AccessibleNode &node) {
                             return node.role == "label" && node.name.startsWith(asked + '\n');
                         }),
             qPrintable(question));
    QVERIFY2(matching(nodes, "push button", deleteButton).size() == 1, qPrintable(question));
    QVERIFY2(matching(nodes, "push button", "Abbrechen").size() == 1, qPrintable(question));
    QVERIFY2(matching(nodes, "push button", "Delete").isEmpty(), qPrintable(question));
    QVERIFY2(matching(nodes, "push button", "Cancel").isEmpty(), qPrintable(question));

    // Cancel: the question closes and no command run starts, so the window closes at once
    // when asked, without the question of a running client.
    QVERIFY(bus.press(matching(nodes, "push button", "Abbrechen").constFirst()));
    nodes = waitForTree(bus, [](const QList<AccessibleNode> &all) {
        return matching(all, "push button", "Abbrechen").isEmpty();
    });
    QVERIFY2(matching(nodes, "push button", "Abbrechen").isEmpty(), qPrintable(describe(nodes)));

    Display *display = XOpenDisplay(m_display.toLatin1().constData());
    QVERIFY(display);
    const Window main = waitForWindow(display, kMainTitle);
    QVERIFY2(main, "the main window is gone");
    askToClose(display, main);
    XCloseDisplay(display);
    QVERIFY(program.waitForFinished(15000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSmoke)
#include "tst_smoke.moc"
