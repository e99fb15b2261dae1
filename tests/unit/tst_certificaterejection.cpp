/*
 * Checks that a rejected server certificate is recognised in the raw output of the command-line
 * client, and that other output is not mistaken for one. The samples go through
 * findCertificateRejection(), whose optional result is empty when there was no rejection.
 * Otherwise the lines about the certificate are divided in two: reasons say why it was refused,
 * details describe the certificate itself.
 */
#include "certificaterejection.h"

#include <QTest>

using namespace qf;

namespace {

// What the client printed, byte for byte, when it met each kind of certificate on an https
// share of Apache on 127.0.0.1, with the listing script on its standard input.
const QByteArray kSelfSigned =
    "WARNING: Untrusted server certificate presented for `127.0.0.1':\n"
    "Issued to: Quillfold Test\n"
    "Issued by: Quillfold Test\n"
    "Certificate is valid from Tue, 15 Dec 2026 09:39:58 GMT to Thu, 14 Jan 2027 09:39:58 GMT\n"
    "Certificate rejected.\n"
    "Could not open collection:\n"
    "Server certificate verification failed: issuer is not trusted\n"
    "dav:/dav/? ls\n"
    "The `ls' command can only be used when connected to the server.\n"
    "Try running `open' first (see `help open' for more details).\n"
    "dav:/dav/? \n";

// Two explanatory lines stand between the warning and the certificate's data here. The failure
// text is written as two literals but is one line of output, naming two causes.
const QByteArray kOtherHost =
    "WARNING: Untrusted server certificate presented for `other.example':\n"
    "Certificate was issued to hostname `other.example' rather than `127.0.0.1'\n"
    "This connection could have been intercepted.\n"
    "Issued to: other.example\n"
    "Issued by: other.example\n"
    "Certificate is valid from Tue, 15 Dec 2026 09:39:59 GMT to Thu, 14 Jan 2027 09:39:59 GMT\n"
    "Certificate rejected.\n"
    "Could not open collection:\n"
    "Server certificate verification failed: certificate issued for a different hostname, "
    "issuer is not trusted\n"
    "dav:/dav/? ls\n"
    "The `ls' command can only be used when connected to the server.\n"
    "Try running `open' first (see `help open' for more details).\n"
    "dav:/dav/? \n";

// Ends at the echoed command, so the result cannot depend on the messages that follow it in the
// other samples.
const QByteArray kExpired =
    "WARNING: Untrusted server certificate presented for `127.0.0.1':\n"
    "Issued to: Expired Test\n"
    "Issued by: Expired Test\n"
    "Certificate is valid from Wed, 01 Jan 2020 00:00:00 GMT to Sat, 01 Feb 2020 00:00:00 GMT\n"
    "Certificate rejected.\n"
    "Could not open collection:\n"
    "Server certificate verification failed: certificate has expired, issuer is not trusted\n"
    "dav:/dav/? ls\n";

} // namespace

class TestCertificateRejection : public QObject
{
    Q_OBJECT
private slots:
    void findsRejection_data();
    void findsRejection();
};

void TestCertificateRejection::findsRejection_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("reasons");
    // A number is enough because the test checks the beginning of each detail line itself.
    QTest::addColumn<int>("details");

    QTest::newRow("self-signed") << kSelfSigned << true << "127.0.0.1"
                                 << QStringList{"Server certificate verification failed: issuer "
                                                "is not trusted"}
                                 << 3;
    // The host is the name in the warning, here the one the certificate was issued to, not the
    // address that was contacted. The failure line stays one reason although it lists two causes
    // after a comma.
    QTest::newRow("issued for another host")
        << kOtherHost << true << "other.example"
        << QStringList{"Certificate was issued to hostname `other.example' rather than "
                       "`127.0.0.1'",
                       "This connection could have been intercepted.",
                       "Server certificate verification failed: certificate issued for a "
                       "different hostname, issuer is not trusted"}
        << 3;
    QTest::newRow("expired") << kExpired << true << "127.0.0.1"
                             << QStringList{"Server certificate verification failed: certificate "
                                            "has expired, issuer is not trusted"}
                             << 3;
    // The warning is not the first line here, and its lines end in carriage return and line feed,
    // which must not remain in the host or the reasons. The sample is copied because replace()
    // changes its object.
    QTest::newRow("command run: prompt and echo before, CRLF")
        << QByteArray(kSelfSigned).replace("\n", "\r\n").prepend("dav:!> \n") << true << "127.0.0.1"
        << QStringList{"Server certificate verification failed: issuer is not trusted"} << 3;
    // Without a quoted name the host stays empty, but the rejection still counts. The one "Issued
    // to" line makes one detail.
    QTest::newRow("certificate without identity")
        << QByteArray("WARNING: Untrusted server certificate presented:\nIssued to: x\n"
                      "Certificate rejected.\nCould not open collection:\n")
        << true << "" << QStringList() << 1;
    // The failure line is enough by itself, even when neither the warning nor "Certificate
    // rejected." was printed.
    QTest::newRow("only the failure line")
        << QByteArray("Could not open collection:\nServer certificate verification failed: "
                      "certificate has expired\n")
        << true << ""
        << QStringList{"Server certificate verification failed: certificate has expired"} << 0;

    // A file can bear the very words of the message. In a listing they are indented and followed
    // by size and date, so they are not the whole line.
    QTest::newRow("plain listing")
        << QByteArray("dav:/dav/> ls\nListing collection `/dav/': succeeded.\n"
                      "        Certificate rejected.                  3  Dec 15 02:24\n")
        << false << "" << QStringList() << 0;
    QTest::newRow("refused connection")
        << QByteArray("Could not connect to `127.0.0.1' on port 18999:\n"
                      "Could not connect to server: Connection refused\n")
        << false << "" << QStringList() << 0;
    // A warning alone does not say how the matter ended, so without a rejection or failure line
    // nothing is reported.
    QTest::newRow("warning cut off before the rejection")
        << QByteArray("WARNING: Untrusted server certificate presented for `h':\nIssued to: x\n")
        << false << "" << QStringList() << 0;
    QTest::newRow("empty") << QByteArray() << false << "" << QStringList() << 0;
}

void TestCertificateRejection::findsRejection()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, found);
    QFETCH(QString, host);
    QFETCH(QStringList, reasons);
    QFETCH(int, details);

    const std::optional<CertificateRejection> rejection = findCertificateRejection(output);
    QCOMPARE(rejection.has_value(), found);
    // Rows that expect no rejection end here; reading an empty optional would be undefined
    // behaviour.
    if (!rejection)
        return;
    QCOMPARE(rejection->host, host);
    QCOMPARE(rejection->reasons, reasons);
    QCOMPARE(rejection->details.size(), details);
    // Catches a line put into the wrong list: "Certificate was issued to hostname" and
    // "Certificate rejected." match neither beginning.
    for (const QString &line : rejection->details)
        QVERIFY(line.startsWith(QLatin1String("Issued ")) ||
                line.startsWith(QLatin1String("Certificate is valid from ")));
}

// The function works on bytes alone, so no application object is created.
QTEST_APPLESS_MAIN(TestCertificateRejection)
#include "tst_certificaterejection.moc"
