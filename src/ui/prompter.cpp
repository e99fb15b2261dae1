#include "prompter.h"

#include "appinfo.h"
#include "translation.h"

#include <QApplication>
#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qf {

namespace {

// Every box's text may hold a remote name or what the client or server said; Qt would
// guess markup in "<b>x</b>" and draw it bold, so the text is always taken as written.
int showBox(QWidget *parent, QMessageBox::Icon icon, const QString &text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, applicationTitle(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

} // namespace

bool Prompter::confirm(QWidget *parent, const QString &text)
{
    return showBox(parent, QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

bool Prompter::confirmWarning(QWidget *parent, const QString &text)
{
    return showBox(parent, QMessageBox::Warning, text, QMessageBox::Yes | QMessageBox::Cancel,
                   QMessageBox::Yes) == QMessageBox::Yes;
}

Prompter::OverwriteAnswer Prompter::askOverwrite(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, applicationTitle(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton *overwrite =
        box.addButton(qf::tr("unit1.soverwritebutton", "Overwrite"), QMessageBox::AcceptRole);
    QPushButton *skip =
        box.addButton(qf::tr("unit1.sskipexisting", "Skip existing"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == overwrite)
        return OverwriteAnswer::Overwrite;
    if (box.clickedButton() == skip)
        return OverwriteAnswer::SkipExisting;
    return OverwriteAnswer::Cancel;
}

void Prompter::warn(QWidget *parent, const QString &text)
{
    showBox(parent, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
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
    return showBox(parent, QMessageBox::Critical, text, QMessageBox::Ok | QMessageBox::Abort,
                   QMessageBox::Ok) == QMessageBox::Abort;
}

void Prompter::warnWithCommands(QWidget *parent, const QString &text, const QString &commands)
{
    QMessageBox box(QMessageBox::Warning, applicationTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setDetailedText(commands);
    QPushButton *copy =
        box.addButton(qf::tr("unit1.scopycommands", "Copy commands"), QMessageBox::ActionRole);
    // The box would close on any of its buttons; this one only copies, so that the person
    // can still read the text while pasting the commands elsewhere.
    QObject::disconnect(copy, &QAbstractButton::clicked, nullptr, nullptr);
    QObject::connect(copy, &QAbstractButton::clicked, &box,
                     [commands] { QGuiApplication::clipboard()->setText(commands); });
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

} // namespace qf
