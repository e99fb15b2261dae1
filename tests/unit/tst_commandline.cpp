// The program's command line: what each set of arguments asks for and what the terminal
// shows for it.

#include "commandline.h"

#include <QRegularExpression>
#include <QTest>

using namespace qf;

namespace {

// These three texts are patterns, not plain strings, so brackets and full stops of the real output
// are escaped. The free parts use ".*", which may run across several lines because matchesWhole
// lets the dot match line feeds.
const QString kHelp = QStringLiteral("Usage: quillfold \\[OPTION\\]\\.\\.\\.\n.*"
                                     "\n  -l, --lang=CODE +show .*\n"
                                     "  -h, --help +show .*\n"
                                     "  -V, -v, --version +show .*\n"
                                     ".*~/\\.netrc.*~/\\.config/quillfold\\.conf\\.\n");
const QString kVersion = QStringLiteral("Quillfold 1\\.0\n");
const QString kTryHelp = QStringLiteral("Try 'quillfold --help' for the options\\.\n");

// The whole of `text` matches `pattern`, line feeds included.
bool matchesWhole(const QString &text, const QString &pattern)
{
    // Anchoring at both ends makes surplus output fail the test. An empty pattern therefore
    // matches nothing but empty text, which is how a row says that a stream stays silent.
    const QRegularExpression whole(QRegularExpression::anchoredPattern(pattern),
                                   QRegularExpression::DotMatchesEverythingOption);
    return whole.match(text).hasMatch();
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
};

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the program's name
    QTest::addColumn<int>("exitCode");          // -1: the program goes on to its window
    QTest::addColumn<QString>("output");        // a pattern for the whole standard output
    QTest::addColumn<QString>("errors");        // and for the whole standard error

    QTest::newRow("nothing") << QStringList{} << -1 << ""
                             << "";
    // The row shows that none of the three forms counts as unknown or as lacking its value. Which
    // of the languages is taken is not checked here.
    QTest::newRow("the language in all three forms")
        << QStringList{"-l", "de", "--lang", "fr", "--lang=it"} << -1 << ""
        << "";
    QTest::newRow("a word that is no option") << QStringList{"notes.txt"} << -1 << ""
                                              << "";
    // After "--" the words "--help" and "-x" are no longer options. Read as options they would
    // give exit code 0 or 2 instead of -1.
    QTest::newRow("options end at --") << QStringList{"--", "--help", "-x"} << -1 << ""
                                       << "";

    QTest::newRow("--help") << QStringList{"--help"} << 0 << kHelp << "";
    QTest::newRow("-h") << QStringList{"-h"} << 0 << kHelp << "";
    QTest::newRow("help after a language")
        << QStringList{"--lang", "de", "--help"} << 0 << kHelp << "";
    // Answered before Qt has taken out its own options, which may be among the unknown ones.
    QTest::newRow("help beside an unknown option")
        << QStringList{"-platform", "offscreen", "--help"} << 0 << kHelp << "";

    QTest::newRow("--version") << QStringList{"--version"} << 0 << kVersion << "";
    QTest::newRow("-V") << QStringList{"-V"} << 0 << kVersion << "";
    QTest::newRow("-v") << QStringList{"-v"} << 0 << kVersion << "";
    // With both asked for, the order of the arguments decides: "--version" stands first, so the
    // help text is not printed.
    QTest::newRow("the first of version and help")
        << QStringList{"--version", "--help"} << 0 << kVersion << "";

    QTest::newRow("unknown long option") << QStringList{"--verbose"} << 2 << ""
                                         << "quillfold: unknown option '--verbose'\n" + kTryHelp;
    QTest::newRow("unknown short option") << QStringList{"-x"} << 2 << ""
                                          << "quillfold: unknown option '-x'\n" + kTryHelp;
    QTest::newRow("a lone dash") << QStringList{"-"} << 2 << ""
                                 << "quillfold: unknown option '-'\n" + kTryHelp;
    // "--lang=de" is valid and is passed over; of the two unknown options, "-x" is named because
    // it stands before "--verbose".
    QTest::newRow("the first unknown option named")
        << QStringList{"--lang=de", "-x", "--verbose"} << 2 << ""
        << "quillfold: unknown option '-x'\n" + kTryHelp;
    // The option is the last argument, so there is no word after it to take as the language.
    QTest::newRow("--lang without its language")
        << QStringList{"--lang"} << 2 << ""
        << "quillfold: option '--lang' needs a language code\n" + kTryHelp;
    QTest::newRow("-l without its language")
        << QStringList{"-l"} << 2 << ""
        << "quillfold: option '-l' needs a language code\n" + kTryHelp;
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    // The program's name goes in front, as in a real argument list, so the row's own arguments
    // start at index 1.
    const std::optional<CommandLineAnswer> answer =
        answerCommandLine(readCommandLine(QStringList{QStringLiteral("quillfold")} + arguments));
    // No answer means the program goes on to its window. It is mapped to -1 so that both cases fit
    // the one column; for those rows the test ends below and the two patterns are not compared.
    QCOMPARE(answer ? answer->exitCode : -1, exitCode);
    if (!answer)
        return;
    QVERIFY2(matchesWhole(answer->standardOutput, output), qPrintable(answer->standardOutput));
    QVERIFY2(matchesWhole(answer->standardError, errors), qPrintable(answer->standardError));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
