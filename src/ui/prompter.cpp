#include "prompter.h"

#include "appinfo.h"
#include "error.h"
#include "translation.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include <array>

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

struct Action
{
    QString text;
    QMessageBox::ButtonRole role;
};

// A question whose buttons say what they do, with one more for the answer that changes
// nothing: `safeText`, or Qt's own Cancel (in the desktop's words) when that is empty.
// That answer is the default, so Enter presses it however the box was reached, and it
// is what Escape and closing the box mean. Returns the index of the action chosen, -1
// for the safe answer.
int chooseAction(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                 const QList<Action> &actions, const QString &safeText = {})
{
    QMessageBox box(icon, applicationTitle(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QList<QAbstractButton *> buttons;
    for (const Action &action : actions)
        buttons << box.addButton(action.text, action.role);
    QPushButton *safe = safeText.isEmpty() ? box.addButton(QMessageBox::Cancel)
                                           : box.addButton(safeText, QMessageBox::RejectRole);
    // Qt makes the button that takes the focus the default one: an arrow key pressed for
    // the window behind would hand Enter to Delete or Overwrite. Without that, Enter stays
    // with the safe answer wherever the focus is; a click or Space on a button presses it.
    for (QAbstractButton *button : box.buttons()) {
        if (auto *push = qobject_cast<QPushButton *>(button))
            push->setAutoDefault(false);
    }
    box.setDefaultButton(safe);
    box.setEscapeButton(safe);
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

} // namespace

Prompter::OverwriteAnswer Prompter::askOverwrite(QWidget *parent, const QString &text)
{
    const int chosen = chooseAction(
        parent, QMessageBox::Question, text,
        {{qf::tr("unit1.soverwritebutton", "Overwrite"), QMessageBox::AcceptRole},
         {qf::tr("unit1.soverwritenewer", "Overwrite if newer"), QMessageBox::AcceptRole},
         {qf::tr("unit1.sskipexisting", "Skip existing"), QMessageBox::AcceptRole}});
    constexpr std::array kAnswers{OverwriteAnswer::Overwrite, OverwriteAnswer::OverwriteIfNewer,
                                  OverwriteAnswer::SkipExisting};
    return chosen >= 0 && chosen < int(kAnswers.size()) ? kAnswers.at(chosen)
                                                        : OverwriteAnswer::Cancel;
}

bool Prompter::askDelete(QWidget *parent, const QString &text)
{
    return chooseAction(
               parent, QMessageBox::Warning, text,
               {{qf::tr("unit1.sqdeletebutton", "Delete"), QMessageBox::DestructiveRole}}) == 0;
}

bool Prompter::askStopRunning(QWidget *parent, const QString &text)
{
    return chooseAction(
               parent, QMessageBox::Warning, text,
               {{qf::tr("unit1.sqstopbutton", "Stop and quit"), QMessageBox::DestructiveRole}},
               qf::tr("unit1.sqkeeprunning", "Keep running")) == 0;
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

void runReportingErrors(QWidget *parent, Prompter &prompter, const std::function<void()> &steps)
{
    QString message;
    try {
        steps();
        return;
    } catch (const Error &error) {
        message = error.message();
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    }
    if (prompter.reportError(parent, message))
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace qf
