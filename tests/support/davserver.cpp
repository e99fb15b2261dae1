#include "davserver.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace qf::test {

namespace {

constexpr int kStartAttempts = 5;
constexpr int kWaitMs = 10000;

QString templatePath()
{
    return QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/httpd.conf.in");
}

QString apacheBinary()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("apache2"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("apache2"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Alive and not a zombie: in a container whose PID 1 does not reap, a stopped Apache
// stays behind as a zombie that kill(pid, 0) still finds.
bool processAlive(pid_t pid)
{
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // "PID (COMMAND) STATE ...": the command may hold blanks and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

pid_t readPid(const QString &pidFile)
{
    QFile file(pidFile);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const long pid = file.readAll().trimmed().toLong(&ok);
    return ok && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

QString tail(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList all = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

bool writeWhole(const QString &path, const QByteArray &content, QFileDevice::Permissions mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool written = file.write(content) == content.size();
    file.close();
    return written && file.error() == QFileDevice::NoError && file.setPermissions(mode);
}

constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;

} // namespace

DavServer::DavServer(const QString &password)
    : m_password(password), m_root(QDir::tempPath() + QStringLiteral("/quillfold-dav-XXXXXX"))
{
}

DavServer::~DavServer()
{
    stop();
}

QString DavServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/dav/").arg(m_port);
}

QString DavServer::slowUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/slow/").arg(m_port);
}

QString DavServer::rootDir() const
{
    return m_root.path();
}

QString DavServer::shareDir() const
{
    return m_root.path() + QStringLiteral("/www/dav");
}

QString DavServer::slowDir() const
{
    return m_root.path() + QStringLiteral("/www/slow");
}

QString DavServer::runFile(const QString &name) const
{
    return m_root.path() + QStringLiteral("/run/") + name;
}

bool DavServer::isRunning() const
{
    return processAlive(m_pid);
}

quint16 DavServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool DavServer::portAnswers(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    ::close(fd);
    return rc == 0;
}

void DavServer::handOver(const QString &path) const
{
    if (::geteuid() != 0)
        return;
    if (const passwd *www = ::getpwnam("www-data")) {
        if (::chown(QFile::encodeName(path).constData(), www->pw_uid, www->pw_gid) != 0)
            qWarning("DavServer: cannot hand %s to www-data", qPrintable(path));
    }
}

bool DavServer::prepare(QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!m_root.isValid())
        return fail(QStringLiteral("cannot create a temporary folder: ") + m_root.errorString());
    const QString root = m_root.path();
    // The folder lands inside double quotes in the Apache configuration, where a quote, a
    // backslash or "${" (an environment variable) would change its meaning.
    if (root.contains(QLatin1Char('"')) || root.contains(QLatin1Char('\\')) ||
        root.contains(QLatin1Char('\n')) || root.contains(QStringLiteral("${")))
        return fail(QStringLiteral("unusable temporary folder name: ") + root);
    if (::geteuid() == 0 && !::getpwnam("www-data"))
        return fail(QStringLiteral("running as root, but there is no user www-data for Apache"));

    QDir dir(root);
    for (const char *sub : {"run", "www", "www/dav", "www/slow"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        if (!dir.mkpath(QLatin1String(sub)) || !QFile::setPermissions(path, kFolderMode))
            return fail(QStringLiteral("cannot create ") + path);
        handOver(path);
    }
    // mkdtemp makes the folder 0700; the workers must be able to pass through it.
    if (!QFile::setPermissions(root, kFolderMode))
        return fail(QStringLiteral("cannot open up ") + root);
    if (::geteuid() == 0) {
        // Every folder above must be searchable by www-data as well; say so up front rather
        // than with a 403 from every request.
        for (QString up = QFileInfo(root).absolutePath(); !up.isEmpty();) {
            struct stat st = {};
            if (::stat(QFile::encodeName(up).constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
                return fail(up + QStringLiteral(" is not searchable by www-data; set TMPDIR "
                                                "to a folder that is"));
            const QString parent = QFileInfo(up).absolutePath();
            if (parent == up)
                break;
            up = parent;
        }
    }

    // Basic auth with Apache's "{SHA}" password format, so that no htpasswd run (and no
    // quoting of the password for it) is needed.
    const QByteArray digest =
        QCryptographicHash::hash(m_password.toUtf8(), QCryptographicHash::Sha1).toBase64();
    if (!writeWhole(runFile(QStringLiteral("htpasswd")), user().toUtf8() + ":{SHA}" + digest + '\n',
                    kFileMode))
        return fail(QStringLiteral("cannot write ") + runFile(QStringLiteral("htpasswd")));
    handOver(runFile(QStringLiteral("htpasswd")));
    m_prepared = true;
    return true;
}

DavServer::Launch DavServer::launch(QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return Launch::Failed;
    };
    QFile templ(templatePath());
    if (!templ.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + templatePath());
    QString config = QString::fromUtf8(templ.readAll());
    config.replace(QStringLiteral("@ROOT@"), m_root.path());
    config.replace(QStringLiteral("@PORT@"), QString::number(m_port));
    const QString configPath = runFile(QStringLiteral("httpd.conf"));
    if (!writeWhole(configPath, config.toUtf8(), kFileMode))
        return fail(QStringLiteral("cannot write ") + configPath);
    handOver(configPath);

    const QString apache = apacheBinary();
    if (apache.isEmpty())
        return fail(QStringLiteral("apache2 is not installed"));
    const QString pidFile = runFile(QStringLiteral("httpd.pid"));
    const QString startupLog = runFile(QStringLiteral("startup.log"));
    QFile::remove(pidFile);
    QFile::remove(startupLog);
    const QString errorLogPath = runFile(QStringLiteral("error.log"));
    const qint64 oldLogSize = QFileInfo(errorLogPath).size(); // Apache appends to it

    // "-k start" binds the port and then detaches: a taken port shows as a failed launch.
    QProcess launcher;
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(startupLog);
    launcher.setStandardErrorFile(startupLog, QIODevice::Append);
    launcher.start(
        apache, {QStringLiteral("-f"), configPath, QStringLiteral("-k"), QStringLiteral("start")});
    if (!launcher.waitForFinished(kWaitMs)) {
        launcher.kill();
        launcher.waitForFinished();
        return fail(QStringLiteral("apache2 did not return: ") + launcher.errorString());
    }
    const bool launched = launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0;
    if (!launched) {
        QString messages;
        for (const auto &[path, from] :
             {std::pair{startupLog, qint64(0)}, std::pair{errorLogPath, oldLogSize}}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.seek(from))
                messages += QString::fromLocal8Bit(file.readAll());
        }
        // AH00072: make_sock: could not bind to address
        if (messages.contains(QStringLiteral("Address already in use")))
            return Launch::PortTaken;
        return fail(
            QStringLiteral("apache2 failed to start (exit status %1):\n").arg(launcher.exitCode()) +
            messages.trimmed());
    }

    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        const pid_t pid = readPid(pidFile);
        if (pid > 0 && processAlive(pid) && portAnswers(m_port)) {
            m_pid = pid;
            return Launch::Started;
        }
        if (pid > 0 && !processAlive(pid))
            break;
        QThread::msleep(20);
    }
    if (const pid_t pid = readPid(pidFile); pid > 0 && processAlive(pid)) {
        m_pid = pid;
        stop();
    }
    return fail(QStringLiteral("apache2 did not answer on port %1:\n").arg(m_port) +
                tail(startupLog, 20) + QLatin1Char('\n') + tail(errorLogPath, 20));
}

bool DavServer::start(QString *error)
{
    if (isRunning())
        return true;
    m_pid = 0;
    if (!m_prepared && !prepare(error))
        return false;
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // A restart keeps its port when it can; otherwise, and after a clash, take a new one.
        if (m_port == 0 || attempt > 0 || portAnswers(m_port))
            m_port = freePort();
        if (m_port == 0) {
            if (error)
                *error = QStringLiteral("no free TCP port on 127.0.0.1");
            return false;
        }
        switch (launch(error)) {
        case Launch::Started:
            return true;
        case Launch::Failed:
            return false;
        case Launch::PortTaken:
            break;
        }
    }
    if (error)
        *error = QStringLiteral("apache2 found every port taken:\n") + errorLog();
    return false;
}

void DavServer::stop()
{
    const pid_t pid = m_pid;
    m_pid = 0;
    if (!processAlive(pid))
        return;
    // The parent takes its workers down with it on SIGTERM.
    ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(kWaitMs);
    while (processAlive(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    if (processAlive(pid)) {
        qWarning("DavServer: Apache (PID %d) ignored SIGTERM; killing its process group", int(pid));
        // apache2 -k start calls setsid(): its workers share its process group.
        ::kill(-pid, SIGKILL);
    }
    deadline.setRemainingTime(kWaitMs);
    while (portAnswers(m_port) && !deadline.hasExpired())
        QThread::msleep(10);
}

bool DavServer::makeFolders(const QString &base, const QString &relativePath)
{
    QString path = base;
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        if (QFileInfo(path).isDir())
            continue;
        if (!QDir().mkdir(path) || !QFile::setPermissions(path, kFolderMode)) {
            qWarning("DavServer: cannot create folder %s", qPrintable(path));
            return false;
        }
        handOver(path);
    }
    return true;
}

bool DavServer::placeFile(const QString &base, const QString &relativePath,
                          const QByteArray &content, bool executable)
{
    if (!m_prepared && !prepare(nullptr))
        return false;
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeFolders(base, relativePath.left(slash)))
        return false;
    const QString path = base + QLatin1Char('/') + relativePath;
    QFileDevice::Permissions mode = kFileMode;
    if (executable)
        mode |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!writeWhole(path, content, mode)) {
        qWarning("DavServer: cannot write %s", qPrintable(path));
        return false;
    }
    handOver(path);
    return true;
}

