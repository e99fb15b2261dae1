#include "connectionproblem.h"

#include "rawtext.h"
#include "serveraddress.h"
#include "translation.h"

namespace qf {

namespace {

struct Sign
{
    const char *words;
    ConnectionProblem problem;
};

// In order: a refused certificate ends with "Could not open collection", a refused login
// with "authentication failed", and either may mention the connection; the more telling
// sign wins.
constexpr Sign kSigns[] = {
    {"Server certificate verification failed", ConnectionProblem::CertificateRefused},
    {"Untrusted server certificate", ConnectionProblem::CertificateRefused},
    {"Authentication required", ConnectionProblem::LoginRefused},
    {"authentication failed", ConnectionProblem::LoginRefused},
    {"Could not authenticate", ConnectionProblem::LoginRefused},
    {"Authentication aborted", ConnectionProblem::LoginRefused},
    {"Could not resolve hostname", ConnectionProblem::HostUnknown},
    {"Could not connect to", ConnectionProblem::Unreachable},
    {"could not connect to server", ConnectionProblem::Unreachable},
    {"Connection refused", ConnectionProblem::Unreachable},
    {"Connection timed out", ConnectionProblem::Unreachable},
    {"No route to host", ConnectionProblem::Unreachable},
    {"not WebDAV-enabled", ConnectionProblem::NotWebDav},
    // Without an address it could parse the client is not connected either: the address
    // is what is wrong, not that there is none.
    {"Could not parse URL", ConnectionProblem::AddressUnreadable},
    {"can only be used when connected to the server", ConnectionProblem::NoServer},
    {"Try running `open' first", ConnectionProblem::NoServer},
};

// Why the client cannot parse the address: the settings' own check names what is wrong
// ("#", "?", a login in it...); an address it would take only after percent-encoding holds
// raw blanks or letters beyond ASCII, which the client refuses.
QString unreadableAddressText(const QString &address)
{
    const ServerAddressCheck check = checkServerAddress(address);
    const QString why =
        !check.ok ? check.message
                  : qf::tr("unit1.saddrencode",
                           "Blanks and letters other than a to z must be written as %XX in it "
                           "(a blank as %20); the connection settings write it that way.");
    return qf::tr("unit1.saddrunreadable",
                  "The client cannot read the server address \"%1\" in ~/.netrc. %2 Enter the "
                  "address again in the connection settings.")
        .arg(visibleText(address), why);
}

} // namespace

ConnectionProblem connectionProblemOf(const QStringList &clientLines)
{
    for (const Sign &sign : kSigns) {
        const QString words = QString::fromLatin1(sign.words);
        for (const QString &line : clientLines) {
            if (line.contains(words))
                return sign.problem;
        }
    }
    return ConnectionProblem::None;
}

QString connectionProblemText(ConnectionProblem problem, const QString &host,
                              const QString &address)
{
    const QString server = host.isEmpty() ? qf::tr("unit1.stheserver", "the server") : host;
    switch (problem) {
    case ConnectionProblem::None:
        return {};
    case ConnectionProblem::NoServer:
        return qf::tr("unit1.snoserver", "No server is set up yet. Enter its address, your "
                                         "login and your password in the connection settings.");
    case ConnectionProblem::AddressUnreadable:
        return unreadableAddressText(address);
    case ConnectionProblem::LoginRefused:
        return qf::tr("unit1.sloginrefused", "%1 refused the login. Check the login and the "
                                             "password in the connection settings.")
            .arg(server);
    case ConnectionProblem::HostUnknown:
        return qf::tr("unit1.shostunknown", "The server name %1 is not known. Check the address "
                                            "in the connection settings, and the network.")
            .arg(server);
    case ConnectionProblem::Unreachable:
        return qf::tr("unit1.sunreachable",
                      "%1 cannot be reached: it refused the connection or did not answer. "
                      "Check the address and the network, and that the server is running.")
            .arg(server);
    case ConnectionProblem::CertificateRefused:
        return qf::tr("unit1.scertrefused",
                      "The certificate of %1 is not trusted, so no connection was made. The "
                      "message about the certificate says what can be done.")
            .arg(server);
    case ConnectionProblem::NotWebDav:
        return qf::tr("unit1.snotwebdav", "The address on %1 is no WebDAV folder. Check the "
                                          "address in the connection settings.")
            .arg(server);
    }
    return {};
}

} // namespace qf
