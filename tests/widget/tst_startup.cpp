// Start-up with odd home folders and geometry files. The home folder is worked out once
// per process, so each case runs in a child process of this test with its own
// environment and reports what it saw on its standard output. The child leaves the
// privilege to pass over permission bits behind, so a folder without permissions is one
// for root too.

#include "clientenvironment.h"
#include "localpane.h"
#include "mainwindow.h"
#include "runpanel.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace qf;
using namespace qf::test;

namespace {

const char *kCaseVariable = "QUILLFOLD_STARTUP_CASE";
const QString kServer = QStringLiteral("http://127.0.0.1:1/dav/");

// Drops the capabilities that let root read, search and write whatever the permission
// bits say: CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH. A process without them has nothing
// to drop.
bool obeyPermissionBits()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        const __u32 bit = 1u << (capability % 32);
        data[capability / 32].effective &= ~bit;
        data[capability / 32].permitted &= ~bit;
        data[capability / 32].inheritable &= ~bit;
    }
    return ::syscall(SYS_capset, &header, data) == 0;
}

// In the child: builds and shows the window, then prints what the parent checks.
int reportStartup(int argc, char **argv)
{
    if (!obeyPermissionBits()) {
        std::printf("capabilities=%s\n", std::strerror(errno));
        return 2;
    }
    QApplication app(argc, argv);
    setClientProgram(QStringLiteral("/nonexistent/cadaver")); // no listing leaves the process
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    const QModelIndex root = form.localPane()->rootNode();
    std::printf("errors=%d\n", prompter.errorCount);
    std::printf("error=%s\n", qPrintable(prompter.shown.join(" / ")));
    std::printf("root=%s\n", qPrintable(root.isValid() ? form.localPane()->nodeText(root) : "-"));
    QStringList tree; // what the tree shows below its root
    for (const QModelIndex &node : form.localPane()->nodes()) {
        if (root.isValid() && node.parent() == root)
            tree << form.localPane()->nodeText(node);
    }
    std::printf("tree=%s\n", qPrintable(tree.join('|')));
    std::printf("geometryfile=%s\n", qPrintable(form.geometryFile()));
    std::printf("server=%s\n", qPrintable(form.serverAddress));
    // h as the geometry file means it: the height below the menu bar, above the status bar.
    std::printf("pane=%d log=%d x=%d y=%d w=%d h=%d\n", form.localPane()->width(),
                form.runPanel()->height(), form.x(), form.y(), form.width(),
                form.centralWidget()->height());
    std::fflush(stdout);
    return 0;
}

QMap<QString, QString> runCase(const QMap<QString, QString> &env,
                               const QString &workingDirectory = QString())
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "TEMP", "TMP", "TMPDIR"})
        environment.remove(QString::fromLatin1(name));
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QString::fromLatin1(kCaseVariable), "1");
    environment.insert("LC_ALL", "C"); // the system's error texts in English
    if (!workingDirectory.isEmpty())
        child.setWorkingDirectory(workingDirectory);
    // A desktop's screen, which the layout's place fits.
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" QUILLFOLD_SOURCE_DIR
                                          "/tests/data/offscreen-desktop.json");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(30000);
    QMap<QString, QString> seen;
    for (const QString &line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
        if (line.startsWith("pane=")) {
            for (const QString &pair : line.split(' '))
                seen.insert(pair.section('=', 0, 0), pair.section('=', 1));
        } else if (line.contains('=')) {
            seen.insert(line.section('=', 0, 0), line.section('=', 1));
        }
    }
    seen.insert("exit", QString::number(child.exitCode()));
    return seen;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void homeFolderCases_data();
    void homeFolderCases();
    void geometryFileCases_data();
    void geometryFileCases();
};

