/*
 * Runs a private Apache over TLS from a temporary folder, with a certificate that the openssl
 * program makes at each start. start() lays out the folders, the password file and one sample
 * file, then makes the certificate, reads its details back and launches the server, in that order
 * because each step uses what the one before left on disk. Files needed for running sit under
 * run/, and the served tree under www/. m_pid is set once a server is up, and stop() uses it to
 * end that server; 0 stands for none.
 */
#include "tlsshare.h"

#include "davserver.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimeZone>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <optional>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf::test {

namespace {

// The limit for one wait, not for a whole call: stop() can use it twice, once for the process and
// once for the port.
constexpr int kWaitMs = 10000;
constexpr int kStartAttempts = 5;

// The flush is part of the result because write() may only fill a buffer, so a full disk could
// otherwise pass unnoticed.
bool writeWhole(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size() && file.flush();
}

// A file that cannot be opened gives the same empty result as an empty one. launch() relies on
// this while the pid file does not exist yet: empty text converts to pid 0.
QByteArray readWhole(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs openssl with `arguments`; its standard output, or nothing with `error` set.
std::optional<QByteArray> openssl(const QStringList &arguments, QString *error)
{
    QProcess process;
    // With no input to read, openssl cannot sit waiting for an answer to a prompt.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("openssl %1 failed: %2 %3")
                         .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                              QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// "notBefore=Jan  1 00:00:00 2020 GMT" -> 2020-01-01T00:00:00Z
QDateTime opensslDate(const QByteArray &output, const QByteArray &key)
{
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith(key + '='))
            continue;
        // openssl pads a one-digit day with a second blank. simplified() turns "Jan  1" into "Jan
        // 1", which the single blank in the format matches.
        const QString text = QString::fromLatin1(line.mid(key.size() + 1)).simplified();
        QDateTime time = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
        // GMT is only literal text in the format, so the parsed time counts as local. This
        // relabels it as UTC and leaves the clock reading as it is, where a conversion would shift
        // it.
        time.setTimeSpec(Qt::UTC);
        return time;
    }
    return {};
}

// Only root may give a file to another account, so for an ordinary user this does nothing and the
// folder stays theirs. A failed chown warns but does not stop the start.
void handOver(const QString &path)
{
    if (::geteuid() != 0)
        return;
    if (const passwd *www = ::getpwnam("www-data")) {
        if (::chown(QFile::encodeName(path).constData(), www->pw_uid, www->pw_gid) != 0)
            qWarning("TlsShare: cannot hand %s to www-data", qPrintable(path));
    }
}

constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;

} // namespace

TlsShare::TlsShare(Certificate kind)
    : m_kind(kind), m_root(QDir::tempPath() + QStringLiteral("/quillfold-tls-XXXXXX"))
{
}

TlsShare::~TlsShare()
{
    stop();
}

QString TlsShare::url() const
{
    return QStringLiteral("https://127.0.0.1:%1/dav/").arg(m_port);
}

QString TlsShare::subject() const
{
    switch (m_kind) {
    case Certificate::SelfSigned:
        return QStringLiteral("Quillfold Test");
    case Certificate::OtherHost:
        return QStringLiteral("other.example");
    case Certificate::Expired:
        break;
    }
    return QStringLiteral("Expired Test");
}

QString TlsShare::runFile(const QString &name) const
{
    return m_root.path() + QStringLiteral("/run/") + name;
}

