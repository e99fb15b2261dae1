#include "catalogue.h"
#include "mainform.h"

#include <QApplication>
#include <QIcon>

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

    qf::TMainForm form;
    form.show();
    return QApplication::exec();
}
