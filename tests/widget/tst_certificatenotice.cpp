// What the window tells the person when the client refused the server's certificate: the
// text and commands built from the client's report and the certificate, the commands doing
// what they say (in a sandbox, never in the system's trust store), one box per run, and the
// box's copy button.

#include "certificatenotice.h"
#include "certificateprobe.h"
#include "davserver.h"
#include "mainwindow.h"
#include "prompter.h"
#include "scriptedprompter.h"
#include "testhome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace qf;
using namespace qf::test;

namespace {

// A home NAS's own CA and the certificate it issued for the box, both made with openssl.
const QByteArray kCaPem = "-----BEGIN CERTIFICATE-----\n"
                          "MIIBgDCCASegAwIBAgIUEPLsep76uumYJRQMMpexvXGwJdYwCgYIKoZIzj0EAwIw\n"
                          "FjEUMBIGA1UEAwwLSG9tZSBOQVMgQ0EwHhcNMjYxMjE1MDk0ODM0WhcNMzYxMjEy\n"
                          "MDk0ODM0WjAWMRQwEgYDVQQDDAtIb21lIE5BUyBDQTBZMBMGByqGSM49AgEGCCqG\n"
                          "SM49AwEHA0IABDHnWpH1GbZTx+z6RUCHO1dS/njmOkZRLyoNRS80AfNJUDHprqsB\n"
                          "QtxOP0zIoXFWtUXM2iHNiIpSLXne/DFxlvWjUzBRMB0GA1UdDgQWBBT7wqOsSrCA\n"
                          "oBBIMltoGvpA30Yo+TAfBgNVHSMEGDAWgBT7wqOsSrCAoBBIMltoGvpA30Yo+TAP\n"
                          "BgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0cAMEQCIEbBnm4m/Kw8lMto+My+\n"
                          "DvWoTqznpSf2oiLNYacaVoklAiBzRfThwb75VGDw49rMpqgQ+w2EAp2Ow1i4Krhs\n"
                          "cIIvog==\n"
                          "-----END CERTIFICATE-----\n";
// No output is compared with this text. kCaPem, in contrast, must match what the commands write
// byte for byte, line breaks included.
const QByteArray kLeafPem = "-----BEGIN CERTIFICATE-----\n"
                            "MIIBiTCCAS6gAwIBAgIUcmboHqo6Z95+93aRrvMVZLUrbFMwCgYIKoZIzj0EAwIw\n"
                            "FjEUMBIGA1UEAwwLSG9tZSBOQVMgQ0EwHhcNMjYxMjE1MDk0ODM0WhcNMzYxMjEy\n"
                            "MDk0ODM0WjAWMRQwEgYDVQQDDAtuYXMuZXhhbXBsZTBZMBMGByqGSM49AgEGCCqG\n"
                            "SM49AwEHA0IABKf9eLLrZAs39gQWenHnsGbdob2PMfPiuC/Sa3e0/IeDTs2ERfwn\n"
                            "7uVbQQm8XYepVv8WaLHGeApQXzKo/4eJacKjWjBYMBYGA1UdEQQPMA2CC25hcy5l\n"
                            "eGFtcGxlMB0GA1UdDgQWBBQ6iKDnXnFc+4Kl2cJRVk8dRHt/TDAfBgNVHSMEGDAW\n"
                            "gBT7wqOsSrCAoBBIMltoGvpA30Yo+TAKBggqhkjOPQQDAgNJADBGAiEA2VW3eSqB\n"
                            "5LTqaZNljTTSZ6zv5H9kldYna1heGjCAILICIQDwFc/JPN4D+UlWTEbdb3tEl0Z0\n"
                            "BKeW/9bXrTSPa1gS3g==\n"
                            "-----END CERTIFICATE-----\n";
// As `openssl x509 -noout -fingerprint -sha256` printed them.
const QString kCaFingerprint = QStringLiteral("64:3D:72:86:EA:19:46:EC:94:BB:0B:05:0C:83:90:6B:E0:"
                                              "AE:13:26:66:76:0A:B9:72:D5:EF:DE:7D:9E:29:B4");
// Replacing either certificate means replacing its fingerprint here too, and the validity dates in
// noticeNamesTheCertificate, which expects the same pair for both.
const QString kLeafFingerprint = QStringLiteral("DF:34:48:FA:02:43:BE:D7:12:88:AB:CA:6F:B8:00:EF:"
                                                "CA:AB:44:DE:92:BC:FF:57:34:45:E3:A6:93:20:E7:8E");

// Text that cannot be parsed gives a null certificate, not an error, which is why initTestCase
// checks both constants.
QSslCertificate certificate(const QByteArray &pem)
{
    return QSslCertificate(pem, QSsl::Pem);
}

// The host is the identity the client says it was shown, which may differ from the server the
// person asked for. The two detail lines stay the same for every caller; noticeWithoutCertificate
// looks for the second one in its text.
CertificateRejection rejection(const QString &host, const QStringList &reasons)
{
    return {host,
            reasons,
            {QStringLiteral("Issued to: nas.example"), QStringLiteral("Issued by: Home NAS CA")}};
}

// Goes in as the client's reason and is looked for in the notices word for word.
const QString kUntrusted =
    QStringLiteral("Server certificate verification failed: issuer is not trusted");

} // namespace