// Leaves key.pem and cert.pem in run/. The key is written without a passphrase (-nodes), so nobody
// has to type one when Apache loads it. Two kinds need a single openssl call; the expired one goes
// through a small CA.
bool TlsShare::makeCertificate(QString *error)
{
    const QString key = runFile(QStringLiteral("key.pem"));
    const QString cert = runFile(QStringLiteral("cert.pem"));
    const QString subject = QStringLiteral("/CN=") + this->subject();
    if (m_kind != Certificate::Expired) {
        const QString names = m_kind == Certificate::SelfSigned
                                  ? QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")
                                  : QStringLiteral("subjectAltName=DNS:other.example");
        return openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                        cert, "-days", "30", "-subj", subject, "-addext", names},
                       error)
            .has_value();
    }
    // `openssl req` cannot date a certificate in the past; a one-off CA signing its own
    // request can.
    const QString ca = runFile(QStringLiteral("ca"));
    QDir().mkpath(ca);
    const QByteArray config =
        "[ca]\ndefault_ca = local\n[local]\ndatabase = " + QFile::encodeName(ca) +
        "/index.txt\nserial = " + QFile::encodeName(ca) +
        "/serial\nnew_certs_dir = " + QFile::encodeName(ca) +
        "\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n"
        "unique_subject = no\n[any]\ncommonName = supplied\n";
    const QString request = ca + QStringLiteral("/request.csr");
    // The CA command needs its config, an index and a serial number on disk before it runs, hence
    // the order of the chain. The index starts empty as nothing has been issued. Signing with the
    // key that made the request gives a self-signed result.
    return writeWhole(ca + QStringLiteral("/ca.cnf"), config) &&
           writeWhole(ca + QStringLiteral("/index.txt"), {}) &&
           writeWhole(ca + QStringLiteral("/serial"), "01\n") &&
           openssl({"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", request,
                    "-subj", subject, "-addext", "subjectAltName=IP:127.0.0.1"},
                   error) &&
           openssl({"ca", "-batch", "-notext", "-config", ca + QStringLiteral("/ca.cnf"),
                    "-selfsign", "-keyfile", key, "-startdate", "20200101000000Z", "-enddate",
                    "20200201000000Z", "-in", request, "-out", cert},
                   error);
}

bool TlsShare::readCertificate(QString *error)
{
    const QString cert = runFile(QStringLiteral("cert.pem"));
    m_pem = readWhole(cert);
    const std::optional<QByteArray> fingerprint =
        openssl({"x509", "-noout", "-fingerprint", "-sha256", "-in", cert}, error);
    const std::optional<QByteArray> dates =
        openssl({"x509", "-noout", "-startdate", "-enddate", "-in", cert}, error);
    if (!fingerprint || !dates)
        return false;
    // "sha256 Fingerprint=AB:CD:..."
    m_fingerprint = QString::fromLatin1(fingerprint->mid(fingerprint->indexOf('=') + 1).trimmed());
    m_notBefore = opensslDate(*dates, "notBefore");
    m_notAfter = opensslDate(*dates, "notAfter");
    // Both openssl calls can succeed and still print something the parsing does not understand, so
    // each value is checked before tests compare against it.
    if (m_pem.isEmpty() || m_fingerprint.isEmpty() || !m_notBefore.isValid() ||
        !m_notAfter.isValid()) {
        if (error)
            *error = QStringLiteral("cannot read the certificate back: ") +
                     QString::fromLatin1(*fingerprint + *dates);
        return false;
    }
    return true;
}

