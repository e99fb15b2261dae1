// A server whose certificate the client does not trust (self-signed, made for another host,
// expired): the real client, fed the listing script as a listing run feeds it, rejects it,
// and the window explains it with the certificate that openssl made for the test share:
// its fingerprint, its dates, and the commands that would make the system trust it.

#include "certificaterejection.h"
#include "clientsession.h"
#include "commandrun.h"
#include "hubwaiting.h"
#include "listingrun.h"
#include "mainwindow.h"
#include "runhub.h"
#include "runview.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "tlsshare.h"

#include <QTest>

using namespace qf;
using namespace qf::test;

Q_DECLARE_METATYPE(qf::test::TlsShare::Certificate)

namespace {

QString utc(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

// The client's output for the listing of the share's start folder.
QByteArray listingOutput(const QString &url)
{
    ClientSession client(url, ListingRun::listingLines(QStringLiteral(".")), false,
                         std::make_shared<RunControl>());
    if (!client.start())
        return "(not started: " + client.errorText().toUtf8() + ')';
    const QByteArray output = client.readAll();
    client.finish();
    return output;
}

// Records what the runs report of the certificate and how a command run ends.
class RejectionView : public RunView
{
public:
    QStringList servers;
    QString reasons;
    QString summary;

    void listingStartUI() override {}
    void listingFillList(const QString &, quint64, const ListingReport &) override {}
    void listingEndUI() override {}
    void commandStartUI() override {}
    void commandAppendLog(const QStringList &) override {}
    void commandSummary(const QString &line) override { summary = line; }
    void commandEndUI() override {}
    void noteLines(const QStringList &) override {}
    void certificateRejected(const QString &server, const CertificateRejection &r) override
    {
        servers << server;
        reasons = r.reasons.join(QLatin1Char('\n'));
    }
};

} // namespace

class TestCertificate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rejectedCertificateIsExplained_data();
    void rejectedCertificateIsExplained();
    void commandRunReportsRejection();

private:
    TestHome m_home;
};

void TestCertificate::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
}

void TestCertificate::rejectedCertificateIsExplained_data()
{
    QTest::addColumn<TlsShare::Certificate>("kind");
    QTest::addColumn<QString>("presentedFor");
    QTest::addColumn<QStringList>("says"); // in the client's reasons and in the message

    QTest::newRow("self-signed") << TlsShare::Certificate::SelfSigned << "127.0.0.1"
                                 << QStringList{"issuer is not trusted"};
    QTest::newRow("made for another host")
        << TlsShare::Certificate::OtherHost << "other.example"
        << QStringList{"certificate issued for a different hostname",
                       "Certificate was issued to hostname `other.example' rather than "
                       "`127.0.0.1'"};
    QTest::newRow("expired") << TlsShare::Certificate::Expired << "127.0.0.1"
                             << QStringList{"certificate has expired"};
}

void TestCertificate::rejectedCertificateIsExplained()
{
    QFETCH(TlsShare::Certificate, kind);
    QFETCH(QString, presentedFor);
    QFETCH(QStringList, says);

    TlsShare share(kind);
    QString error;
    QVERIFY2(share.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(share.url(), share.user(), share.password()));

    const QByteArray output = listingOutput(share.url());
    QVERIFY2(!output.contains("proof.txt"), output.constData()); // nothing was listed
    const std::optional<CertificateRejection> rejection = findCertificateRejection(output);
    QVERIFY2(rejection, output.constData());
    QCOMPARE(rejection->host, presentedFor);
    for (const QString &word : says)
        QVERIFY2(rejection->reasons.join(QLatin1Char('\n')).contains(word), output.constData());

    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.certificateRejected(share.url(), *rejection);
    QTRY_COMPARE_WITH_TIMEOUT(prompter.shown.size(), 1, 15000);
    const QString text = prompter.shown.first();
    QVERIFY2(text.contains(QLatin1String("server 127.0.0.1")), qPrintable(text));
    for (const QString &word : says)
        QVERIFY2(text.contains(word), qPrintable(text));
    // The certificate as openssl describes the one it made: the handshake read that one.
    QVERIFY2(text.contains(QStringLiteral("SHA-256 fingerprint: ") + share.fingerprint()),
             qPrintable(share.fingerprint() + QLatin1String(" not in:\n") + text));
    QVERIFY2(text.contains(QStringLiteral("Valid from %1 to %2")
                               .arg(utc(share.notBefore()), utc(share.notAfter()))),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Issued to: ") + share.subject()));

    QCOMPARE(prompter.commands.size(), 1);
    QCOMPARE(prompter.commands.first(),
             QStringLiteral("cat > /usr/local/share/ca-certificates/quillfold-127.0.0.1-%1.crt "
                            "<<'EOF'\n")
                     .arg(share.port()) +
                 QString::fromLatin1(share.certificatePem()) +
                 QStringLiteral("EOF\nupdate-ca-certificates\n"));
}

// A run of commands meets the same refusal as a listing and reports it the same way.
void TestCertificate::commandRunReportsRejection()
{
    TlsShare share(TlsShare::Certificate::SelfSigned);
    QString error;
    QVERIFY2(share.start(&error), qPrintable(error));
    QVERIFY(m_home.writeNetrc(share.url(), share.user(), share.password()));

    RejectionView view;
    RunHub hub(&view);
    const std::shared_ptr<RunControl> control = hub.newControl();
    hub.launch(new CommandRun(&hub, control, QStringLiteral("mkcol 'made here'\n"), share.url()),
               control);
    QVERIFY(waitForRuns(hub, 30000));
    QCOMPARE(view.servers, QStringList{share.url()});
    QVERIFY2(view.reasons.contains(QLatin1String("issuer is not trusted")),
             qPrintable(view.reasons));
    QVERIFY2(view.summary.startsWith(QLatin1String("Quillfold: 0 of 1 done; failed: made here")),
             qPrintable(view.summary));
}

QTEST_MAIN(TestCertificate)
#include "tst_certificate.moc"