// Each row: the environment, what the folder @BASE@ holds, and what the window shows at
// startup: the tree's root and what it shows below it ("*": whatever the folder holds),
// the error reported (at most one), the geometry file and the server address read from the
// home folder's .netrc. The netrc of every home here names kServer.
void TestStartup::homeFolderCases_data()
{
    QTest::addColumn<QStringList>("env");    // NAME=value
    QTest::addColumn<QStringList>("layout"); // folder/, file, link->target, folder/ mode
    QTest::addColumn<QString>("root");       // "-": none
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("geometry");
    QTest::addColumn<QString>("server");

    const QStringList home{"home/", "home/hello.txt", "home/.netrc"};
    const QString homeGeometry = "@BASE@/home/.config/quillfold.conf";
    QTest::newRow("a normal one") << QStringList{"HOME=@BASE@/home"} << home << "@BASE@/home"
                                  << "hello.txt"
                                  << "" << homeGeometry << kServer;
    QTest::newRow("with a trailing slash")
        << QStringList{"HOME=@BASE@/home/"} << home << "@BASE@/home"
        << "hello.txt"
        << "" << homeGeometry << kServer;
    QTest::newRow("a link to a folder")
        << QStringList{"HOME=@BASE@/link"} << home + QStringList{"link->home"} << "@BASE@/link"
        << "hello.txt"
        << ""
        << "@BASE@/link/.config/quillfold.conf" << kServer;
    // The path as given, taken from the working directory, as the client takes it too.
    QTest::newRow("relative") << QStringList{"HOME=home"} << home << "home"
                              << "hello.txt"
                              << ""
                              << "home/.config/quillfold.conf" << kServer;
    // Without HOME: the first of TEMP, TMP and TMPDIR that is not empty, else /tmp.
    const QStringList temps{"temp/", "temp/t.txt", "tmp/", "tmp/u.txt", "tmpdir/", "tmpdir/v.txt"};
    QTest::newRow("HOME unset: TEMP before TMP and TMPDIR")
        << QStringList{"TEMP=@BASE@/temp", "TMP=@BASE@/tmp", "TMPDIR=@BASE@/tmpdir"} << temps
        << "@BASE@/temp"
        << "t.txt"
        << ""
        << "@BASE@/temp/.config/quillfold.conf"
        << "";
    QTest::newRow("HOME empty counts as unset")
        << QStringList{"HOME=", "TEMP=@BASE@/temp"} << temps << "@BASE@/temp"
        << "t.txt"
        << ""
        << "@BASE@/temp/.config/quillfold.conf"
        << "";
    QTest::newRow("TEMP empty: TMP")
        << QStringList{"TEMP=", "TMP=@BASE@/tmp", "TMPDIR=@BASE@/tmpdir"} << temps << "@BASE@/tmp"
        << "u.txt"
        << ""
        << "@BASE@/tmp/.config/quillfold.conf"
        << "";
    QTest::newRow("only TMPDIR") << QStringList{"TMPDIR=@BASE@/tmpdir"} << temps << "@BASE@/tmpdir"
                                 << "v.txt"
                                 << ""
                                 << "@BASE@/tmpdir/.config/quillfold.conf"
                                 << "";
    QTest::newRow("none of them: /tmp") << QStringList{} << QStringList{} << "/tmp"
                                        << "*"
                                        << ""
                                        << "/tmp/.config/quillfold.conf"
                                        << "";
    // A home that is no folder: reported; the window comes up with an empty tree, and
    // nothing below that home is read or made.
    QTest::newRow("missing") << QStringList{"HOME=@BASE@/missing"} << QStringList{} << "-"
                             << ""
                             << "The folder \"@BASE@/missing\" does not exist."
                             << ""
                             << "";
    QTest::newRow("a link to nothing")
        << QStringList{"HOME=@BASE@/dangling"} << QStringList{"dangling->missing"} << "-"
        << ""
        << "The folder \"@BASE@/dangling\" does not exist."
        << ""
        << "";
    QTest::newRow("a file") << QStringList{"HOME=@BASE@/file"} << QStringList{"file"} << "-"
                            << ""
                            << "The folder \"@BASE@/file\" does not exist."
                            << ""
                            << "";
    // A folder that cannot be read: it shows nothing, and ~/.config cannot be made there.
    QTest::newRow("unreadable")
        << QStringList{"HOME=@BASE@/home"} << home + QStringList{"home/ 000"} << "@BASE@/home"
        << ""
        << "Unable to create directory \"@BASE@/home/.config\": Permission denied"
        << ""
        << "";
    QTest::newRow("read-only, without ~/.config")
        << QStringList{"HOME=@BASE@/home"} << home + QStringList{"home/ 555"} << "@BASE@/home"
        << "hello.txt"
        << "Unable to create directory \"@BASE@/home/.config\": Permission denied"
        << ""
        << "";
    QTest::newRow("read-only, with ~/.config")
        << QStringList{"HOME=@BASE@/home"} << home + QStringList{"home/.config/", "home/ 555"}
        << "@BASE@/home"
        << "hello.txt"
        << "" << homeGeometry << kServer;
    // ~/.config a link to a folder: used as it is, the file lies in the linked folder.
    QTest::newRow("~/.config a link to a folder")
        << QStringList{"HOME=@BASE@/home"}
        << home + QStringList{"elsewhere/", "home/.config->elsewhere"} << "@BASE@/home"
        << "hello.txt"
        << "" << homeGeometry << kServer;
    // ~/.config a file: reported; no geometry file, and the netrc is not read.
    QTest::newRow("~/.config a file")
        << QStringList{"HOME=@BASE@/home"} << home + QStringList{"home/.config"} << "@BASE@/home"
        << "hello.txt"
        << "Unable to create directory \"@BASE@/home/.config\": File exists"
        << ""
        << "";
}

