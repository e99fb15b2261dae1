#include "certificaterejection.h"

#include "textutil.h"

namespace qf {

namespace {

const QLatin1String kWarning("WARNING: Untrusted server certificate presented");
const QLatin1String kRejected("Certificate rejected.");
const QLatin1String kFailed("Server certificate verification failed: ");

bool isDetail(const QString &line)
{
    return line.startsWith(QLatin1String("Issued to: ")) ||
           line.startsWith(QLatin1String("Issued by: ")) ||
           line.startsWith(QLatin1String("Certificate is valid from "));
}

// The name in "WARNING: Untrusted server certificate presented for `NAME':"; the client
// leaves it out when the certificate names no identity.
QString presentedFor(const QString &line)
{
    const QLatin1String opening(" for `");
    const qsizetype start = line.indexOf(opening);
    if (start < 0 || !line.endsWith(QLatin1String("':")))
        return {};
    const qsizetype from = start + opening.size();
    return line.mid(from, line.size() - 2 - from);
}

} // namespace

std::optional<CertificateRejection> findCertificateRejection(const QByteArray &output)
{
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    CertificateRejection found;
    bool warned = false;
    bool rejected = false;
    bool failed = false;
    for (const QString &raw : lines) {
        const QString line = trimControl(raw);
        if (line.startsWith(kWarning)) {
            if (warned)
                continue; // the client asks once per connection; the first one tells it all
            warned = true;
            found.host = presentedFor(line);
        } else if (warned && !rejected) {
            // Between the warning and the rejection the client describes the certificate
            // and, for a certificate of another host, says so in two lines of their own.
            if (line == kRejected)
                rejected = true;
            else if (isDetail(line))
                found.details << line;
            else if (!line.isEmpty())
                found.reasons << line;
        } else if (line.startsWith(kFailed) && !failed) {
            failed = true;
            found.reasons << line;
        }
    }
    if (!(warned && rejected) && !failed)
        return std::nullopt;
    return found;
}

} // namespace qf
