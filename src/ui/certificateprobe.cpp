#include "certificateprobe.h"

#include "translation.h"

#include <QNetworkProxy>
#include <QSslSocket>

namespace qf {

CertificateProbe::CertificateProbe(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
}

void CertificateProbe::start(const QString &host, quint16 port, Done done, int timeoutMs)
{
    m_done = std::move(done);
    if (!QSslSocket::supportsSsl()) {
        finish(qf::tr("unit1.snotls", "This computer's Qt has no TLS support."));
        return;
    }
    m_socket = new QSslSocket(this);
    // The client connects directly, so the certificate to show is the one it was shown.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    connect(m_socket, &QSslSocket::sslErrors, this, [this] {
        // Not ignoring the errors ends the handshake; the chain is already there.
        m_chain = m_socket->peerCertificateChain();
        finish({});
    });
    connect(m_socket, &QSslSocket::encrypted, this, [this] {
        m_chain = m_socket->peerCertificateChain();
        finish({});
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this] { finish(m_socket->errorString()); });
    connect(&m_timer, &QTimer::timeout, this, [this] {
        finish(qf::tr("unit1.sprobetimeout", "The server did not answer in time."));
    });
    m_timer.start(timeoutMs);
    m_socket->connectToHostEncrypted(host, port);
}

void CertificateProbe::finish(const QString &error)
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer.stop();
    // Out of the socket's own signal first: the receiver may open a modal box, and the
    // socket must not be torn down while it is still inside its handshake.
    QMetaObject::invokeMethod(
        this,
        [this, error] {
            if (m_socket)
                m_socket->abort();
            if (m_done)
                m_done(m_chain, m_chain.isEmpty() ? error : QString());
        },
        Qt::QueuedConnection);
}

} // namespace qf