// The first tests call certificateNotice and trustedCertificateFile directly with fixed
// certificates, so they need no server. oneBoxPerRun then goes through MainWindow with a scripted
// prompter that records what would be shown, and copyButtonKeepsTheBoxOpen opens the real message
// box. Qt Test runs initTestCase before the others and calls a test once for each row of its _data
// slot.
class TestCertificateNotice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void noticeNamesTheCertificate_data();
    void noticeNamesTheCertificate();
    void noticeWithoutCertificate();
    void commandsDoWhatTheySay_data();
    void commandsDoWhatTheySay();
    void certificateFileNames_data();
    void certificateFileNames();

    void oneBoxPerRun_data();
    void oneBoxPerRun();
    void copyButtonKeepsTheBoxOpen();

private:
    TestHome m_home;
};

// A failure here makes Qt Test skip the remaining tests, so a damaged constant is reported once
// and not as a string of puzzling mismatches.
void TestCertificateNotice::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
    QVERIFY(!certificate(kCaPem).isNull());
    QVERIFY(!certificate(kLeafPem).isNull());
}

void TestCertificateNotice::noticeNamesTheCertificate_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QStringList>("reasons");
    QTest::addColumn<bool>("withIssuer"); // the server sent its CA along
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("advice"); // words of the advice for that reason

    // The address in most rows gives no port, so the 443 in the file name is the https default.
    const QString file =
        QStringLiteral("/usr/local/share/ca-certificates/quillfold-nas.example-443.crt");
    QTest::newRow("self-signed") << "https://nas.example/dav/" << QStringList{kUntrusted} << false
                                 << file << QStringList{"Show Details", "su -"};
    QTest::newRow("issued by the NAS's own CA")
        << "https://nas.example/dav/" << QStringList{kUntrusted} << true << file
        << QStringList{"It was issued by this certificate"};
    // The port is part of the file name, so two services on one host get a file each. The empty
    // advice list leaves this row to the checks common to all rows.
    QTest::newRow("own port") << "https://nas.example:5006/" << QStringList{kUntrusted} << false
                              << "/usr/local/share/ca-certificates/quillfold-nas.example-5006.crt"
                              << QStringList();
    // The test looks for other.example in the first reason to choose the presented identity, so
    // the hostname reason has to stay first.
    QTest::newRow("another host")
        << "https://nas.example/dav/"
        << QStringList{"Certificate was issued to hostname `other.example' rather than "
                       "`nas.example'",
                       "Server certificate verification failed: certificate issued for a "
                       "different hostname, issuer is not trusted"}
        << false << file << QStringList{"another name (other.example)", "made for nas.example"};
    // The reason names two problems, expiry and an untrusted issuer; the advice must still deal
    // with the expiry.
    QTest::newRow("expired")
        << "https://nas.example/dav/"
        << QStringList{"Server certificate verification failed: certificate has expired, issuer "
                       "is not trusted"}
        << false << file << QStringList{"date and time", "renewed"};
}

void TestCertificateNotice::noticeNamesTheCertificate()
{
    QFETCH(QString, server);
    QFETCH(QStringList, reasons);
    QFETCH(bool, withIssuer);
    QFETCH(QString, file);
    QFETCH(QStringList, advice);

    // The client names the identity it was shown; for the host row that is another name.
    const QString presented = reasons.first().contains(QLatin1String("other.example"))
                                  ? QStringLiteral("other.example")
                                  : QStringLiteral("nas.example");
    // The server's own certificate comes first and its issuer last. Without an issuer the CA's
    // certificate plays the server's, so one certificate is both the one shown and the one to
    // trust.
    QList<QSslCertificate> chain{certificate(withIssuer ? kLeafPem : kCaPem)};
    if (withIssuer)
        chain << certificate(kCaPem);
    // The last argument says why the certificate could not be read. It is empty here because there
    // is a chain.
    const CertificateNotice notice =
        certificateNotice(server, rejection(presented, reasons), chain, QString());

    // The text names the host from the address, even in the row where the certificate was made for
    // other.example.
    QVERIFY2(notice.text.contains(QLatin1String("server nas.example")), qPrintable(notice.text));
    for (const QString &reason : reasons)
        QVERIFY2(notice.text.contains(reason), qPrintable(notice.text));
    // The fingerprint labelled SHA-256 belongs to the certificate the server presented, which is
    // the leaf when the issuer came along.
    const QString shown = withIssuer ? kLeafFingerprint : kCaFingerprint;
    QVERIFY(notice.text.contains(QStringLiteral("SHA-256 fingerprint: ") + shown));
    QVERIFY(notice.text.contains(QLatin1String("Valid from 2026-12-15 09:48:34 UTC to "
                                               "2036-12-12 09:48:34 UTC")));
    QVERIFY(notice.text.contains(kCaFingerprint)); // the one the commands trust
    for (const QString &word : advice)
        QVERIFY2(notice.text.contains(word),
                 qPrintable(word + QLatin1String(" in:\n") + notice.text));
    QVERIFY(!notice.text.contains(QLatin1String("could not be read")));

    // The certificate to trust is the top of the chain, written as it came.
    QCOMPARE(notice.commands, QStringLiteral("cat > ") + file + QStringLiteral(" <<'EOF'\n") +
                                  QString::fromLatin1(kCaPem) +
                                  QStringLiteral("EOF\nupdate-ca-certificates\n"));
}

