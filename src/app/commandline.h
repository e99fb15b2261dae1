#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// What the command line asks of the program.
enum class CommandLineRequest
{
    OpenWindow,
    ShowHelp,
    ShowVersion,
    Refuse, // an option the program does not know, or -l / --lang without its language
};

struct CommandLine
{
    CommandLineRequest request = CommandLineRequest::OpenWindow;
    QString refusedOption; // as given on the command line
    bool valueMissing = false;
};

// Reads the arguments; the first one, the program, is not looked at, and "--" ends the
// options. A request for help or the version wins over anything else on the line: it is
// answered before Qt has taken its own options out, while an option unknown here may still
// be one of Qt's. Of several refused options the first is named.
CommandLine readCommandLine(const QStringList &arguments);

// What a terminal shows for a request that ends the program, and the exit status.
struct CommandLineAnswer
{
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
};
// Nothing when the program goes on to open its window.
std::optional<CommandLineAnswer> answerCommandLine(const CommandLine &commandLine);

// Answers --help and --version without a window system, in the language the command line or
// the environment asks for. The exit status when it answered.
std::optional<int> answerInformationRequest(int &argc, char **argv);

// Once QApplication has taken its own options (-platform, -style, -display ...) out of
// `arguments`: reports what is left that the program does not know. The exit status then.
std::optional<int> refuseUnknownOptions(const QStringList &arguments);

} // namespace qf
