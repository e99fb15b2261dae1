#pragma once

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QTimer>

#include <functional>

class QSslSocket;

namespace qf {

// Reads the certificates a TLS server presents: connects, shakes hands and takes the chain
// the server sent, also when it cannot be verified, which is the case worth looking at. It
// trusts nothing and sends no request: the connection is dropped right after the handshake.
class CertificateProbe : public QObject
{
    Q_OBJECT
public:
    // Gets the chain (the server's own certificate first) or why there is none.
    using Done = std::function<void(const QList<QSslCertificate> &chain, const QString &error)>;

    explicit CertificateProbe(QObject *parent = nullptr);

    // `done` runs once, from the event loop, never inside start().
    void start(const QString &host, quint16 port, Done done, int timeoutMs = 10000);

private:
    void finish(const QString &error);

    QSslSocket *m_socket = nullptr;
    QTimer m_timer;
    Done m_done;
    QList<QSslCertificate> m_chain;
    bool m_finished = false;
};

} // namespace qf
