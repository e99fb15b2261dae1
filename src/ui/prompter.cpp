#include "prompter.h"

#include "appinfo.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

namespace qf {

bool Prompter::confirm(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, applicationTitle(), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::Yes) == QMessageBox::Yes;
}

bool Prompter::confirmWarning(QWidget *parent, const QString &text)
{
    return QMessageBox::warning(parent, applicationTitle(), text,
                                QMessageBox::Yes | QMessageBox::Cancel,
                                QMessageBox::Yes) == QMessageBox::Yes;
}

void Prompter::warn(QWidget *parent, const QString &text)
{
    QMessageBox::warning(parent, applicationTitle(), text, QMessageBox::Ok);
}

std::optional<QString> Prompter::askText(QWidget *parent, const QString &title,
                                         const QString &prompt, const QString &text)
{
    bool ok = false;
    const QString value =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool Prompter::reportError(QWidget *parent, const QString &text)
{
    return QMessageBox::critical(parent, applicationTitle(), text,
                                 QMessageBox::Ok | QMessageBox::Abort,
                                 QMessageBox::Ok) == QMessageBox::Abort;
}

} // namespace qf