// Covers an empty chain together with an IPv6 address. The text shows the host bare, as ::1, while
// the command keeps the brackets, since openssl needs them to tell the address from the port 8443.
void TestCertificateNotice::noticeWithoutCertificate()
{
    const CertificateNotice notice =
        certificateNotice(QStringLiteral("https://[::1]:8443/dav/"),
                          rejection(QStringLiteral("nas.example"), {kUntrusted}), {},
                          QStringLiteral("Connection refused"));
    QVERIFY(notice.text.contains(QLatin1String("server ::1")));
    QVERIFY(notice.text.contains(kUntrusted));
    QVERIFY(notice.text.contains(QLatin1String("could not be read: Connection refused")));
    // What the client itself said about the certificate stands in for it.
    QVERIFY(notice.text.contains(QLatin1String("Issued by: Home NAS CA")));
    QVERIFY(!notice.commands.isEmpty());
    // With no certificate to write out, the commands have to fetch it from the server themselves.
    QVERIFY2(notice.commands.startsWith(QLatin1String("openssl s_client -connect [::1]:8443 ")),
             qPrintable(notice.commands));
    // The text has no fingerprint to offer in this case, so the commands must compute it.
    QVERIFY(notice.commands.contains(QLatin1String("-fingerprint -sha256")));
    // The update comes last because it only picks up files that are already in the folder.
    QVERIFY(notice.commands.endsWith(QLatin1String("update-ca-certificates\n")));
}

// Both rows must end with kCaPem in the file: in the first it is the whole chain, in the second
// the issuer at its end.
void TestCertificateNotice::commandsDoWhatTheySay_data()
{
    QTest::addColumn<QByteArray>("top");
    QTest::newRow("self-signed") << kCaPem;
    QTest::newRow("leaf and CA") << kLeafPem;
}

void TestCertificateNotice::commandsDoWhatTheySay()
{
    // The commands run in bash with the trust folder moved into a temporary one and the
    // update replaced by a note: the file must hold exactly the certificate, then update.
    QFETCH(QByteArray, top);
    // The column's certificate opens the chain. If it is the leaf, the CA is added after it and
    // becomes the one the commands write.
    QList<QSslCertificate> chain{certificate(top)};
    if (top == kLeafPem)
        chain << certificate(kCaPem);
    const CertificateNotice notice =
        certificateNotice(QStringLiteral("https://nas.example/"),
                          rejection(QStringLiteral("nas.example"), {kUntrusted}), chain, QString());
    QTemporaryDir sandbox;
    QVERIFY(sandbox.isValid());
    QString commands = notice.commands;
    commands.replace(QLatin1String("/usr/local/share/ca-certificates/"), sandbox.path() + '/');
    // Must come before bash starts: a path left unreplaced would make the script write to the
    // system's own folder.
    QVERIFY(!commands.contains(QLatin1String("/usr/local")));
    // A shell function is found before a program of the same name, so the real update does not
    // run. The sandbox path is filled in before the commands are appended, so a percent sign in
    // them is not taken for a placeholder.
    const QString script =
        QStringLiteral("update-ca-certificates() { echo updated >\"%1/log\"; }\n")
            .arg(sandbox.path()) +
        commands;
    QProcess bash;
    // With -e the script stops at the first command that fails and with -u at an unset variable,
    // so either shows in the exit code.
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-euc"), script});
    QVERIFY(bash.waitForFinished(10000));
    QCOMPARE(bash.exitCode(), 0);
    QFile written(sandbox.filePath(QStringLiteral("quillfold-nas.example-443.crt")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    // Compared as bytes, so a missing final newline or a line the shell had altered would fail.
    QCOMPARE(written.readAll(), kCaPem);
    QFile log(sandbox.filePath(QStringLiteral("log")));
    // The log exists only if the commands reached the update.
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), QByteArray("updated\n"));
}

