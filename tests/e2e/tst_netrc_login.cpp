// The credentials file as the settings dialog writes it, read by the real cadaver against
// private Basic-auth WebDAV shares: one whose password holds a '#', a blank and both quotes,
// one whose password holds the server line's key. Also the address as the dialog stores it,
// opened by the real client.

#include "clientenvironment.h"
#include "davserver.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "netrcfile.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptedprompter.h"
#include "serveraddress.h"
#include "settingsdialog.h"
#include "testhome.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qf;
using namespace qf::test;

namespace {

// Holds a hash, a blank, a single quote and a double quote at once, so a writer that forgets any
// one of them yields a password the server refuses.
const QString kPassword = QStringLiteral("p#ss w'rd\"x");
// Contains the text "#server " in the middle. A reader that looked for that key anywhere, not just
// at the start of a line, would take "ss" for the stored address.
const QString kServerKeyPassword = QStringLiteral("pa#server ss");
// Entries for another host, which the settings' writer has to leave alone. The empty line at the
// end matters: it closes the macro, and without it the entries that follow would count as part of
// the macro.
const QByteArray kOtherEntries = "machine git.example.org login g password token\n"
                                 "macdef init\nbinary\n\n";

// A file that cannot be opened reads as empty, so the comparisons with expected text fail instead
// of passing unnoticed.
QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The client's output for a one-line script, run as the program runs it.
QString runClient(const QString &url, const QByteArray &script)
{
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    // Error messages and listings land in one string, so callers can look for a refused login and
    // for file names in the same output.
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(clientProgram(), clientArguments(url));
    if (!client.waitForStarted(10000))
        return QStringLiteral("(not started)");
    client.write(script);
    // End of input is what makes the client quit after the script; with the channel left open it
    // would wait for the next command until the timeout below.
    client.closeWriteChannel();
    // A client that hangs is killed and waited for, and whatever it had printed is still returned,
    // so the caller's failure message can show it.
    if (!client.waitForFinished(20000)) {
        client.kill();
        client.waitForFinished();
    }
    return QString::fromUtf8(client.readAll());
}

// Opens the settings of `form`, lets `fill` type into the dialog, and presses OK.
void confirmSettings(MainWindow &form, const std::function<void(SettingsDialog &)> &fill)
{
    // showSettings() blocks in the dialog's own event loop, so the typing is queued beforehand and
    // runs once that loop turns. The timer keeps its own copy of `fill`.
    QTimer::singleShot(0, &form, [fill] {
        if (shownSettingsDialog) {
            fill(*shownSettingsDialog);
            QTest::mouseClick(shownSettingsDialog->okButton, Qt::LeftButton);
        }
        // Whatever went wrong above, the modal loop must end.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    // Returns only when the dialog has closed, so variables that `fill` captured by reference are
    // still alive whenever it runs.
    form.showSettings();
}

} // namespace

// The tests share one home and with it one netrc file. Each test writes that file afresh or
// deletes it before use, so none relies on what an earlier one left; a new test has to do the
// same. The two servers start once and serve the whole class.
class TestNetrcLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientLogsInWithWrittenFile_data();
    void clientLogsInWithWrittenFile();
    void settingsDialogConnectsTheMainWindow();
    void clientPrefersTheMachineEntry_data();
    void clientPrefersTheMachineEntry();
    void dialogUpdatesTheMachineEntry();
    void passwordStaysOffTheCommandLine();
    void storedAddressOpensTheFolder_data();
    void storedAddressOpensTheFolder();
    void dialogAddressWithBlankAndUmlaut();

private:
    TestHome m_home;
    DavServer m_server{kPassword};
    DavServer m_keyServer{kServerKeyPassword};
};

// Both shares get a proof.txt. The tests take its name in a listing as the sign that the login
// worked, since the shares answer nobody without the password.
void TestNetrcLogin::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_server.makeFile(QStringLiteral("proof.txt"), "logged in"));
    QVERIFY2(m_keyServer.start(&error), qPrintable(error));
    QVERIFY(m_keyServer.makeFile(QStringLiteral("proof.txt"), "logged in"));
}

