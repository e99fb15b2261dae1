#include "certificatenotice.h"
#include "certificateprobe.h"
#include "mainwindow.h"
#include "prompter.h"
#include "serveraddress.h"
#include "translation.h"

#include <QTimer>

namespace qf {

void MainWindow::certificateRejected(const QString &server, const CertificateRejection &rejection)
{
    // Every run against that server fails the same way until the person acts: one box is
    // enough, and more would only stand in the way of the settings dialog.
    if (m_certificateExplained)
        return;
    m_certificateExplained = true;

    // The run that reported it goes on at once; the box comes when the certificate is in.
    auto show = [this, server, rejection](const QList<QSslCertificate> &chain,
                                          const QString &error) {
        const CertificateNotice notice = certificateNotice(server, rejection, chain, error);
        prompter().warnWithCommands(this, notice.text, notice.commands);
    };
    const std::optional<ServerEndpoint> endpoint = httpsEndpoint(server);
    if (!endpoint) {
        const QString why = qf::tr("unit1.snohttps", "the server address is no https:// address.");
        QTimer::singleShot(0, this, [show, why] { show({}, why); });
        return;
    }
    auto *probe = new CertificateProbe(this);
    probe->start(endpoint->host, endpoint->port,
                 [probe, show](const QList<QSslCertificate> &chain, const QString &error) {
                     probe->deleteLater();
                     show(chain, error);
                 });
}

} // namespace qf