void TestCertificateNotice::certificateFileNames_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("name");
    QTest::newRow("name") << "nas.example" << 443 << "quillfold-nas.example-443.crt";
    QTest::newRow("IPv4") << "192.168.1.10" << 5006 << "quillfold-192.168.1.10-5006.crt";
    // update-ca-certificates takes only names ending in .crt; nothing may leave the folder.
    QTest::newRow("IPv6") << "fe80::1" << 443 << "quillfold-fe80--1-443.crt";
    // The slash and the space each turn into a dash while the dots stay. Without a slash the two
    // dots are just part of a file name, not a step up to the parent folder.
    QTest::newRow("odd characters") << "../x y" << 1 << "quillfold-..-x-y-1.crt";
}

void TestCertificateNotice::certificateFileNames()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, name);
    // The column is an int and is narrowed here, so a row's port must lie between 0 and 65535 or
    // it would wrap round.
    QCOMPARE(trustedCertificateFile(host, quint16(port)),
             QStringLiteral("/usr/local/share/ca-certificates/") + name);
}

void TestCertificateNotice::oneBoxPerRun_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("says");
    // Nothing listens there: the certificate cannot be read, the box comes all the same.
    QTest::newRow("https, nobody answers")
        << QStringLiteral("https://127.0.0.1:%1/dav/").arg(DavServer::freePort())
        << "could not be read";
    // An empty address gives nothing to connect to, yet the person must get the same box with the
    // same explanation.
    QTest::newRow("no https address") << ""
                                      << "could not be read";
}

// Reports the same rejection twice to one window and counts the boxes the prompter recorded: one
// after the first report, still one after the second.
void TestCertificateNotice::oneBoxPerRun()
{
    QFETCH(QString, server);
    QFETCH(QString, says);
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    const CertificateRejection refused = rejection(QStringLiteral("127.0.0.1"), {kUntrusted});

    form.certificateRejected(server, refused);
    QVERIFY(prompter.shown.isEmpty()); // the run that reported it is not held up
    // Runs the event loop until the box has been recorded, as it comes only after
    // certificateRejected has returned.
    QTRY_COMPARE(prompter.shown.size(), 1);
    QVERIFY2(prompter.shown.first().contains(says), qPrintable(prompter.shown.first()));
    QVERIFY(prompter.shown.first().contains(kUntrusted));
    QCOMPARE(prompter.commands.size(), 1);
    QVERIFY(prompter.commands.first().contains(QLatin1String("update-ca-certificates")));

    // Every later run fails the same way; the person has been told. A second box would
    // start with a probe of the certificate, or for an address without https with an event
    // the window handles next.
    QTRY_VERIFY(form.findChildren<CertificateProbe *>().isEmpty());
    form.certificateRejected(server, refused);
    // Checked before any event is handled, while a probe started by the second call would still be
    // a child of the window.
    QVERIFY(form.findChildren<CertificateProbe *>().isEmpty());
    // Delivers what the second call may have queued. Without this the count below would still be
    // one simply because a second box had not had its turn.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(prompter.shown.size(), 1);
}

// The message box blocks in its own event loop, so the checks run from a timer set before it
// opens.
void TestCertificateNotice::copyButtonKeepsTheBoxOpen()
{
    const QString commands = QStringLiteral("cat > /x <<'EOF'\nPEM\nEOF\nupdate-ca-certificates\n");
    // Emptied first, so the text found later can only have come from the click.
    QGuiApplication::clipboard()->clear();
    // A failing QVERIFY inside the lambda leaves only the lambda, so this flag shows the test that
    // every check there was passed.
    bool checked = false;
    QTimer::singleShot(0, qApp, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(box->text().contains(QLatin1String("the text")));
        QCOMPARE(box->detailedText(), commands);
        QAbstractButton *copy = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == QLatin1String("Copy commands"))
                copy = button;
        }
        QVERIFY(copy);
        // The click is handled before this call returns, so the clipboard can be read on the next
        // line.
        copy->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), commands);
        // A button of a message box normally closes it; this one must not, or the person would
        // lose the instructions after copying.
        QVERIFY(box->isVisible());
        checked = true;
        // Ends the box's event loop, which lets warnWithCommands return.
        box->button(QMessageBox::Ok)->click();
    });
    // If a check above fails, nobody presses OK. After five seconds this closes the box, so the
    // test fails at the flag and does not hang.
    QTimer::singleShot(5000, qApp, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    Prompter().warnWithCommands(nullptr, QStringLiteral("the text"), commands);
    QVERIFY(checked);
}

// The window, the message box and the clipboard need a full QApplication, which this macro
// creates.
QTEST_MAIN(TestCertificateNotice)
#include "tst_certificatenotice.moc"
