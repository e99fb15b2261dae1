/*
 * Lets the person enter a server, a login and a password and keeps them in the .netrc file of the
 * home folder. Showing the dialog fills the fields from that file; OK writes them back, with the
 * caller's optional steps before and after. What the writing throws goes to the caller's run
 * handler, or to a default one that reports it, and then the dialog closes. Controls are placed by
 * hand at each resize, and Escape is taken from all of them by one event filter that acts when the
 * key is released.
 */
#include "configform.h"

#include "error.h"
#include "homefolder.h"
#include "netrcfile.h"
#include "prompter.h"
#include "shellcommand.h"
#include "textutil.h"
#include "translation.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace qf {

// A QPointer turns null when the dialog is destroyed, so it has to be tested before each use.
QPointer<TConfigForm> ConfigForm;

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 35;

// Runs the steps and reports an Error or a std::exception they throw; an exception of another type
// passes through to the caller. Error carries its text as a QString, while what() gives bytes in
// the local encoding and needs converting.
void defaultRunHandler(QWidget *parent, const std::function<void()> &steps)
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
    // The exit is queued, so the click handler that called this still gets to its accept() before
    // the event loop ends.
    if (Prompter().reportError(parent, message))
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

} // namespace

QPushButton *makeStandardButton(QDialogButtonBox::StandardButton which, QWidget *parent)
{
    // The caption comes from the platform theme through a button box, which is where Qt
    // keeps the standard texts and their translations.
    QDialogButtonBox box(which);
    // The model button belongs to the local box and dies with it, so only its text and icon are
    // carried over to a button of the caller's parent.
    const QPushButton *model = box.button(which);
    auto *button = new QPushButton(model->text(), parent);
    QIcon icon = model->icon();
    // A theme may give dialog buttons no icon, and then the style's pixmap stands in. Whatever is
    // not Ok gets the close one.
    if (icon.isNull()) {
        const QStyle::StandardPixmap pixmap = which == QDialogButtonBox::Ok
                                                  ? QStyle::SP_DialogOkButton
                                                  : QStyle::SP_DialogCloseButton;
        icon = button->style()->standardIcon(pixmap, nullptr, button);
    }
    button->setIcon(icon);
    return button;
}

// findChildren goes down through all levels, so the line edit inside an editable combo box is
// covered as well. Children created after this are not filtered.
EscapeOnRelease::EscapeOnRelease(QDialog *dialog, std::function<void(int key)> keyUp)
    : QObject(dialog), m_keyUp(std::move(keyUp))
{
    dialog->installEventFilter(this);
    for (QWidget *child : dialog->findChildren<QWidget *>())
        child->installEventFilter(this);
}

// Swallowing the press keeps QDialog from rejecting on it, and m_keyUp runs at the release
// instead. A release counts only when its press was seen here: one left over from another window,
// such as a message box closed with Escape, does nothing.
bool EscapeOnRelease::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape)
        return QObject::eventFilter(watched, event);

    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting it keeps Escape a key event instead of a shortcut of some control.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        m_escapeDown = true;
        return true;
    }
    // A key held down sends releases marked as auto-repeat; only the real one at the end counts,
    // so m_keyUp runs once per press.
    if (!key->isAutoRepeat() && m_escapeDown) {
        m_escapeDown = false;
        m_keyUp(Qt::Key_Escape);
    }
    return true;
}

