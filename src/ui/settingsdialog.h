#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qf {

// A push button with the caption and icon of one of the platform's standard buttons (Qt's
// own catalogue translates the caption), for dialogs that place their buttons themselves.
QPushButton *makeStandardButton(QDialogButtonBox::StandardButton which, QWidget *parent);

// The key handling the program's dialogs share: the dialog sees keys before its controls,
// and Escape closes it when released. Its press is swallowed, so neither a control nor
// QDialog's own handling acts on it; auto-repeat while the key is held closes nothing.
class EscapeOnRelease : public QObject
{
    Q_OBJECT
public:
    // Watches `dialog` and every widget inside it; call once all controls exist. `keyUp`
    // gets the released key (the dialog's handleKeyRelease).
    EscapeOnRelease(QDialog *dialog, std::function<void(int key)> keyUp);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(int key)> m_keyUp;
    bool m_escapeDown = false; // the press was seen here (not by a popup list, say)
};

// The connection settings: server address, login and password, kept in ~/.netrc, and how
// many client processes a copy runs at once, kept in the program's settings file.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // The window that confirms the settings is told through these; the dialog itself only
    // writes the file. Without them OK just writes the file.
    struct Actions
    {
        std::function<void()> beforeWrite; // the main window's first step of OK
        std::function<void()> afterWrite;  // re-read the address, reconnect, list anew
        // Runs OK's steps and reports an error that escapes them; by default a message box.
        std::function<void(const std::function<void()> &)> runHandler;
    };

    explicit SettingsDialog(QWidget *parent = nullptr, Actions actions = {});

    QLabel *serverLabel = nullptr;
    QComboBox *serverField = nullptr;
    QLabel *loginLabel = nullptr;
    QLineEdit *loginField = nullptr;
    QLabel *passwordLabel = nullptr;
    QLineEdit *passwordField = nullptr;
    QLabel *parallelLabel = nullptr;
    QSpinBox *parallelField = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *okButton = nullptr;
    // Why OK wrote nothing: under the server field when the address cannot be used, above
    // the buttons when the credentials file cannot be changed safely. Hidden otherwise.
    QLabel *serverMessage = nullptr;
    QLabel *fileMessage = nullptr;

    // The credentials file; ~/.netrc unless a test points elsewhere before showing.
    QString netrcPath;
    // The program's settings file; ~/.config/quillfold.conf unless a test points elsewhere
    // before showing.
    QString confPath;

    static QStringList presetServers();

    // Fills the fields from the files: the number of parallel transfers, the server address,
    // and the login and password the client will use for that server.
    void fillFromFile();
    // What OK checks before its handler runs: the address can be used and the credentials
    // file can be changed safely. When not, the reason shows next to its field, nothing is
    // written and the dialog stays open.
    bool canWrite();
    // Writes the credentials file and reconnects, then stores the number of parallel
    // transfers when it was changed; throws qf::Error when writing fails.
    void applySettings();
    void handleKeyRelease(int key);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The steps of building the dialog, in the order the constructor takes them.
    void buildFields();
    void buildParallelField();
    void buildButtons();
    void linkLabelsAndTabOrder();
    void buildMessages();

    void placeControls();
    void showMessage(QLabel *label, const QString &text);
    void fillCredentials();

    Actions m_actions;
    int m_parallelFromFile = 0; // what the settings file held when the dialog opened
};

// The dialog while it is shown; null otherwise.
extern QPointer<SettingsDialog> shownSettingsDialog;

} // namespace qf
