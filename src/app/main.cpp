#include "catalogue.h"
#include "mainwindow.h"
#include "runhub.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quillfold"));
    // Texts are translated before the first window exists.
    qf::installTranslations(app, QApplication::arguments());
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
