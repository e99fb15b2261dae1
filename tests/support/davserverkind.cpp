// The kinds of share DavServer runs, and what each of them cannot do. Every limitation
// here was found with the real client against the server as the fixture configures it, and
// tst_davserver checks each one both ways, so that a server that learns the feature (or
// loses it) shows up as a failing row rather than as a test that quietly skips.

#include "davserver.h"

#include <QtGlobal>

namespace qf::test {

namespace {

// Characters the client escapes in the path it asks for; a server that sends them
// unescaped in its hrefs makes the client's "is this a collection?" check miss.
const QString kUnescapedByApacheAndNginx = QStringLiteral("!$&'()*+,;=:@");
const QString kUnescapedByLighttpd = QStringLiteral("!()*");

QChar firstOf(const QString &name, const QString &characters)
{
    for (const QChar c : name) {
        if (characters.contains(c))
            return c;
    }
    return {};
}

bool holdsControlCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The name with control characters and bytes that are not UTF-8 written as \xNN, for a
// message on one line.
QString printable(const QString &name)
{
    QString text;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (c.unicode() >= 0xdc80 && c.unicode() <= 0xdcff) // a byte that is not UTF-8
            text += QStringLiteral("\\x%1").arg(c.unicode() - 0xdc00, 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

QString serverName(DavServer::Kind kind)
{
    switch (kind) {
    case DavServer::Kind::Nginx:
        return QStringLiteral("nginx");
    case DavServer::Kind::Lighttpd:
        return QStringLiteral("lighttpd");
    case DavServer::Kind::Apache:
        break;
    }
    return QStringLiteral("Apache");
}

// A byte of a name that is not UTF-8 stands as U+DC80..U+DCFF (see rawtext.h).
bool holdsRawByte(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() >= 0xdc80 && c.unicode() <= 0xdcff)
            return true;
    }
    return false;
}

QString storeNameLimitation(DavServer::Kind kind, const QString &name)
{
    // lighttpd's default "url-ctrls-reject": a request whose path holds a byte 0x01-0x1F or
    // 0x7F, escaped or not, gets 400 Bad Request (PUT, MKCOL, PROPFIND, GET alike).
    if (kind == DavServer::Kind::Lighttpd && holdsControlCharacter(name))
        return QStringLiteral("lighttpd answers 400 Bad Request to a path holding a control "
                              "character, so it cannot store or serve \"%1\"")
            .arg(printable(name));
    // The client sends such a byte escaped (as %e9); lighttpd finds no file by that path.
    if (kind == DavServer::Kind::Lighttpd && holdsRawByte(name))
        return QStringLiteral("lighttpd answers 404 Not Found to a PUT whose path is not UTF-8, "
                              "so it cannot store \"%1\"")
            .arg(printable(name));
    return {};
}

QString cdLimitation(DavServer::Kind kind, const QString &name)
{
    if (const QString stored = storeNameLimitation(kind, name); !stored.isEmpty())
        return stored;
    const QChar bad = firstOf(name, kind == DavServer::Kind::Lighttpd ? kUnescapedByLighttpd
                                                                      : kUnescapedByApacheAndNginx);
    if (bad.isNull())
        return {};
    return QStringLiteral("%1 leaves '%2' unescaped in its hrefs, so the client's cd and rmcol "
                          "do not find the folder \"%3\" (\"Did not find a collection "
                          "resource\", \"can only be used to delete collections\")")
        .arg(serverName(kind), bad, printable(name));
}

} // namespace

DavServer::Kind DavServer::kindFromEnvironment()
{
    const QString name = qEnvironmentVariable("QUILLFOLD_DAV_SERVER");
    if (name.isEmpty())
        return Kind::Apache;
    if (const std::optional<Kind> kind = kindFromName(name))
        return *kind;
    qFatal("QUILLFOLD_DAV_SERVER is \"%s\"; expected apache, nginx or lighttpd", qPrintable(name));
}

std::optional<DavServer::Kind> DavServer::kindFromName(const QString &name)
{
    for (const Kind kind : allKinds()) {
        if (name == kindName(kind))
            return kind;
    }
    return std::nullopt;
}

QString DavServer::kindName(Kind kind)
{
    return serverName(kind).toLower();
}

QList<DavServer::Kind> DavServer::allKinds()
{
    return {Kind::Apache, Kind::Nginx, Kind::Lighttpd};
}

QString DavServer::limitation(Feature feature, const QString &name) const
{
    switch (feature) {
    case Feature::ExecutableProperty:
        // Only mod_dav_fs sends Apache's "executable" property; nginx's dav-ext and
        // lighttpd's mod_webdav know no such property.
        if (m_kind == Kind::Apache)
            return {};
        return serverName(m_kind) +
               QStringLiteral(" reports no executable property: the client's ls shows no '*'");
    case Feature::FolderCdAndRmcol:
        return cdLimitation(m_kind, name);
    case Feature::StoreName:
        return storeNameLimitation(m_kind, name);
    }
    return {};
}

} // namespace qf::test
