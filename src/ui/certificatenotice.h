#pragma once

#include "certificaterejection.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

namespace qf {

// What the window tells the person when the client rejected the server's certificate: what
// happened, the client's reason, the certificate itself, and what can be done about it.
struct CertificateNotice
{
    QString text;     // the message
    QString commands; // shell commands, run as root, that make Debian trust the certificate
};

// `server` is the address the client was given; `chain` what the server presented (empty,
// with `probeError` saying why, when it could not be read).
CertificateNotice certificateNotice(const QString &server, const CertificateRejection &rejection,
                                    const QList<QSslCertificate> &chain, const QString &probeError);

// "AB:CD:…", as `openssl x509 -fingerprint -sha256` prints it.
QString sha256Fingerprint(const QSslCertificate &certificate);

// The file below /usr/local/share/ca-certificates that the commands create for the server.
QString trustedCertificateFile(const QString &host, quint16 port);

} // namespace qf
