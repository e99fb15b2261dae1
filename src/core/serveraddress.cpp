/*
 * Checks a typed server address and rebuilds it from its parts in a form the client can parse. One
 * parser splits the trimmed text into scheme, host, port and path; it stops at the first broken
 * rule and reports a reason code, which the address check turns into a translated message. The TLS
 * endpoint lookup runs the same parser but drops the reason. The netrc host lookup does not use
 * it: it scans the address more loosely and returns the host as written.
 */
#include "serveraddress.h"

#include "textutil.h"
#include "translation.h"

#include <QUrl>

#include <algorithm>

namespace qf {

namespace {

// Filled by parse(), which returns it only when scheme and host are non-empty; the path is either
// empty or begins with "/".
struct Parts
{
    QString scheme; // lower case
    QString host;   // brackets of an IPv6 address included
    int port = 0;   // 0 when the address names none
    QString path;   // percent-encoded
};

bool isAsciiAlnum(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters a URL path may hold as they are: unreserved, sub-delims, ':', '@' and '/'.
// The client's URL parser stops at anything else and refuses the address.
bool keepsInPath(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("-._~!$&'()*+,;=:@/").contains(c);
}

// Works on UTF-8 bytes, not characters, so "ü" becomes "%C3%BC". A percent sign before two hex
// digits is kept, so that an encoded path is not encoded twice; any other becomes "%25", as "50%"
// gives "50%25".
QString encodePath(const QString &path)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = path.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool escaped = c == '%' && i + 2 < bytes.size() && isHexDigit(bytes.at(i + 1)) &&
                             isHexDigit(bytes.at(i + 2));
        if (keepsInPath(c) || escaped) {
            out += c;
            continue;
        }
        // Where char is signed, a byte above 127 is negative, and shifting it unconverted would
        // index before the start of the table.
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0f];
    }
    return QString::fromLatin1(out);
}

enum class Refusal
{
    Scheme,
    User,
    Query,
    Host,
    Port
};

QString refusalText(Refusal why)
{
    switch (why) {
    case Refusal::Scheme:
        return tr("tconfigform.saddrscheme",
                  "The address must begin with https:// or http://, for example "
                  "https://nas.example/dav/.");
    case Refusal::User:
        return tr("tconfigform.saddruser",
                  "Leave the login and the password out of the address and enter them in their "
                  "own fields.");
    case Refusal::Query:
        return tr("tconfigform.saddrquery",
                  "The address cannot hold \"?\" or \"#\". In a folder name, write them as %3F "
                  "and %23.");
    case Refusal::Port:
        return tr("tconfigform.saddrport",
                  "The port after the server name must be a number from 1 to 65535.");
    // Leaves the switch for the host text below, which is thus also the fallback that gives every
    // path a return value.
    case Refusal::Host:
        break;
    }
    return tr("tconfigform.saddrhost",
              "After \"//\" the address needs the server's name or IP address, without blanks.");
}

// Tests characters only, so an IPv4 address passes too. The host must already be in its ASCII
// form, because letters outside ASCII fail here.
bool validHostName(const QString &host)
{
    return !host.isEmpty() && std::all_of(host.cbegin(), host.cend(), [](QChar c) {
        return isAsciiAlnum(c) || c == QLatin1Char('-') || c == QLatin1Char('.') ||
               c == QLatin1Char('_');
    });
}

// Looks at characters and does not count groups; the required colon keeps a bracketed IPv4 address
// or name out.
bool validIpv6(const QString &inner)
{
    return inner.contains(QLatin1Char(':')) &&
           std::all_of(inner.cbegin(), inner.cend(), [](QChar c) {
               // The range test must come before the cast: U+0141 cut down to one byte would be
               // 0x41, the hex digit "A".
               return c.unicode() < 128 && (isHexDigit(char(c.unicode())) ||
                                            c == QLatin1Char(':') || c == QLatin1Char('.'));
           });
}

