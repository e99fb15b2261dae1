// Start-up with odd home folders and geometry files. The home folder is worked out once
// per process, so each case runs in a child process of this test with its own
// environment and reports what it saw on its standard output.

#include "clientenvironment.h"
#include "mainform.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qf;
using namespace qf::test;

namespace {

const char *kCaseVariable = "QUILLFOLD_STARTUP_CASE";

// In the child: builds and shows the window, then prints what the parent checks.
int reportStartup(int argc, char **argv)
{
    QApplication app(argc, argv);
    setClientProgram(QStringLiteral("/nonexistent/cadaver")); // no listing leaves the process
    ScriptedPrompter prompter;
    TMainForm form(nullptr, &prompter);
    form.show();
    const QModelIndex root = form.CompDir->rootNode();
    std::printf("errors=%d\n", prompter.errorCount);
    std::printf("error=%s\n", qPrintable(prompter.shown.join(" / ")));
    std::printf("root=%s\n", qPrintable(root.isValid() ? form.CompDir->nodeText(root) : "-"));
    std::printf("geometryfile=%s\n", qPrintable(form.geometryFile()));
    std::printf("server=%s\n", qPrintable(form.ServerAddress));
    // h as the geometry file means it: the height below the menu bar, above the status bar.
    std::printf("pane=%d log=%d x=%d y=%d w=%d h=%d\n", form.GroupBox1->width(),
                form.Panel1->height(), form.x(), form.y(), form.width(),
                form.centralWidget()->height());
    std::fflush(stdout);
    return 0;
}

QMap<QString, QString> runCase(const QMap<QString, QString> &env)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"HOME", "TEMP", "TMP", "TMPDIR"})
        environment.remove(QString::fromLatin1(name));
    for (auto it = env.begin(); it != env.end(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QString::fromLatin1(kCaseVariable), "1");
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
    void homeFolderCases();
    void geometryFileCases_data();
    void geometryFileCases();
};

void TestStartup::homeFolderCases()
{
    QTemporaryDir dir;
    const QString base = dir.path();

    // HOME with a trailing "/": the root has none, the geometry file lies below it.
    QVERIFY(QDir().mkpath(base + "/user"));
    auto seen = runCase({{"HOME", base + "/user/"}});
    QCOMPARE(seen.value("exit"), "0");
    QCOMPARE(seen.value("errors"), "0");
    QCOMPARE(seen.value("root"), base + "/user");
    QCOMPARE(seen.value("geometryfile"), base + "/user/.config/quillfold.conf");
    QVERIFY(QFileInfo(base + "/user/.config").isDir());

    // No HOME, TEMP or TMP: TMPDIR takes its place.
    QVERIFY(QDir().mkpath(base + "/tmpdir"));
    seen = runCase({{"TMPDIR", base + "/tmpdir"}});
    QCOMPARE(seen.value("root"), base + "/tmpdir");
    QCOMPARE(seen.value("geometryfile"), base + "/tmpdir/.config/quillfold.conf");

    // ~/.config a link to a folder: nothing is created, the file lies in the linked folder.
    QVERIFY(QDir().mkpath(base + "/linked/elsewhere"));
    QVERIFY(QFile::link(base + "/linked/elsewhere", base + "/linked/.config"));
    seen = runCase({{"HOME", base + "/linked"}});
    QCOMPARE(seen.value("errors"), "0");
    QVERIFY(QFileInfo(base + "/linked/.config").isSymLink());

    // ~/.config a file: the error is reported, no geometry file, no server address.
    QVERIFY(QDir().mkpath(base + "/configfile"));
    writeFile(base + "/configfile/.config", "not a folder");
    writeFile(base + "/configfile/.netrc", "#server http://127.0.0.1:1/dav/\n");
    seen = runCase({{"HOME", base + "/configfile"}});
    QCOMPARE(seen.value("exit"), "0");
    QCOMPARE(seen.value("errors"), "1");
    QVERIFY2(seen.value("error").contains(".config") && seen.value("error").contains("exists"),
             qPrintable(seen.value("error")));
    QCOMPARE(seen.value("geometryfile"), "");
    QCOMPARE(seen.value("server"), "");

    // A home folder that does not exist: reported, and the window still comes up.
    seen = runCase({{"HOME", base + "/missing"}});
    QCOMPARE(seen.value("exit"), "0");
    QCOMPARE(seen.value("errors"), "1");
    QCOMPARE(seen.value("root"), "-");
    QCOMPARE(seen.value("geometryfile"), "");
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
    QTest::newRow("empty width is 0") << QByteArray("[TApplication.MainForm]\nGroupBox1_Width=\n")
                                      << "0 76 285 123 1005 694";
    QTest::newRow("blanks around a value") << QByteArray("[TApplication.MainForm]\n"
                                                         "MainForm_Top= 40 \n")
                                           << "500 76 285 40 1005 694";
    QTest::newRow("binary garbage") << QByteArray("\x01\xff[[[=\n\x00\x00=7\n", 12)
                                    << "500 76 285 123 1005 694";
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
