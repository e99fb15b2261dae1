/*
 * Turns the program's arguments into a single request, the request into text and an exit status,
 * and prints these to the terminal. The arguments are read at two moments:
 * answerInformationRequest works on the raw argv and acts on help and version alone, while
 * refuseUnknownOptions works on the list Qt has already shortened and acts on refusals alone. Both
 * go through readCommandLine and answerCommandLine and return nothing when the caller should carry
 * on. No result is kept between the two readings.
 */
#include "commandline.h"

#include "appinfo.h"
#include "catalogue.h"
#include "translation.h"

#include <QCoreApplication>

#include <cstdio>
#include <utility>

namespace qf {

namespace {

const QString kProgramName = QStringLiteral("quillfold");

bool asksForHelp(const QString &argument)
{
    return argument == QLatin1String("--help") || argument == QLatin1String("-h");
}

// -V as the client itself spells it; -v because people try it first.
bool asksForVersion(const QString &argument)
{
    return argument == QLatin1String("--version") || argument == QLatin1String("-V") ||
           argument == QLatin1String("-v");
}

// The language options, read as languageFromArguments reads them.
bool takesNextArgument(const QString &argument)
{
    return argument == QLatin1String("-l") || argument == QLatin1String("--lang");
}

// Compares the prefix only, so the code after the equals sign is not checked here. The short form
// has no joined spelling: "-lde" matches neither this nor takesNextArgument and is refused.
bool carriesItsValue(const QString &argument)
{
    return argument.startsWith(QLatin1String("--lang="));
}

QString helpText()
{
    const std::pair<QString, QString> options[] = {
        {QStringLiteral("-l, --lang=CODE"),
         tr("unit1.shelplang", "show the window's texts in the language CODE, for example de")},
        {QStringLiteral("-h, --help"), tr("unit1.shelphelp", "show this help and exit")},
        {QStringLiteral("-V, -v, --version"),
         tr("unit1.shelpversion", "show the version and exit")},
    };
    QString text =
        tr("unit1.shelpusage", "Usage: %1 [OPTION]...").arg(kProgramName) + QLatin1Char('\n') +
        tr("unit1.shelpsummary", "A two-pane window in front of the cadaver WebDAV client.") +
        QLatin1String("\n\n");
    // Names are padded to 20 columns to align the meanings: "-V, -v, --version" has 17 characters
    // and gets three spaces. A name longer than 20 is not cut, but pushes its meaning to the
    // right.
    for (const auto &[names, meaning] : options)
        text += QLatin1String("  ") + names.leftJustified(20) + meaning + QLatin1Char('\n');
    return text + QLatin1Char('\n') +
           tr("unit1.shelpqt", "Qt's own options, such as -platform and -style, work as well.") +
           QLatin1Char('\n') +
           tr("unit1.shelpnetrc",
              "The server address, login and password are read from ~/.netrc.") +
           QLatin1Char('\n') +
           tr("unit1.shelpconfig",
              "The window's place and size are kept in ~/.config/quillfold.conf.") +
           QLatin1Char('\n');
}

QString refusalText(const CommandLine &commandLine)
{
    const QString problem =
        commandLine.valueMissing
            ? tr("unit1.soptionneedsvalue", "option '%1' needs a language code")
                  .arg(commandLine.refusedOption)
            : tr("unit1.sunknownoption", "unknown option '%1'").arg(commandLine.refusedOption);
    return kProgramName + QLatin1String(": ") + problem + QLatin1Char('\n') +
           tr("unit1.shelphint", "Try '%1 --help' for the options.").arg(kProgramName) +
           QLatin1Char('\n');
}

// Decodes argv by hand because QCoreApplication::arguments() needs an application object, and none
// exists yet at this point.
QStringList argumentsOf(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

int print(const CommandLineAnswer &answer)
{
    std::fputs(answer.standardOutput.toLocal8Bit().constData(), stdout);
    std::fputs(answer.standardError.toLocal8Bit().constData(), stderr);
    std::fflush(nullptr);
    return answer.exitCode;
}

} // namespace

CommandLine readCommandLine(const QStringList &arguments)
{
    // OpenWindow doubles as the mark for "nothing refused yet", which is how refuse keeps the
    // first refusal and ignores later ones.
    CommandLine firstRefusal;
    const auto refuse = [&firstRefusal](const QString &option, bool valueMissing) {
        if (firstRefusal.request == CommandLineRequest::OpenWindow)
            firstRefusal = {CommandLineRequest::Refuse, option, valueMissing};
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--"))
            break;
        // Returns at once, dropping any refusal noted so far: "-platform offscreen --help" first
        // notes -platform as refused, then still ends as ShowHelp.
        if (asksForHelp(argument))
            return {CommandLineRequest::ShowHelp, {}, false};
        if (asksForVersion(argument))
            return {CommandLineRequest::ShowVersion, {}, false};
        if (takesNextArgument(argument)) {
            // The next word is skipped whatever it looks like, so in "-l --help" the second word
            // counts as the language and no help is requested.
            if (i + 1 < arguments.size())
                ++i;
            else
                refuse(argument, true);
        } else if (argument.startsWith(QLatin1Char('-')) && !carriesItsValue(argument)) {
            refuse(argument, false);
        }
        // Words that are not options were always left alone: the program opens no files.
    }
    return firstRefusal;
}

std::optional<CommandLineAnswer> answerCommandLine(const CommandLine &commandLine)
{
    switch (commandLine.request) {
    case CommandLineRequest::OpenWindow:
        return std::nullopt;
    case CommandLineRequest::ShowHelp:
        return CommandLineAnswer{0, helpText(), {}};
    case CommandLineRequest::ShowVersion:
        return CommandLineAnswer{
            0, QStringLiteral("Quillfold ") + applicationVersion() + QLatin1Char('\n'), {}};
    case CommandLineRequest::Refuse:
        return CommandLineAnswer{2, {}, refusalText(commandLine)};
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return std::nullopt;
}

std::optional<int> answerInformationRequest(int &argc, char **argv)
{
    const QStringList arguments = argumentsOf(argc, argv);
    const CommandLine commandLine = readCommandLine(arguments);
    // Leaves before the application object below is made, so the caller can still create its own;
    // Qt allows only one at a time.
    if (commandLine.request != CommandLineRequest::ShowHelp &&
        commandLine.request != CommandLineRequest::ShowVersion)
        return std::nullopt;
    // A core application needs no display, and it tells the catalogue lookup where the
    // program lies, so the help speaks the language the window would.
    QCoreApplication app(argc, argv);
    // Must come before answerCommandLine, which composes the translated help text.
    installTranslations(app, arguments);
    return print(*answerCommandLine(commandLine));
}

std::optional<int> refuseUnknownOptions(const QStringList &arguments)
{
    const CommandLine commandLine = readCommandLine(arguments);
    if (commandLine.request != CommandLineRequest::Refuse)
        return std::nullopt;
    // The dereference relies on answerCommandLine always giving an answer for Refuse, the only
    // request that gets this far.
    return print(*answerCommandLine(commandLine));
}

} // namespace qf