void TestStartup::homeFolderCases()
{
    QFETCH(QStringList, env);
    QFETCH(QStringList, layout);
    QFETCH(QString, root);
    QFETCH(QString, tree);
    QFETCH(QString, error);
    QFETCH(QString, geometry);
    QFETCH(QString, server);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = dir.path();
    const auto atBase = [&base](QString text) { return text.replace("@BASE@", base); };
    QList<std::pair<QString, mode_t>> modes; // set last, undone before the folder goes
    for (const QString &item : layout) {
        const QString path = base + '/' + item.section(' ', 0, 0).section("->", 0, 0);
        if (item.contains(' '))
            modes.append({path, mode_t(item.section(' ', 1).toUInt(nullptr, 8))});
        else if (item.contains("->"))
            QVERIFY(QFile::link(base + '/' + item.section("->", 1), path));
        else if (item.endsWith('/'))
            QVERIFY(QDir().mkpath(path));
        else
            writeFile(path, item.endsWith(".netrc") ? "#server " + kServer.toUtf8() + "\n" : "x");
    }
    for (const auto &[path, mode] : modes)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
    const auto undoModes = qScopeGuard([&modes] {
        for (const auto &[path, mode] : modes)
            ::chmod(QFile::encodeName(path).constData(), 0700);
    });
    // Only the row without any home folder works in /tmp: the folder it makes there goes
    // again, with the geometry file the window writes when it closes.
    const bool tmpConfigBefore = QFileInfo::exists("/tmp/.config");
    const auto undoTmp = qScopeGuard([tmpConfigBefore] {
        if (tmpConfigBefore)
            return;
        QFile::remove("/tmp/.config/quillfold.conf");
        QDir().rmdir("/tmp/.config");
    });

    // Qt makes a runtime folder below the temporary folder when no other is named.
    const QString runtime = base + "/runtime";
    QVERIFY(QDir().mkdir(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QMap<QString, QString> environment{{"XDG_RUNTIME_DIR", runtime}};
    for (const QString &pair : env)
        environment.insert(pair.section('=', 0, 0), atBase(pair.section('=', 1)));
    const auto seen = runCase(environment, base);
    QCOMPARE(seen.value("exit"), "0");
    QCOMPARE(seen.value("root"), atBase(root));
    if (tree != "*")
        QCOMPARE(seen.value("tree"), tree);
    QCOMPARE(seen.value("error"), atBase(error));
    QCOMPARE(seen.value("errors"), error.isEmpty() ? "0" : "1");
    QCOMPARE(seen.value("geometryfile"), atBase(geometry));
    QCOMPARE(seen.value("server"), server);
    // Without an error the folder of the geometry file is there afterwards.
    if (error.isEmpty())
        QVERIFY(QFileInfo(QDir(base).filePath(atBase(geometry))).dir().exists());
}

void TestStartup::geometryFileCases_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected"); // pane log x y w h
    QTest::newRow("no file") << QByteArray() << "500 76 285 123 1005 694";
    QTest::newRow("all keys") << QByteArray("[TApplication.MainForm]\nGroupBox1_Width=300\n"
                                            "Panel1_Height=100\nMainForm_Left=10\n"
                                            "MainForm_Top=20\nMainForm_Width=800\n"
                                            "MainForm_Height=600\n")
                              << "300 100 10 20 800 600";
    QTest::newRow("width missing keeps its value")
        << QByteArray("[TApplication.MainForm]\nGroupBox1_Width=300\nPanel1_Height=100\n"
                      "MainForm_Left=10\nMainForm_Top=20\nMainForm_Height=600\n")
        << "300 100 10 20 1005 600";
    QTest::newRow("garbage width is 0") << QByteArray("[TApplication.MainForm]\n"
                                                      "GroupBox1_Width=abc\n")
                                        << "0 76 285 123 1005 694";
    QTest::newRow("empty width is 0")
        << QByteArray("[TApplication.MainForm]\nGroupBox1_Width=\n") << "0 76 285 123 1005 694";
    QTest::newRow("blanks around a value") << QByteArray("[TApplication.MainForm]\n"
                                                         "MainForm_Top= 40 \n")
                                           << "500 76 285 40 1005 694";
    QTest::newRow("binary garbage")
        << QByteArray("\x01\xff[[[=\n\x00\x00=7\n", 12) << "500 76 285 123 1005 694";
}

void TestStartup::geometryFileCases()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkpath(".config"));
    if (!file.isEmpty())
        writeFile(home.path() + "/.config/quillfold.conf", file);
    const auto seen = runCase({{"HOME", home.path()}});
    QCOMPARE(seen.value("exit"), "0");
    const QString got = QStringList{seen.value("pane"), seen.value("log"), seen.value("x"),
                                    seen.value("y"),    seen.value("w"),   seen.value("h")}
                            .join(' ');
    QCOMPARE(got, expected);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kCaseVariable))
        return reportStartup(argc, argv);
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