bool TlsShare::launch(QString *error)
{
    QFile templ(QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/httpd-tls.conf.in"));
    if (!templ.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + templ.fileName();
        return false;
    }
    QString apache = QStandardPaths::findExecutable(QStringLiteral("apache2"));
    // /usr/sbin is often missing from an ordinary user's PATH, so it is searched by name as a
    // second try.
    if (apache.isEmpty())
        apache = QStandardPaths::findExecutable(QStringLiteral("apache2"),
                                                {QStringLiteral("/usr/sbin")});
    const QString pidFile = runFile(QStringLiteral("httpd.pid"));
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // The port is free only at the moment of asking. Another program can take it before Apache
        // binds it, so each attempt picks a new one.
        m_port = DavServer::freePort();
        QString config = QString::fromUtf8(templ.readAll());
        // Rewinds the template, or a second attempt would read nothing and write an empty config.
        templ.seek(0);
        config.replace(QStringLiteral("@ROOT@"), m_root.path());
        config.replace(QStringLiteral("@PORT@"), QString::number(m_port));
        config.replace(QStringLiteral("@CERT@"), QStringLiteral("cert.pem"));
        const QString configPath = runFile(QStringLiteral("httpd.conf"));
        if (!writeWhole(configPath, config.toUtf8()))
            return false;
        // A pid file left by an earlier run would let the wait below pick up the wrong process.
        QFile::remove(pidFile);

        QProcess launcher;
        launcher.setStandardInputFile(QProcess::nullDevice());
        launcher.setProcessChannelMode(QProcess::MergedChannels);
        launcher.start(apache, {"-f", configPath, "-k", "start"});
        if (!launcher.waitForFinished(kWaitMs)) {
            launcher.kill();
            launcher.waitForFinished();
        }
        // Apache may report a failed bind on its output or in its log, so both are searched and
        // both go into the error text.
        const QString said = QString::fromLocal8Bit(launcher.readAll()) +
                             QString::fromLocal8Bit(readWhole(runFile("error.log")));
        if (launcher.exitStatus() != QProcess::NormalExit || launcher.exitCode() != 0) {
            if (said.contains(QLatin1String("Address already in use")))
                continue; // another program took the port in the meantime
            if (error)
                *error = QStringLiteral("apache2 did not start: ") + said;
            return false;
        }
        // The launcher returns once the server has gone to the background, which does not mean it
        // is ready. It counts as up when the pid file holds a number, that process lives and the
        // port answers.
        const QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            const pid_t pid = readWhole(pidFile).trimmed().toInt();
            if (pid > 0 && DavServer::processAlive(pid) && DavServer::portAnswers(m_port)) {
                m_pid = pid;
                return true;
            }
            QThread::msleep(20);
        }
        if (error)
            *error = QStringLiteral("apache2 did not answer: ") +
                     QString::fromLocal8Bit(readWhole(runFile("error.log")));
        // Records whatever pid there is so that stop() can end a server that started but never
        // answered.
        m_pid = readWhole(pidFile).trimmed().toInt();
        stop();
        return false;
    }
    if (error)
        *error = QStringLiteral("every port tried was taken");
    return false;
}

bool TlsShare::start(QString *error)
{
    if (DavServer::processAlive(m_pid))
        return true;
    if (!m_root.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder");
        return false;
    }
    // Parents come before children, the empty entry being the root itself. The mode is set
    // explicitly because a temporary folder is open to its owner alone, which would shut out a
    // server running as www-data.
    for (const char *sub : {"", "/run", "/www", "/www/dav"}) {
        const QString path = m_root.path() + QLatin1String(sub);
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, kFolderMode))
            return false;
        handOver(path);
    }
    // The {SHA} form of a password file holds the raw SHA-1 digest in base64, not its hex text.
    const QByteArray digest =
        QCryptographicHash::hash(password().toUtf8(), QCryptographicHash::Sha1).toBase64();
    const QString proof = m_root.path() + QStringLiteral("/www/dav/proof.txt");
    if (!writeWhole(runFile(QStringLiteral("htpasswd")),
                    user().toUtf8() + ":{SHA}" + digest + '\n') ||
        !writeWhole(proof, "over TLS"))
        return false;
    // Unlike the folders, these files are not handed over, so a server under another account reads
    // them through the permission for others.
    QFile::setPermissions(runFile(QStringLiteral("htpasswd")),
                          QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QFile::setPermissions(proof, QFileDevice::ReadOwner | QFileDevice::ReadOther);
    return makeCertificate(error) && readCertificate(error) && launch(error);
}

void TlsShare::stop()
{
    const pid_t pid = m_pid;
    // Cleared before anything else, so a second call, such as the destructor's after an explicit
    // stop(), finds no server to signal.
    m_pid = 0;
    if (!DavServer::processAlive(pid))
        return;
    ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(kWaitMs);
    while (DavServer::processAlive(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    if (DavServer::processAlive(pid))
        ::kill(-pid, SIGKILL); // "-k start" made it the leader of its own process group
    // Child processes can hold the listening socket a little longer than the parent lives, so the
    // port gets a fresh time limit of its own.
    deadline.setRemainingTime(kWaitMs);
    while (DavServer::portAnswers(m_port) && !deadline.hasExpired())
        QThread::msleep(10);
}

} // namespace qf::test
