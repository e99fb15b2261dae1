/*
 * Builds and runs the dialog that edits the server address, login, password and number of parallel
 * transfers. The constructor creates the controls and then puts one key filter over them; showing
 * the dialog reads both files into the fields. OK goes through canWrite, which can refuse and keep
 * the dialog open, then through applySettings, which stores the credentials first and the transfer
 * count last. There is no Qt layout: placeControls computes positions by hand and has to run again
 * whenever the size or a message changes. Escape is handled on release through EscapeOnRelease.
 */
#include "settingsdialog.h"

#include "error.h"
#include "geometry.h"
#include "homefolder.h"
#include "netrcfile.h"
#include "prompter.h"
#include "serveraddress.h"
#include "transfersettings.h"
#include "translation.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>

#include <algorithm>

namespace qf {

// A QPointer turns null by itself when the dialog is destroyed, which WA_DeleteOnClose brings
// about on closing.
QPointer<SettingsDialog> shownSettingsDialog;

namespace {

constexpr int kMargin = 8;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 35;

} // namespace

// `which` must name a single real button, because the box's button for it is used without a null
// check. The box and its button die on return, so text and icon are taken over into a new button
// that `parent` owns.
QPushButton *makeStandardButton(QDialogButtonBox::StandardButton which, QWidget *parent)
{
    // The caption comes from the platform theme through a button box, which is where Qt
    // keeps the standard texts and their translations.
    QDialogButtonBox box(which);
    const QPushButton *model = box.button(which);
    auto *button = new QPushButton(model->text(), parent);
    QIcon icon = model->icon();
    // A platform style may give dialog buttons no icon; the style's standard pixmap then stands
    // in. Anything other than Ok gets the close icon.
    if (icon.isNull()) {
        const QStyle::StandardPixmap pixmap = which == QDialogButtonBox::Ok
                                                  ? QStyle::SP_DialogOkButton
                                                  : QStyle::SP_DialogCloseButton;
        icon = button->style()->standardIcon(pixmap, nullptr, button);
    }
    button->setIcon(icon);
    return button;
}

// The dialog is the parent and so deletes the filter. Widgets added to the dialog later are not
// watched.
EscapeOnRelease::EscapeOnRelease(QDialog *dialog, std::function<void(int key)> keyUp)
    : QObject(dialog), m_keyUp(std::move(keyUp))
{
    dialog->installEventFilter(this);
    // findChildren searches recursively, so the line edits inside the combo box and the spin box
    // are watched too.
    for (QWidget *child : dialog->findChildren<QWidget *>())
        child->installEventFilter(this);
}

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
    // Holding the key can deliver press, repeated releases and presses, then one real release: the
    // repeats fail the first test, and only the last release calls back. A release whose press
    // went elsewhere finds m_escapeDown false and is just swallowed.
    if (!key->isAutoRepeat() && m_escapeDown) {
        m_escapeDown = false;
        m_keyUp(Qt::Key_Escape);
    }
    return true;
}

SettingsDialog::SettingsDialog(QWidget *parent, Actions actions)
    : QDialog(parent), netrcPath(homeFolder() + QStringLiteral(".netrc")),
      confPath(geometryFilePath(homeFolder())), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ConfigForm"));
    // Closing deletes the dialog, and so does accept(), so it has to be created with new and not
    // used after either.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qf::tr("tconfigform.caption", "Configuration"));

    // The order matters: linking needs all the fields and buttons, and buildMessages connects to
    // serverField.
    buildFields();
    buildParallelField();
    buildButtons();
    linkLabelsAndTabOrder();
    buildMessages();

    // Last, so that it watches every control built above.
    new EscapeOnRelease(this, [this](int key) { handleKeyRelease(key); });
    // Qt holds back the resize event of a hidden widget until it is shown, so this does not call
    // placeControls yet.
    resize(471, 214);
    serverField->setFocus();
}

