#include "catalogue.h"
#include "commandline.h"
#include "mainwindow.h"
#include "runhub.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <optional>

int main(int argc, char **argv)
{
    // Help and the version are answered before QApplication, which cannot start without a
    // display. Options the program does not know are refused only after it: QApplication
    // takes out its own (-platform, -style, and the display's, which depend on the platform
    // plugin), and only it knows them.
    if (const std::optional<int> status = qf::answerInformationRequest(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillfold"));
    // Texts are translated before the first window exists.
    qf::installTranslations(app, QApplication::arguments());
    if (const std::optional<int> status = qf::refuseUnknownOptions(QApplication::arguments()))
        return *status;
    // The installed launcher and icon carry this id, so desktops match the window to them.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quillfold.Quillfold"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.quillfold.Quillfold"),
                                                 QIcon(QStringLiteral(":/icons/quillfold.svg"))));

    qf::MainWindow window;
    window.show();
    const int code = QApplication::exec();
    // A run stuck in the file system (a mount that does not answer) outlived the grace
    // closing gives it: the window has saved what it keeps, and waiting for the run, or
    // tearing down what it still uses, would hold or crash the end of the program.
    if (qf::RunHub::abandonedRuns() > 0) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
