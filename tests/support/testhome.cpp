/*
 * Keeps a throwaway home folder under the system's temporary path and writes a netrc file into it.
 * writeNetrc() passes login and password through netrcQuote() so that each stays one token, while
 * activate() points HOME at the folder for code that looks there later.
 */
#include "testhome.h"

#include <QDir>
#include <QFile>
#include <QtDebug>

namespace qf::test {

TestHome::TestHome() : m_dir(QDir::tempPath() + QStringLiteral("/quillfold-home-XXXXXX")) {}

QString TestHome::path() const
{
    return m_dir.path();
}

QString TestHome::netrcPath() const
{
    return m_dir.path() + QStringLiteral("/.netrc");
}

QByteArray TestHome::netrcQuote(const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    bool plain = !bytes.isEmpty();
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
            c == '\'' || c == '"' || c == '#') {
            plain = false;
            break;
        }
    }
    if (plain)
        return bytes;
    // An empty value still needs a token of its own, or the reader would take the next word of the
    // file in its place.
    if (bytes.isEmpty())
        return QByteArrayLiteral("\"\"");
    // Each turn takes the longest run of either single quotes or other bytes and wraps it in the
    // other kind of quote. For 'a b the runs are ' and a b, which gives "'"'a b'.
    QByteArray out;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const bool singles = bytes.at(i) == '\'';
        qsizetype end = i;
        while (end < bytes.size() && (bytes.at(end) == '\'') == singles)
            ++end;
        const char quote = singles ? '"' : '\'';
        out += quote + bytes.mid(i, end - i) + quote;
        i = end;
    }
    return out;
}

bool TestHome::writeNetrc(const QString &serverUrl, const QString &login, const QString &password)
{
    const QByteArray text = "default\nlogin " + netrcQuote(login) + "\npassword " +
                            netrcQuote(password) + "\n#server " + serverUrl.toUtf8() + '\n';
    QFile file(netrcPath());
    // Narrow the mode before the password goes in.
    const bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                    file.write(text) == text.size() && file.flush();
    if (!ok)
        qWarning("TestHome: cannot write %s: %s", qPrintable(netrcPath()),
                 qPrintable(file.errorString()));
    return ok;
}

void TestHome::activate()
{
    qputenv("HOME", QFile::encodeName(m_dir.path()));
}

} // namespace qf::test
