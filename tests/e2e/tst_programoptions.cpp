// The built program asked for its help and its version from a terminal without a display:
// it answers and ends instead of failing to open its window. An option it does not know
// is refused, Qt's own options before it are not.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(QUILLFOLD_BINARY_DIR "/src/app/quillfold");

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
};

// Neither a display nor a platform chosen for Qt; a home and a runtime folder of its own (Qt
// warns without the latter), and a locale that asks for no translation.
QProcessEnvironment terminalWithoutDisplay(const QString &home, const QString &runtime)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LANGUAGE",
                             "LC_MESSAGES", "XDG_CONFIG_HOME"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

ProgramRun runProgram(const QStringList &arguments, const QString &home, const QString &runtime)
{
    QProcess process;
    process.setProcessEnvironment(terminalWithoutDisplay(home, runtime));
    process.start(kProgram, arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

class TestProgramOptions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void answersFromATerminal_data();
    void answersFromATerminal();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_runtime; // private to its owner, as Qt demands of a runtime folder
};

void TestProgramOptions::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_runtime.isValid());
}

void TestProgramOptions::answersFromATerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output"); // a pattern for the whole standard output
    QTest::addColumn<QString>("errors"); // and for the whole standard error

    QTest::newRow("--version") << QStringList{"--version"} << 0
                               << QRegularExpression::escape("Quillfold " QUILLFOLD_VERSION "\n")
                               << "";
    QTest::newRow("--help") << QStringList{"--help"} << 0
                            << "Usage: quillfold .*--lang=CODE.*--help.*--version.*~/\\.netrc.*\n"
                            << "";
    // The catalogue beside the program is found without the application a window needs.
    QTest::newRow("help in German") << QStringList{"--lang=de", "--help"} << 0
                                    << "Aufruf: quillfold .*diese Hilfe zeigen und beenden.*\n"
                                    << "";
    // Were -platform or -style refused, the message would name them instead.
    QTest::newRow("Qt's options taken, an unknown one refused")
        << QStringList{"-platform", "offscreen", "-style", "fusion", "--verbose"} << 2 << ""
        << "quillfold: unknown option '--verbose'\nTry 'quillfold --help' for the options\\.\n";
}

void TestProgramOptions::answersFromATerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    const ProgramRun run = runProgram(arguments, m_home.path(), m_runtime.path());
    QVERIFY2(run.finished, qPrintable(run.errors));
    QCOMPARE(run.exitCode, exitCode);
    const auto whole = [](const QString &pattern) {
        return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                  QRegularExpression::DotMatchesEverythingOption);
    };
    QVERIFY2(whole(output).match(run.output).hasMatch(), qPrintable(run.output));
    QVERIFY2(whole(errors).match(run.errors).hasMatch(), qPrintable(run.errors));
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_programoptions.moc"
