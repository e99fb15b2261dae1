#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace qf::test {

// A private Apache WebDAV share over HTTPS on 127.0.0.1 (tests/data/httpd-tls.conf.in) with
// a certificate that openssl makes for it in a temporary folder; nothing is added to the
// system's trusted certificates, so the client refuses it as it would a NAS box's own.
//   url()  https://127.0.0.1:PORT/dav/  Basic auth user()/password()
// What the certificate is, as openssl itself reports it, is there for the tests to compare.
class TlsShare
{
public:
    enum class Certificate
    {
        SelfSigned, // made for 127.0.0.1 and localhost
        OtherHost,  // made for other.example
        Expired,    // made for 127.0.0.1, valid only in January 2020
    };

    explicit TlsShare(Certificate kind = Certificate::SelfSigned);
    ~TlsShare(); // stops the server and removes the folder
    TlsShare(const TlsShare &) = delete;
    TlsShare &operator=(const TlsShare &) = delete;

    // Makes the certificate, starts Apache and waits until it answers. On failure returns
    // false and, when `error` is given, says why.
    bool start(QString *error = nullptr);
    void stop();

    QString url() const;
    quint16 port() const { return m_port; }
    QString user() const { return QStringLiteral("alice"); }
    QString password() const { return QStringLiteral("secret1"); }

    QByteArray certificatePem() const { return m_pem; }
    QString fingerprint() const { return m_fingerprint; } // "AB:CD:…", SHA-256
    QDateTime notBefore() const { return m_notBefore; }   // UTC
    QDateTime notAfter() const { return m_notAfter; }     // UTC
    QString subject() const;                              // the common name

private:
    bool makeCertificate(QString *error);
    bool readCertificate(QString *error);
    bool launch(QString *error);
    QString runFile(const QString &name) const;

    Certificate m_kind;
    QTemporaryDir m_root;
    quint16 m_port = 0;
    pid_t m_pid = 0;
    QByteArray m_pem;
    QString m_fingerprint;
    QDateTime m_notBefore;
    QDateTime m_notAfter;
};

} // namespace qf::test
