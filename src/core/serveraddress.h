#pragma once

#include <QString>

#include <optional>

namespace qf {

// The server address as typed in the connection settings, checked and put into the form
// the client can parse: cadaver refuses an address whose path holds a raw blank or raw
// UTF-8 ("Could not parse URL"), so those bytes are percent-encoded here.
struct ServerAddressCheck
{
    bool ok = false;
    QString address; // the address to store and hand to the client; empty text stays empty
    QString message; // why the address was refused, when it was
};

// Accepts an empty text (no server yet), or `http://` or `https://` (any case), a host name,
// an IPv4 address or an IPv6 address in brackets, an optional port from 1 to 65535, and a
// path. Refuses user names and passwords in the address (they would show in the process
// list), queries and fragments (the client drops them), and anything else the client cannot
// take. In the path, bytes outside the characters a URL path may hold are percent-encoded
// (upper-case hex); "%XX" that is already there stays. A non-ASCII host name becomes its
// ASCII (punycode) form. The text is first trimmed of characters below 33 at both ends.
ServerAddressCheck checkServerAddress(const QString &typed);

// The host part of an address as the client takes it when it looks for its ~/.netrc entry:
// the text between "//" and the path, without a user part and a port, exactly as written
// (brackets of an IPv6 address included). Empty when the address has no host.
QString serverHost(const QString &address);

// Where a TLS connection to the server goes: the host without IPv6 brackets and the port
// (443 when the address names none). None unless the address is an https:// address the
// check above accepts.
struct ServerEndpoint
{
    QString host;
    quint16 port = 0;
};
std::optional<ServerEndpoint> httpsEndpoint(const QString &address);

} // namespace qf