// Splits and checks the trimmed, non-empty text.
std::optional<Parts> parse(const QString &text, Refusal *failure)
{
    auto fail = [failure](Refusal why) {
        *failure = why;
        return std::nullopt;
    };
    const qsizetype separator = text.indexOf(QLatin1String("://"));
    Parts parts;
    // A missing separator (-1) and one at the very start (0) both leave the scheme empty, which
    // the next test refuses. The code after it can therefore rely on a real separator position.
    parts.scheme = separator > 0 ? text.left(separator).toLower() : QString();
    if (parts.scheme != QLatin1String("http") && parts.scheme != QLatin1String("https"))
        return fail(Refusal::Scheme);

    const QString rest = text.mid(separator + 3);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const QString path = slash < 0 ? QString() : rest.mid(slash);
    if (authority.contains(QLatin1Char('@')))
        return fail(Refusal::User);
    if (rest.contains(QLatin1Char('?')) || rest.contains(QLatin1Char('#')))
        return fail(Refusal::Query);

    QString portText;
    bool hasPort = false;
    // The colons inside the brackets are not port separators, so the port is looked for only after
    // "]". For "[::1]:8443", close is 4, the inner text is "::1", the host "[::1]" and the port
    // text "8443".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0 || !validIpv6(authority.mid(1, close - 1)))
            return fail(Refusal::Host);
        parts.host = authority.left(close + 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))
            return fail(Refusal::Host);
        hasPort = !after.isEmpty();
        portText = after.mid(1);
    } else {
        // An IPv6 address without brackets is split at its last colon: "fe80::1" gives the host
        // "fe80:", which the name check refuses for its colon.
        const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
        parts.host = colon < 0 ? authority : authority.left(colon);
        hasPort = colon >= 0;
        portText = authority.mid(colon + 1);
        const bool ascii = std::all_of(parts.host.cbegin(), parts.host.cend(),
                                       [](QChar c) { return c.unicode() < 128; });
        // toAce() gives an empty result for a name it cannot convert, and validHostName() then
        // refuses that.
        if (!ascii)
            parts.host = QString::fromLatin1(QUrl::toAce(parts.host));
        if (!validHostName(parts.host))
            return fail(Refusal::Host);
    }

    if (hasPort) {
        bool ok = false;
        // toInt() alone would also take a sign or blanks, as in "+443". A colon with nothing after
        // it is refused, and a number too large for an int leaves ok false.
        const bool digits = !portText.isEmpty() && std::all_of(portText.cbegin(), portText.cend(),
                                                               [](QChar c) { return c.isDigit(); });
        parts.port = digits ? portText.toInt(&ok) : 0;
        if (!ok || parts.port < 1 || parts.port > 65535)
            return fail(Refusal::Port);
    }
    parts.path = encodePath(path);
    return parts;
}

} // namespace

ServerAddressCheck checkServerAddress(const QString &typed)
{
    const QString text = trimControl(typed);
    // An empty text is accepted before parsing, since parse() would refuse it for its missing
    // scheme.
    if (text.isEmpty())
        return {true, QString(), QString()};
    Refusal failure = Refusal::Host;
    const std::optional<Parts> parts = parse(text, &failure);
    if (!parts)
        return {false, QString(), refusalText(failure)};
    QString address = parts->scheme + QLatin1String("://") + parts->host;
    if (parts->port)
        address += QLatin1Char(':') + QString::number(parts->port);
    return {true, address + parts->path, QString()};
}

QString serverHost(const QString &address)
{
    // The client's URL parser: an optional scheme, then "//" and the authority up to the
    // next "/"; a user part ends with "@"; the port starts at the last ":" (after the "]"
    // of an IPv6 address).
    qsizetype start = 0;
    if (!address.isEmpty() && address.at(0).isLetter() && address.at(0).unicode() < 128) {
        qsizetype p = 0;
        while (p < address.size() &&
               (isAsciiAlnum(address.at(p)) || QStringView(u"+-.").contains(address.at(p))))
            ++p;
        if (p < address.size() && address.at(p) == QLatin1Char(':'))
            start = p + 1;
    }
    if (!QStringView(address).mid(start).startsWith(QLatin1String("//")))
        return {};
    start += 2;
    qsizetype end = address.indexOf(QLatin1Char('/'), start);
    if (end < 0)
        end = address.size();
    QStringView authority = QStringView(address).mid(start, end - start);
    // The user part goes before the port is looked for: in "me:pw@nas" the last colon belongs to
    // the user part and would cut the host off.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        return close < 0 ? QString() : authority.left(close + 1).toString();
    }
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    return (colon < 0 ? authority : authority.left(colon)).toString();
}

std::optional<ServerEndpoint> httpsEndpoint(const QString &address)
{
    Refusal failure = Refusal::Host;
    const QString text = trimControl(address);
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<Parts> parts = parse(text, &failure);
    // A plain http address gives no endpoint, even though the address check accepts it.
    if (!parts || parts->scheme != QLatin1String("https"))
        return std::nullopt;
    QString host = parts->host;
    // parse() ends a bracketed host at its "]", so dropping one character at each end is enough:
    // "[::1]" becomes "::1".
    if (host.startsWith(QLatin1Char('[')))
        host = host.mid(1, host.size() - 2);
    // The cast loses nothing, as parse() limits the port to 65535; 0 means that none was named.
    return ServerEndpoint{host, quint16(parts->port ? parts->port : 443)};
}

} // namespace qf