void TestNetrcLogin::clientLogsInWithWrittenFile_data()
{
    QTest::addColumn<bool>("throughWriter");
    QTest::newRow("written by the settings' writer") << true;
    // The control: the same values written as typed are misread by the client.
    QTest::newRow("written as typed") << false;
}

void TestNetrcLogin::clientLogsInWithWrittenFile()
{
    QFETCH(bool, throughWriter);
    const QString netrc = m_home.netrcPath();
    {
        // The surrounding braces end this object's life, which flushes and closes the file before
        // saveNetrc() or the client opens the same path.
        QFile file(netrc);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kOtherEntries);
        if (!throughWriter)
            file.write("default\nlogin alice\npassword " + kPassword.toUtf8() + "\n#server " +
                       m_server.url().toUtf8() + "\n");
    }
    // Works on the file that already holds the other entries, so the row also covers adding to an
    // existing netrc.
    if (throughWriter)
        saveNetrc(netrc, m_server.user(), kPassword, m_server.url());

    const QString output = runClient(m_server.url(), "ls\n");
    if (throughWriter) {
        QVERIFY2(output.contains(QLatin1String("proof.txt")), qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("Authentication required")), qPrintable(output));
        // The foreign entry and the macro must survive byte for byte, still ahead of what the
        // writer added.
        QVERIFY(readAllOf(netrc).startsWith(kOtherEntries));
    } else {
        QVERIFY2(output.contains(QLatin1String("Authentication required")), qPrintable(output));
        QVERIFY(!output.contains(QLatin1String("proof.txt")));
    }
}

