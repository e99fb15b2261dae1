/*
 * Turns a refused server certificate into a notice: a text that explains the refusal and shell
 * commands that make the system trust the certificate. The server address gives host and port,
 * which also name the file the certificate goes into. What follows depends on the chain: with
 * certificates in hand they are described and the last is written into the commands, otherwise the
 * commands fetch one from the server. Advice on a wrong name or on dates is added from the
 * client's own words, whichever way the chain went.
 */
#include "certificatenotice.h"

#include "serveraddress.h"
#include "translation.h"

#include <QCryptographicHash>
#include <QDateTime>

namespace qf {

namespace {

// The time is converted first because the quoted 'UTC' is fixed text, not a zone worked out from
// the value.
QString utc(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

// True when at least one word occurs in at least one reason. The match is a case-sensitive
// substring search, so the words must be spelled as the client prints them; no reasons give false.
bool saysAny(const QStringList &reasons, std::initializer_list<const char *> words)
{
    for (const QString &reason : reasons) {
        for (const char *word : words) {
            if (reason.contains(QLatin1String(word)))
                return true;
        }
    }
    return false;
}

QString describe(const QSslCertificate &certificate)
{
    return qf::tr("unit1.scertissuedto", "Issued to: %1").arg(certificate.subjectDisplayName()) +
           QLatin1Char('\n') +
           qf::tr("unit1.scertissuedby", "Issued by: %1").arg(certificate.issuerDisplayName()) +
           QLatin1Char('\n') +
           qf::tr("unit1.scertfingerprint", "SHA-256 fingerprint: %1")
               .arg(sha256Fingerprint(certificate)) +
           QLatin1Char('\n') +
           qf::tr("unit1.scertvalid", "Valid from %1 to %2")
               .arg(utc(certificate.effectiveDate()), utc(certificate.expiryDate()));
}

// The certificate to trust is the top of what the server sent: its own certificate when it
// is self-signed, else the issuer it sent along.
QString commandsFor(const QSslCertificate &anchor, const QString &file)
{
    // The quotes around EOF keep the shell from expanding anything in the certificate's text. The
    // PEM text ends in a line break, which puts the closing EOF on a line of its own, as the shell
    // requires.
    return QStringLiteral("cat > %1 <<'EOF'\n").arg(file) + QString::fromLatin1(anchor.toPem()) +
           QStringLiteral("EOF\nupdate-ca-certificates\n");
}

// Without the certificate in hand, the commands fetch it themselves and show its
// fingerprint before the system takes it.
QString fetchingCommandsFor(const QString &host, quint16 port, const QString &file)
{
    // An IPv6 address needs brackets to set its colons apart from the port's: "::1" with port 443
    // becomes "[::1]:443".
    const QString target =
        host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // Input from /dev/null ends the openssl session, which would otherwise wait for the terminal.
    // The second openssl call reads the saved file, so the fingerprint shown is that of the
    // certificate about to be installed.
    return QStringLiteral("openssl s_client -connect %1:%2 </dev/null 2>/dev/null | openssl x509 "
                          "> %3\nopenssl x509 -noout -fingerprint -sha256 -in %3\n"
                          "update-ca-certificates\n")
        .arg(target, QString::number(port), file);
}

} // namespace

QString sha256Fingerprint(const QSslCertificate &certificate)
{
    // The 32 bytes become pairs of capital hex digits joined by colons, the form openssl prints,
    // so both can be compared by eye.
    const QByteArray hex = certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper();
    return QString::fromLatin1(hex);
}

QString trustedCertificateFile(const QString &host, quint16 port)
{
    QString name;
    for (const QChar c : host) {
        // The name stands unquoted in shell commands and within a path, so every character but
        // ASCII letters, digits, dots and hyphens turns into a hyphen: "::1" with port 443 ends in
        // "quillfold---1-443.crt".
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                           c == QLatin1Char('.') || c == QLatin1Char('-');
        name += plain ? c : QLatin1Char('-');
    }
    // The port keeps two servers on one host apart, and update-ca-certificates takes up only files
    // ending in ".crt".
    return QStringLiteral("/usr/local/share/ca-certificates/quillfold-%1-%2.crt")
        .arg(name, QString::number(port));
}

CertificateNotice certificateNotice(const QString &server, const CertificateRejection &rejection,
                                    const QList<QSslCertificate> &chain, const QString &probeError)
{
    // When the address yields no endpoint, the host the client named and the standard HTTPS port
    // stand in.
    const std::optional<ServerEndpoint> endpoint = httpsEndpoint(server);
    const QString host = endpoint ? endpoint->host : rejection.host;
    const quint16 port = endpoint ? endpoint->port : 443;
    const QString file = trustedCertificateFile(host, port);

    QStringList parts;
    parts << qf::tr("unit1.scertrejected",
                    "The client \"cadaver\" does not trust the certificate of the server %1 "
                    "and did not connect, so the server's folders cannot be listed or copied.")
                 .arg(host);
    if (!rejection.reasons.isEmpty())
        parts << qf::tr("unit1.scertreason", "The client says:") + QLatin1Char('\n') +
                     rejection.reasons.join(QLatin1Char('\n'));

    CertificateNotice notice;
    // The chain runs from the server's own certificate to the topmost one sent. With a single
    // certificate first and last are the same, so it is described once and is also the one to
    // trust.
    if (!chain.isEmpty()) {
        QString certificate = qf::tr("unit1.scertshown", "The certificate the server shows:") +
                              QLatin1Char('\n') + describe(chain.first());
        if (chain.size() > 1)
            certificate += QLatin1String("\n\n") +
                           qf::tr("unit1.scertanchor", "It was issued by this certificate:") +
                           QLatin1Char('\n') + describe(chain.last());
        parts << certificate;
        notice.commands = commandsFor(chain.last(), file);
    } else {
        QString unread =
            qf::tr("unit1.scertunread", "The certificate could not be read: %1").arg(probeError);
        if (!rejection.details.isEmpty())
            unread += QLatin1Char('\n') + rejection.details.join(QLatin1Char('\n'));
        parts << unread;
        notice.commands = fetchingCommandsFor(host, port, file);
    }

    // These checks search the client's untranslated output, so they must not go through tr(). They
    // are independent of each other: a certificate both expired and made for another name gets
    // both paragraphs.
    if (saysAny(rejection.reasons, {"different hostname", "issued to hostname"}))
        parts << qf::tr("unit1.scerthost",
                        "The certificate was made for another name (%1). Trusting it does not "
                        "help with that: use the name it was made for in the address, if that "
                        "name leads to the same server, or have the certificate made for %2.")
                     .arg(rejection.host, host);
    if (saysAny(rejection.reasons, {"expired", "not yet valid"}))
        parts << qf::tr("unit1.scertdates",
                        "The certificate is out of its validity dates. Check this computer's "
                        "date and time; if they are right, the certificate has to be renewed "
                        "on the server. Trusting it does not help with that.");
    parts << qf::tr("unit1.scertwhattodo",
                    "If you know this server, ask its administrator for the SHA-256 "
                    "fingerprint of its certificate (a NAS shows it in its settings). If it is "
                    "the same, this computer can trust the certificate: run the commands under "
                    "\"Show Details...\" as root (for example after \"su -\" or \"sudo -i\"), "
                    "then press OK in the connection settings. \"Copy commands\" puts them on "
                    "the clipboard.");
    notice.text = parts.join(QLatin1String("\n\n"));
    return notice;
}

} // namespace qf
