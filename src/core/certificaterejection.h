#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// The client refused the server's certificate. Reading its output from a pipe, it never asks
// whether to accept an untrusted certificate: it rejects it, reports why and stays
// unconnected, so every command of the script fails after it.
struct CertificateRejection
{
    QString host;        // the name the certificate was presented for, as the client says it
    QStringList reasons; // the client's lines that say why (another host, not trusted, expired)
    QStringList details; // the client's lines about the certificate: issued to, by, validity
};

// Finds the rejection in the client's output (C locale); none when the output holds none.
std::optional<CertificateRejection> findCertificateRejection(const QByteArray &output);

} // namespace qf