void TestNetrcLogin::settingsDialogConnectsTheMainWindow()
{
    QFile::remove(m_home.netrcPath());
    MainWindow form;
    QCOMPARE(form.serverAddress, QString());
    // This flag and the folder on the next line are set to values that a reconnect has to reset;
    // both are checked after the dialog closes.
    form.refreshLocalAfterCommand = true;
    form.setCurrentRemoteFolder(QStringLiteral("./elsewhere"));
    // A cadaver session of the user's own, outside the program, waiting at its prompt.
    QProcess usersOwn;
    // Started from this same process and running the same program as the window's clients, so a
    // reconnect that ended clients by name or parentage would take it down too.
    usersOwn.setProcessEnvironment(clientEnvironment());
    usersOwn.start(clientProgram(), clientArguments(m_server.url()));
    QVERIFY(usersOwn.waitForStarted(10000));

    QTimer::singleShot(0, &form, [this] {
        if (shownSettingsDialog) {
            // The leading blank is deliberate: the address compared below must come out without
            // it.
            shownSettingsDialog->serverField->setEditText(QLatin1Char(' ') + m_server.url());
            shownSettingsDialog->loginField->setText(m_server.user());
            shownSettingsDialog->passwordField->setText(kPassword);
            QTest::mouseClick(shownSettingsDialog->okButton, Qt::LeftButton);
        }
        // Whatever went wrong above, the modal loop must end.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    form.showSettings();

    QCOMPARE(form.serverAddress, m_server.url());
    QVERIFY(!form.refreshLocalAfterCommand);
    QCOMPARE(form.remotePane()->currentFolder(), QStringLiteral("."));
    QTRY_VERIFY_WITH_TIMEOUT(form.remotePane()->entryNames().contains(QStringLiteral("proof.txt")),
                             20000);
    // The list can be filled while a client is still winding down, so the check on the user's own
    // session waits until no run is left.
    QTRY_COMPARE_WITH_TIMEOUT(form.runHub()->liveRuns(), 0, 20000);
    // Reconnecting ended the program's own clients only.
    QCOMPARE(usersOwn.state(), QProcess::Running);
    usersOwn.closeWriteChannel();
    QVERIFY(usersOwn.waitForFinished(10000));
}

// The three rows together fit a client that takes the first matching entry in file order, with
// "default" matching every host: a stale machine entry ahead of a correct default fails, while a
// correct default ahead of a stale machine entry logs in.
void TestNetrcLogin::clientPrefersTheMachineEntry_data()
{
    QTest::addColumn<QByteArray>("netrc");
    QTest::addColumn<bool>("logsIn");
    const QByteArray right = TestHome::netrcQuote(kPassword);
    // What the dialog used to write: the new password in the default entry only.
    QTest::newRow("old machine entry, new default")
        << "machine 127.0.0.1 login alice password oldpassword\ndefault\nlogin alice\npassword " +
               right + '\n'
        << false;
    QTest::newRow("machine entry updated") << "machine 127.0.0.1 login alice password " + right +
                                                  "\ndefault\nlogin alice\npassword old\n"
                                           << true;
    QTest::newRow("default before the machine entry")
        << "default login alice password " + right +
               "\nmachine 127.0.0.1 login alice password old\n"
        << true;
}

void TestNetrcLogin::clientPrefersTheMachineEntry()
{
    // How the client picks its entry, which the dialog has to follow.
    QFETCH(QByteArray, netrc);
    QFETCH(bool, logsIn);
    QVERIFY(writeFile(m_home.netrcPath(), netrc));
    const QString output = runClient(m_server.url(), "ls\n");
    // Both outcomes are compared, so output that shows neither a listing nor a refusal, such as
    // that of a client that never started, fails in every row.
    QCOMPARE(output.contains(QLatin1String("proof.txt")), logsIn);
    QCOMPARE(output.contains(QLatin1String("Authentication required")), !logsIn);
}

void TestNetrcLogin::dialogUpdatesTheMachineEntry()
{
    const QByteArray old = "machine 127.0.0.1 login alice password oldpassword\n#server " +
                           m_server.url().toUtf8() + '\n';
    QVERIFY(writeFile(m_home.netrcPath(), old));
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    QString shownPassword;
    // Only the password is changed; server and login stay as the dialog filled them in. If the
    // dialog never appeared, `shownPassword` stays empty and the comparison below fails.
    confirmSettings(form, [&](SettingsDialog &dialog) {
        // It opens with what the client really sends to that server.
        shownPassword = dialog.passwordField->text();
        dialog.passwordField->setText(kPassword);
    });
    QCOMPARE(shownPassword, QStringLiteral("oldpassword"));

    QTRY_VERIFY_WITH_TIMEOUT(form.remotePane()->entryNames().contains(QStringLiteral("proof.txt")),
                             20000);
    // The new password has to replace the old one on the machine line itself. Added only as a
    // default entry further down, it would never be used, as the first row of
    // clientPrefersTheMachineEntry shows.
    QVERIFY(readAllOf(m_home.netrcPath())
                .startsWith("machine 127.0.0.1 login alice password " + netrcQuoteValue(kPassword) +
                            '\n'));
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.shown.join('\n')));
    QTRY_COMPARE_WITH_TIMEOUT(form.runHub()->liveRuns(), 0, 20000);
}