void SettingsDialog::buildFields()
{
    serverLabel = new QLabel(qf::tr("tconfigform.label3.caption", "Server:"), this);
    serverLabel->setObjectName(QStringLiteral("Label3"));
    serverField = new QComboBox(this);
    serverField->setObjectName(QStringLiteral("ServerBox"));
    serverField->setEditable(true);
    // Typed addresses are not added to the list when Enter is pressed.
    serverField->setInsertPolicy(QComboBox::NoInsert);
    serverField->addItems(presetServers());
    // Adding items to an empty combo box selects the first one; this undoes it, so that no preset
    // looks like the stored server.
    serverField->setCurrentIndex(-1);
    serverField->setEditText(QString());

    loginLabel = new QLabel(qf::tr("tconfigform.label1.caption", "Login:"), this);
    loginLabel->setObjectName(QStringLiteral("Label1"));
    loginField = new QLineEdit(this);
    loginField->setObjectName(QStringLiteral("LoginEdit"));

    passwordLabel = new QLabel(qf::tr("tconfigform.label2.caption", "Password:"), this);
    passwordLabel->setObjectName(QStringLiteral("Label2"));
    passwordField = new QLineEdit(this);
    passwordField->setObjectName(QStringLiteral("PasswordEdit"));
    passwordField->setEchoMode(QLineEdit::Password);
    // Every character shows as "*", whatever the style would draw.
    passwordField->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

void SettingsDialog::buildParallelField()
{
    parallelLabel =
        new QLabel(qf::tr("tconfigform.labelparallel.caption", "Parallel transfers:"), this);
    parallelLabel->setObjectName(QStringLiteral("ParallelLabel"));
    parallelField = new QSpinBox(this);
    parallelField->setObjectName(QStringLiteral("ParallelEdit"));
    parallelField->setRange(1, kMaxParallelTransfers);
    parallelField->setValue(kDefaultParallelTransfers);
    // Field and remembered number start equal, so applySettings writes no settings file if the
    // dialog was never filled.
    m_parallelFromFile = kDefaultParallelTransfers;
    const QString hint =
        qf::tr("tconfigform.labelparallel.hint",
               "A copy of several files runs this many client processes at once. 1 is the "
               "gentlest on a server that limits connections.");
    parallelLabel->setToolTip(hint);
    parallelField->setToolTip(hint);
}

void SettingsDialog::buildButtons()
{
    closeButton = makeStandardButton(QDialogButtonBox::Close, this);
    closeButton->setObjectName(QStringLiteral("CloseBtn"));
    okButton = makeStandardButton(QDialogButtonBox::Ok, this);
    okButton->setObjectName(QStringLiteral("OkBtn"));
    okButton->setDefault(true);

    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(okButton, &QPushButton::clicked, this, [this] {
        // The check comes before the handler, so a refusal runs none of OK's steps and leaves the
        // dialog open.
        if (!canWrite())
            return;
        // The steps hold `this`, so a runHandler must call them before it returns: accept() below
        // leads to the dialog's deletion.
        const auto steps = [this] { applySettings(); };
        if (m_actions.runHandler)
            m_actions.runHandler(steps);
        else {
            Prompter prompter;
            runReportingErrors(this, prompter, steps);
        }
        // The dialog closes whatever happened in the handler, as OK's result is set first.
        accept();
    });
}

void SettingsDialog::linkLabelsAndTabOrder()
{
    serverLabel->setBuddy(serverField);
    loginLabel->setBuddy(loginField);
    passwordLabel->setBuddy(passwordField);
    parallelLabel->setBuddy(parallelField);
    // Each call places its second widget right after its first, so the chain has to be built from
    // front to back.
    setTabOrder(serverField, loginField);
    setTabOrder(loginField, passwordField);
    setTabOrder(passwordField, parallelField);
    setTabOrder(parallelField, closeButton);
    setTabOrder(closeButton, okButton);
}

void SettingsDialog::buildMessages()
{
    // The loop goes over the addresses of the two members, as it creates the labels and stores
    // them there.
    for (QLabel **message : {&serverMessage, &fileMessage}) {
        *message = new QLabel(this);
        (*message)->setWordWrap(true);
        (*message)->setTextFormat(Qt::PlainText);
        QPalette palette = (*message)->palette();
        palette.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
        (*message)->setPalette(palette);
        (*message)->hide();
    }
    serverMessage->setObjectName(QStringLiteral("ServerMessage"));
    fileMessage->setObjectName(QStringLiteral("FileMessage"));
    // A changed address is checked anew on OK; the old complaint no longer applies.
    connect(serverField, &QComboBox::editTextChanged, this, [this] {
        // This also runs when fillCredentials sets the text; with no message showing, the rows
        // need not move.
        if (serverMessage->isVisible()) {
            serverMessage->hide();
            placeControls();
        }
    });
}

QStringList SettingsDialog::presetServers()
{
    return {QStringLiteral("https://webdav.yandex.ru"),
            QStringLiteral("https://webdav.pcloud.com")};
}

// Everything is computed anew from the current size and the messages showing, so it can be called
// at any time once all controls exist.
void SettingsDialog::placeControls()
{
    // The fields start right of the widest label, so that a longer translation still fits.
    const int labelWidth =
        std::max({serverLabel->sizeHint().width(), loginLabel->sizeHint().width(),
                  passwordLabel->sizeHint().width(), parallelLabel->sizeHint().width()});
    // With a widest label of 60 this is max(74, 73) = 74; with 120 it is 133. At the initial width
    // of 471 the first case leaves fields of 389.
    const int left = std::max(74, kMargin + labelWidth + 5);
    const int fieldWidth = std::max(40, width() - kMargin - left);

    // A field as wide as the column unless it asks for less (the spin box holds one digit).
    auto placeRow = [&](QLabel *label, QWidget *field, int top, int width) {
        const int fieldHeight = field->sizeHint().height();
        field->setGeometry(left, top, width, fieldHeight);
        const QSize labelSize = label->sizeHint();
        // Centres the label on its field: a label 18 high beside a field 30 high starts 6 below
        // the field's top.
        label->setGeometry(kMargin, top + (fieldHeight - labelSize.height()) / 2, labelSize.width(),
                           labelSize.height());
    };
    // A message pushes the rows below it down by its own height.
    auto placeMessage = [](QLabel *message, int x, int top, int width) {
        // isHidden is the label's own state, so a message shown before the dialog itself is
        // visible still gets its room; isVisible would be false then.
        if (message->isHidden())
            return 0;
        // The text wraps, so its height depends on the width. A message 34 high returns 40, which
        // moves the login row from 48 to 88.
        const int height = message->heightForWidth(width);
        message->setGeometry(x, top, width, height);
        return height + 6;
    };
    int shift = 0;
    placeRow(serverLabel, serverField, 9, fieldWidth);
    shift +=
        placeMessage(serverMessage, left, 9 + serverField->sizeHint().height() + 3, fieldWidth);
    placeRow(loginLabel, loginField, 48 + shift, fieldWidth);
    placeRow(passwordLabel, passwordField, 88 + shift, fieldWidth);
    placeRow(parallelLabel, parallelField, 128 + shift,
             std::min(fieldWidth, parallelField->sizeHint().width()));
    shift +=
        placeMessage(fileMessage, kMargin, 128 + shift + parallelField->sizeHint().height() + 8,
                     width() - 2 * kMargin);

    // The buttons follow the bottom edge but never rise into the rows. At height 214 without
    // messages both values are 173; at height 300 the second wins with 259.
    const int buttonTop = std::max(173 + shift, height() - 41);
    okButton->setGeometry(width() - kMargin - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    closeButton->setGeometry(okButton->x() - 2 - kButtonWidth, buttonTop, kButtonWidth,
                             kButtonHeight);
    // A minimum above the current height makes Qt enlarge the dialog, and the resize event places
    // the controls again. With a shift of 40 the minimum is 254, and 254 - 41 gives the same
    // button top as 173 + 40. When a message goes, the minimum drops but the dialog keeps its
    // height.
    setMinimumHeight(214 + shift);
}

void SettingsDialog::showMessage(QLabel *label, const QString &text)
{
    label->setText(text);
    label->show();
    placeControls(); // also makes the dialog tall enough for it
}

void SettingsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // A spontaneous show event comes from the window system, for example on restoring a minimised
    // window; filling again then would overwrite what was typed.
    if (!event->spontaneous())
        fillFromFile();
    QDialog::showEvent(event);
}

void SettingsDialog::fillFromFile()
{
    m_parallelFromFile = readParallelTransfers(confPath);
    // The spin box clamps to its range. Should the number read lie outside it, the field differs
    // from m_parallelFromFile and OK stores the clamped number.
    parallelField->setValue(m_parallelFromFile);
    fillCredentials();
}

void SettingsDialog::fillCredentials()
{
    const NetrcFileRead netrc = readNetrcFile(netrcPath);
    // With a problem the server, login and password fields stay as they are, and only the message
    // tells why.
    if (!netrc.problem.isEmpty()) {
        showMessage(fileMessage, netrc.problem);
        return;
    }
    const QByteArray &text = netrc.text;
    const std::optional<QString> server = netrcServerAddress(text);
    const QString address = server.value_or(QString());
    if (server)
        serverField->setEditText(address);
    // The values the client will really send to that server, which need not be those of the
    // default entry: a machine entry of the server's host comes first.
    const std::optional<NetrcEntry> entry = netrcEntryForHost(text, serverHost(address));
    // No matching entry empties both fields, so nothing left from an earlier fill is taken for
    // this server's login.
    loginField->setText(entry ? entry->login : QString());
    passwordField->setText(entry ? entry->password : QString());

    // The fields are filled even so, but canWrite will refuse for the same reason as long as the
    // entry stays unfinished.
    if (const auto unfinished = findUnfinishedEntry(text))
        showMessage(fileMessage, unfinishedEntryMessage(netrcPath, *unfinished));
}

bool SettingsDialog::canWrite()
{
    const ServerAddressCheck address = checkServerAddress(serverField->currentText());
    if (!address.ok) {
        showMessage(serverMessage, address.message);
        serverField->setFocus();
        serverField->lineEdit()->selectAll();
        return false;
    }
    QByteArray old;
    try {
        // The file is read again rather than remembered from opening, so an entry completed in an
        // editor meanwhile lets OK through.
        old = readNetrcText(netrcPath);
    } catch (const Error &) {
        return true; // OK's handler reports why the file cannot be read
    }
    if (const auto unfinished = findUnfinishedEntry(old)) {
        showMessage(fileMessage, unfinishedEntryMessage(netrcPath, *unfinished));
        return false;
    }
    // Removes a complaint from opening or an earlier OK, and placeControls gives its room back.
    fileMessage->hide();
    placeControls();
    return true;
}

void SettingsDialog::applySettings()
{
    if (m_actions.beforeWrite)
        m_actions.beforeWrite();
    // The check is repeated because it also yields the form of the address that gets stored, and
    // because this method can be called without canWrite.
    const ServerAddressCheck address = checkServerAddress(serverField->currentText());
    if (!address.ok)
        throw Error(address.message);
    // If this throws, neither afterWrite nor the transfer count below is reached.
    saveNetrc(netrcPath, loginField->text(), passwordField->text(), address.address);
    if (m_actions.afterWrite)
        m_actions.afterWrite();
    // Last, so that a settings file that cannot be written leaves the window connected
    // with the credentials just stored; the number is read afresh by every copy.
    if (parallelField->value() != m_parallelFromFile) {
        writeParallelTransfers(confPath, parallelField->value());
        // Updated only after the write succeeded; when it throws, the number still counts as
        // changed and another call tries again.
        m_parallelFromFile = parallelField->value();
    }
}

void SettingsDialog::handleKeyRelease(int key)
{
    // Leaves without writing anything, as the Close button does.
    if (key == Qt::Key_Escape)
        close();
}

} // namespace qf
