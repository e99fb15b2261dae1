// The credentials file as the settings dialog writes it, read by the real cadaver against a
// private Basic-auth WebDAV share whose password holds a '#', a blank and both quotes.

#include "clientenvironment.h"
#include "configform.h"
#include "davserver.h"
#include "mainform.h"
#include "netrcfile.h"
#include "runhub.h"
#include "testhome.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace qf;
using namespace qf::test;

namespace {

const QString kPassword = QStringLiteral("p#ss w'rd\"x");
const QByteArray kOtherEntries = "machine git.example.org login g password token\n"
                                 "macdef init\nbinary\n\n";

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
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(clientProgram(), clientArguments(url));
    if (!client.waitForStarted(10000))
        return QStringLiteral("(not started)");
    client.write(script);
    client.closeWriteChannel();
    if (!client.waitForFinished(20000)) {
        client.kill();
        client.waitForFinished();
    }
    return QString::fromUtf8(client.readAll());
}

} // namespace

class TestNetrcLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientLogsInWithWrittenFile_data();
    void clientLogsInWithWrittenFile();
    void settingsDialogConnectsTheMainWindow();

private:
    TestHome m_home;
    DavServer m_server{kPassword};
};

void TestNetrcLogin::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QString error;
    QVERIFY2(m_server.start(&error), qPrintable(error));
    QVERIFY(m_server.makeFile(QStringLiteral("proof.txt"), "logged in"));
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
        QFile file(netrc);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kOtherEntries);
        if (!throughWriter)
            file.write("default\nlogin alice\npassword " + kPassword.toUtf8() + "\n#server " +
                       m_server.url().toUtf8() + "\n");
    }
    if (throughWriter)
        saveNetrc(netrc, m_server.user(), kPassword, m_server.url());

    const QString output = runClient(m_server.url(), "ls\n");
    if (throughWriter) {
        QVERIFY2(output.contains(QLatin1String("proof.txt")), qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("Authentication required")), qPrintable(output));
        QVERIFY(readAllOf(netrc).startsWith(kOtherEntries));
    } else {
        QVERIFY2(output.contains(QLatin1String("Authentication required")), qPrintable(output));
        QVERIFY(!output.contains(QLatin1String("proof.txt")));
    }
}

void TestNetrcLogin::settingsDialogConnectsTheMainWindow()
{
    QFile::remove(m_home.netrcPath());
    TMainForm form;
    QCOMPARE(form.ServerAddress, QString());
    form.RefreshLocalAfterCommand = true;
    form.setCurrentRemoteFolder(QStringLiteral("./elsewhere"));
    // A cadaver session of the user's own, outside the program, waiting at its prompt.
    QProcess usersOwn;
    usersOwn.setProcessEnvironment(clientEnvironment());
    usersOwn.start(clientProgram(), clientArguments(m_server.url()));
    QVERIFY(usersOwn.waitForStarted(10000));

    QTimer::singleShot(0, &form, [this] {
        if (ConfigForm) {
            ConfigForm->ServerBox->setEditText(QLatin1Char(' ') + m_server.url());
            ConfigForm->LoginEdit->setText(m_server.user());
            ConfigForm->PasswordEdit->setText(kPassword);
            QTest::mouseClick(ConfigForm->OkBtn, Qt::LeftButton);
        }
        // Whatever went wrong above, the modal loop must end.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    form.SettingsBtnClick();

    QCOMPARE(form.ServerAddress, m_server.url());
    QVERIFY(!form.RefreshLocalAfterCommand);
    QCOMPARE(form.currentRemoteFolder(), QStringLiteral("."));
    QTRY_VERIFY_WITH_TIMEOUT(form.remoteEntries().contains(QStringLiteral("proof.txt")), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(form.runHub()->liveRuns(), 0, 20000);
    // Reconnecting ended the program's own clients only.
    QCOMPARE(usersOwn.state(), QProcess::Running);
    usersOwn.closeWriteChannel();
    QVERIFY(usersOwn.waitForFinished(10000));
}

QTEST_MAIN(TestNetrcLogin)
#include "tst_netrc_login.moc"