TConfigForm::TConfigForm(QWidget *parent, Actions actions)
    : QDialog(parent), netrcPath(homeFolder() + QStringLiteral(".netrc")),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ConfigForm"));
    // Closing deletes the dialog, so it must be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qf::tr("tconfigform.caption", "Configuration"));

    Label3 = new QLabel(qf::tr("tconfigform.label3.caption", "Server:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    ServerBox = new QComboBox(this);
    ServerBox->setObjectName(QStringLiteral("ServerBox"));
    ServerBox->setEditable(true);
    ServerBox->setInsertPolicy(QComboBox::NoInsert);
    ServerBox->addItems(presetServers());
    // Filling an empty combo box makes its first entry current. Undoing that leaves the field
    // blank unless FormShow finds a server.
    ServerBox->setCurrentIndex(-1);
    ServerBox->setEditText(QString());

    Label1 = new QLabel(qf::tr("tconfigform.label1.caption", "Login:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    LoginEdit = new QLineEdit(this);
    LoginEdit->setObjectName(QStringLiteral("LoginEdit"));

    Label2 = new QLabel(qf::tr("tconfigform.label2.caption", "Password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever the style would draw.
    PasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));

    CloseBtn = makeStandardButton(QDialogButtonBox::Close, this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    OkBtn = makeStandardButton(QDialogButtonBox::Ok, this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);

    Label3->setBuddy(ServerBox);
    Label1->setBuddy(LoginEdit);
    Label2->setBuddy(PasswordEdit);
    setTabOrder(ServerBox, LoginEdit);
    setTabOrder(LoginEdit, PasswordEdit);
    setTabOrder(PasswordEdit, CloseBtn);
    setTabOrder(CloseBtn, OkBtn);

    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        const auto steps = [this] { OkBtnClick(); };
        // A given handler has to catch what the steps throw: an exception leaving this slot would
        // skip accept() and run into Qt's signal delivery.
        if (m_actions.runHandler)
            m_actions.runHandler(steps);
        else
            defaultRunHandler(this, steps);
        // The dialog closes whatever happened in the handler, as OK's result is set first.
        accept();
    });

    // Comes after the controls, since the filter reaches only widgets that exist by now. The
    // dialog is its parent and deletes it.
    new EscapeOnRelease(this, [this](int key) { FormKeyUp(key); });
    resize(471, 174);
    ServerBox->setFocus();
}

QStringList TConfigForm::presetServers()
{
    return {QStringLiteral("https://webdav.yandex.ru"),
            QStringLiteral("https://webdav.pcloud.com")};
}

void TConfigForm::placeControls()
{
    // The fields start right of the widest label, so that a longer translation still fits.
    const int labelWidth = std::max(
        {Label3->sizeHint().width(), Label1->sizeHint().width(), Label2->sizeHint().width()});
    // With a widest label of 100 pixels the fields start at 8 + 100 + 5 = 113; short labels keep
    // them at 74.
    const int left = std::max(74, kMargin + labelWidth + 5);
    const int fieldWidth = std::max(40, width() - kMargin - left);

    auto placeRow = [&](QLabel *label, QWidget *field, int top) {
        const int fieldHeight = field->sizeHint().height();
        field->setGeometry(left, top, fieldWidth, fieldHeight);
        const QSize labelSize = label->sizeHint();
        label->setGeometry(kMargin, top + (fieldHeight - labelSize.height()) / 2, labelSize.width(),
                           labelSize.height());
    };
    placeRow(Label3, ServerBox, 9);
    placeRow(Label1, LoginEdit, 48);
    placeRow(Label2, PasswordEdit, 88);

    // The initial height gives 174 - 41 = 133. A lower window keeps the buttons there, so they are
    // cut off instead of sliding over the password row.
    const int buttonTop = std::max(133, height() - 41);
    OkBtn->setGeometry(width() - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    CloseBtn->setGeometry(OkBtn->x() - 2 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
}

void TConfigForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void TConfigForm::showEvent(QShowEvent *event)
{
    // A spontaneous show event comes from the window system, as when a minimised window is
    // restored. Loading again then would overwrite what has been typed.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TConfigForm::FormShow()
{
    // A folder of that name is no credentials file; a link to a file is.
    if (!QFileInfo(netrcPath).isFile())
        return;
    const NetrcCredentials credentials = readNetrcCredentials(netrcPath);
    LoginEdit->setText(credentials.login);
    PasswordEdit->setText(credentials.password);
    // The server is not among the credentials read above; a shell pipeline fetches it, and when
    // that fails the field stays as it was.
    const CommandResult server =
        runAndCollect(QStringLiteral("/bin/bash"),
                      {QStringLiteral("-c"), netrcPipeline(QStringLiteral("#server "))});
    if (server.ok)
        ServerBox->setEditText(trimControl(QString::fromUtf8(server.output)));
}

// An exception from one step skips the ones after it, so afterWrite runs only when the file was
// saved.
void TConfigForm::OkBtnClick()
{
    if (m_actions.beforeWrite)
        m_actions.beforeWrite();
    saveNetrc(netrcPath, LoginEdit->text(), PasswordEdit->text(), ServerBox->currentText());
    if (m_actions.afterWrite)
        m_actions.afterWrite();
}

void TConfigForm::FormKeyUp(int key)
{
    if (key == Qt::Key_Escape)
        close();
}

} // namespace qf
