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
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillfold.svg")));

    qf::TMainForm form;
    form.show();
    return QApplication::exec();
}