bool DavServer::makeFile(const QString &relativePath, const QByteArray &content, bool executable)
{
    return placeFile(shareDir(), relativePath, content, executable);
}

bool DavServer::makeSlowFile(const QString &relativePath, const QByteArray &content,
                             bool executable)
{
    return placeFile(slowDir(), relativePath, content, executable);
}

bool DavServer::makeFolder(const QString &relativePath)
{
    if (!m_prepared && !prepare(nullptr))
        return false;
    return makeFolders(shareDir(), relativePath);
}

QByteArray DavServer::readFile(const QString &relativePath) const
{
    QFile file(shareDir() + QLatin1Char('/') + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool DavServer::exists(const QString &relativePath) const
{
    const QFileInfo info(shareDir() + QLatin1Char('/') + relativePath);
    return info.exists() || info.isSymLink();
}

QStringList DavServer::list(const QString &relativeFolder) const
{
    QString path = shareDir();
    if (!relativeFolder.isEmpty())
        path += QLatin1Char('/') + relativeFolder;
    return QDir(path).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QString DavServer::errorLog() const
{
    QString text;
    for (const QString &name : {QStringLiteral("startup.log"), QStringLiteral("error.log")}) {
        QFile file(runFile(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(file.readAll());
    }
    return text;
}

} // namespace qf::test