void TestNetrcLogin::passwordStaysOffTheCommandLine()
{
    // A stand-in that notes its arguments and then is the real client.
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    const QString notes = bin.filePath(QStringLiteral("arguments"));
    const QString wrapper = bin.filePath(QStringLiteral("cadaver"));
    // Writes each argument as a line of its own in brackets, appending, so a second run or a
    // second argument would show up as an extra line. The exec finds the real client through PATH,
    // which does not include this folder, and keeps the process id.
    QVERIFY(writeFile(wrapper, "#!/bin/bash\nprintf '[%s]\\n' \"$@\" >>'" +
                                   QFile::encodeName(notes) + "'\nexec cadaver \"$@\"\n"));
    QVERIFY(QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile::remove(m_home.netrcPath());
    setClientProgram(wrapper);
    // Restores the client's name on every way out, including the early return of a failed check;
    // otherwise later tests would start a wrapper whose folder has been deleted.
    const auto realClient = qScopeGuard([] { setClientProgram(QStringLiteral("cadaver")); });

    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    confirmSettings(form, [this](SettingsDialog &dialog) {
        dialog.serverField->setEditText(m_keyServer.url());
        dialog.loginField->setText(m_keyServer.user());
        dialog.passwordField->setText(kServerKeyPassword);
    });
    QTRY_VERIFY_WITH_TIMEOUT(form.remotePane()->entryNames().contains(QStringLiteral("proof.txt")),
                             20000);
    QTRY_COMPARE_WITH_TIMEOUT(form.runHub()->liveRuns(), 0, 20000);

    QCOMPARE(form.serverAddress, m_keyServer.url());
    // Exactly one bracketed line: a single client was started, and the address was its only
    // argument.
    QCOMPARE(readAllOf(notes), "[" + m_keyServer.url().toUtf8() + "]\n");
    // This is the tail of the password, which would turn up here if it had been mistaken for a
    // server line and reported.
    QVERIFY(!form.runPanel()->logText().contains(QLatin1String("server ss")));
    QVERIFY2(prompter.shown.isEmpty(), qPrintable(prompter.shown.join('\n')));

    // The next opening shows the address alone in the server field.
    auto *again = new SettingsDialog;
    again->show();
    // Reads back what the first dialog saved: the key inside the password must neither replace the
    // address nor cut the password short.
    QCOMPARE(again->serverField->currentText(), m_keyServer.url());
    QCOMPARE(again->passwordField->text(), kServerKeyPassword);
    delete again;
}

void TestNetrcLogin::storedAddressOpensTheFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("blank and umlaut") << QStringLiteral("Mein Ordner ü");
    // A percent sign followed by a blank is no valid escape, so it has to be taken literally and
    // reach the server as %25.
    QTest::newRow("percent sign") << QStringLiteral("100% sicher");
    QTest::newRow("reserved characters") << QStringLiteral("it's (1) a+b=c");
    // Quotes and braces may not stand unescaped in a URL path; they have to become %22, %7B and
    // %7D.
    QTest::newRow("characters a path cannot hold") << QStringLiteral("x\"y{z}");
}

void TestNetrcLogin::storedAddressOpensTheFolder()
{
    // What the dialog accepts, the client parses, and it reaches the folder that was typed.
    QFETCH(QString, folder);
    QVERIFY(m_server.makeFile(folder + QStringLiteral("/inside.txt"), "x"));
    QVERIFY(m_home.writeNetrc(QString(), m_server.user(), kPassword));
    const ServerAddressCheck check = checkServerAddress(m_server.url() + folder + QLatin1Char('/'));
    QVERIFY(check.ok);
    const QString output = runClient(check.address, "ls\n");
    QVERIFY2(!output.contains(QLatin1String("Could not parse URL")), qPrintable(output));
    // The client prints the path decoded, so finding the folder as typed shows that the escaping
    // was undone to the same name and not merely accepted.
    QVERIFY2(output.contains(QStringLiteral("Listing collection `/dav/") + folder +
                             QStringLiteral("/': succeeded.")),
             qPrintable(output));
    QVERIFY(output.contains(QLatin1String("inside.txt")));
}

void TestNetrcLogin::dialogAddressWithBlankAndUmlaut()
{
    const QString folder = QStringLiteral("Fotos für Oma");
    QVERIFY(m_server.makeFile(folder + QStringLiteral("/oma.jpg"), "x"));
    QFile::remove(m_home.netrcPath());
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    confirmSettings(form, [&](SettingsDialog &dialog) {
        dialog.serverField->setEditText(m_server.url() + folder + QLatin1Char('/'));
        dialog.loginField->setText(m_server.user());
        dialog.passwordField->setText(kPassword);
    });
    // The stored form is the escaped one: each blank becomes %20, and the ü becomes its two UTF-8
    // bytes, %C3%BC.
    QCOMPARE(form.serverAddress, m_server.url() + QStringLiteral("Fotos%20f%C3%BCr%20Oma/"));
    QTRY_VERIFY_WITH_TIMEOUT(form.remotePane()->entryNames().contains(QStringLiteral("oma.jpg")),
                             20000);
    QTRY_COMPARE_WITH_TIMEOUT(form.runHub()->liveRuns(), 0, 20000);
}

// The test class is defined in this source file, so the moc include has to stay below it, where
// the class is complete.
QTEST_MAIN(TestNetrcLogin)
#include "tst_netrc_login.moc"
