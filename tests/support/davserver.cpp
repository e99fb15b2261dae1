/*
 * Runs a throwaway web server for tests: it builds the folders, password file and configuration,
 * starts the installed program and ends it again. start() calls prepare() unless that has already
 * succeeded, picks a port and hands over to launch(), which writes the configuration, runs the
 * program and waits for an answer; a port clash leads to another round. The functions that create
 * files call prepare() too, so a share can be filled before the first start. m_pid names the
 * launched server until stop() clears it, while m_port outlives a stop so that a restart can reuse
 * it.
 */
#include "davserver.h"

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

// Counts port clashes only: a launch that fails for another reason ends start() at once.
constexpr int kStartAttempts = 5;
// The limit for one wait, not for a whole start: the launcher may use it up, and the wait for an
// answer then gets the same time again.
constexpr int kWaitMs = 10000;

// What differs between the servers when starting them; everything else (the shares, the
// run/ folder, the logs) is the same for every kind.
struct ServerProgram
{
    const char *binary; // looked up in PATH, then /usr/sbin and /sbin
    // tests/data/BASE.conf.in becomes run/BASE.conf, which names run/BASE.pid.
    const char *base;
};

const ServerProgram &program(DavServer::Kind kind)
{
    // The one kind whose two names differ: apache2 is run with run/httpd.conf and run/httpd.pid.
    static const ServerProgram apache{"apache2", "httpd"};
    static const ServerProgram nginx{"nginx", "nginx"};
    static const ServerProgram lighttpd{"lighttpd", "lighttpd"};
    switch (kind) {
    case DavServer::Kind::Nginx:
        return nginx;
    case DavServer::Kind::Lighttpd:
        return lighttpd;
    case DavServer::Kind::Apache:
        break;
    }
    return apache;
}

// Each of them detaches once it has bound its port, so that a taken port shows as a failed
// launch, and writes its PID file from the detached process.
QStringList launchArguments(DavServer::Kind kind, const QString &runDir, const QString &config)
{
    switch (kind) {
    case DavServer::Kind::Nginx:
        // -p and -e keep nginx from its compiled-in prefix: before it reads the
        // configuration it would open /var/log/nginx/error.log.
        return {QStringLiteral("-p"), runDir + QLatin1Char('/'),
                QStringLiteral("-e"), runDir + QStringLiteral("/error.log"),
                QStringLiteral("-c"), config};
    case DavServer::Kind::Lighttpd:
        return {QStringLiteral("-f"), config};
    case DavServer::Kind::Apache:
        break;
    }
    return {QStringLiteral("-f"), config, QStringLiteral("-k"), QStringLiteral("start")};
}

QString findProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    // An ordinary user's PATH often lacks the sbin folders, where distributions put servers.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// The folder lands inside double quotes in every server's configuration, where a quote, a
// backslash, a "$" (a variable for nginx, "${" for Apache) or a line break would change
// its meaning.
bool usableInConfig(const QString &path)
{
    // "/tmp/a$b" is refused, while a blank passes, since the quotes take care of it.
    for (const QChar c : path) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') ||
            c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// Gives 0 for a file that is missing, empty or not a number, which waitUntilAnswering() takes as
// "not written yet". Zero and negative numbers are turned into 0 as well, because kill() would
// read them as process groups.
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
    // A line break at the end counts as one more, empty line: "a\nb\nc\n" splits into four parts,
    // so with `lines` 2 the result is "c\n".
    QStringList all = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (all.size() > lines)
        all = all.mid(all.size() - lines);
    return all.join(QLatin1Char('\n'));
}

// Apache's configuration with the event MPM of the template swapped for prefork with
// `workers` processes, neither more nor fewer; empty when the template has no such line.
QString withPreforkWorkers(const QString &config, int workers)
{
    // Has to match the template's line exactly, line break included; a template with another
    // module path counts as having no such line.
    static const QString eventLine =
        QStringLiteral("LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so\n");
    if (!config.contains(eventLine))
        return {};
    // arg() fills every %1: with 3 workers, StartServers, MaxSpareServers, ServerLimit and
    // MaxRequestWorkers all become 3, so as many processes start as may ever run.
    const QString prefork =
        QStringLiteral("LoadModule mpm_prefork_module /usr/lib/apache2/modules/mod_mpm_prefork.so\n"
                       "StartServers %1\nMinSpareServers 1\nMaxSpareServers %1\n"
                       "ServerLimit %1\nMaxRequestWorkers %1\n"
                       "KeepAlive On\nKeepAliveTimeout 5\nMaxKeepAliveRequests 100\n")
            .arg(workers);
    return QString(config).replace(eventLine, prefork);
}

bool writeWhole(const QString &path, const QByteArray &content, QFileDevice::Permissions mode)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // write() may leave data in QFile's buffer, so a full disk can show only when close() flushes
    // it. That is why error() is read after close(). The mode is set explicitly because the umask
    // would otherwise decide it.
    const bool written = file.write(content) == content.size();
    file.close();
    return written && file.error() == QFileDevice::NoError && file.setPermissions(mode);
}

// 0755, and kFileMode is 0644: others may read and pass through, but only the owner may write. A
// server running as www-data can therefore change the share only after handOver() has made it the
// owner.
constexpr QFileDevice::Permissions kFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
constexpr QFileDevice::Permissions kFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ReadGroup | QFileDevice::ReadOther;

// Ends a server that ignored SIGTERM. Each server detaches into a
// session of its own, so its process group holds it and its workers, never this process.
void killServerGroup(pid_t pid)
{
    const pid_t group = ::getpgid(pid);
    // getpgid() gives -1 on failure, and -group would then be 1, the init process; group 1 would
    // become kill(-1), which signals every process it can reach. In both cases, and for the test's
    // own group, only the single PID is signalled.
    if (group > 1 && group != ::getpgrp())
        ::kill(-group, SIGKILL);
    else
        ::kill(pid, SIGKILL);
}

} // namespace

DavServer::DavServer(const QString &password) : DavServer(kindFromEnvironment(), password) {}

// QTemporaryDir creates the folder right here, but a failure stays unnoticed until prepare() asks
// isValid(). tempPath() follows TMPDIR, which is why a message in prepare() can suggest setting
// it.
DavServer::DavServer(Kind kind, const QString &password)
    : m_kind(kind), m_password(password),
      m_root(QDir::tempPath() + QStringLiteral("/quillfold-dav-XXXXXX"))
{
}

DavServer::~DavServer()
{
    // m_root is destroyed after this body and removes the folder, so the server that reads its
    // shares and writes its logs there has to end first.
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

QString DavServer::configPath() const
{
    return runFile(QLatin1String(program(m_kind).base) + QStringLiteral(".conf"));
}

QString DavServer::pidPath() const
{
    return runFile(QLatin1String(program(m_kind).base) + QStringLiteral(".pid"));
}

bool DavServer::isRunning() const
{
    return processAlive(m_pid);
}

bool DavServer::processAlive(pid_t pid)
{
    // Signal 0 delivers nothing and only tests whether the PID exists and may be signalled. Zero
    // and negative values are sorted out first, since kill() would apply them to process groups
    // and could succeed.
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Without a readable stat file the answer of kill() stands.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // "PID (COMMAND) STATE ...": the command may hold blanks and parentheses.
    const qsizetype close = line.lastIndexOf(')');
    // In "12 (nginx) Z 1" the parenthesis is at 9 and the state at 11. A line too short to hold a
    // state counts as alive.
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

quint16 DavServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname() then reads back. The socket
    // is closed before the server binds that port, so another process can take it in between;
    // start() meets that case with a new attempt.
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
    // The kernel completes the handshake for a listening socket, so true means that something
    // listens there, not that it has answered a request.
    return rc == 0;
}

void DavServer::handOver(const QString &path) const
{
    // Changing the owner takes root. Without root the server runs as the test's own user, who
    // already owns what the test creates.
    if (::geteuid() != 0)
        return;
    if (const passwd *www = ::getpwnam("www-data")) {
        if (::chown(QFile::encodeName(path).constData(), www->pw_uid, www->pw_gid) != 0)
            qWarning("DavServer: cannot hand %s to www-data", qPrintable(path));
    }
}

bool DavServer::prepare(QString *error)
{
    // Returns false so that a caller can report and leave in one statement. `error` may be null,
    // as it is when a file is created before the first start.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!m_root.isValid())
        return fail(QStringLiteral("cannot create a temporary folder: ") + m_root.errorString());
    const QString root = m_root.path();
    if (!usableInConfig(root))
        return fail(QStringLiteral("unusable temporary folder name: ") + root);
    if (::geteuid() == 0 && !::getpwnam("www-data"))
        return fail(QStringLiteral("running as root, but there is no user www-data to serve as"));

    // run/tmp takes nginx's and lighttpd's request bodies while they arrive.
    QDir dir(root);
    // Parents come before their children, so that each level gets its own mode and owner;
    // mkpath("www/dav") alone would leave www with the defaults. mkpath() accepts a folder that
    // exists, so a preparation that failed halfway can be repeated.
    for (const char *sub : {"run", "run/tmp", "www", "www/dav", "www/slow"}) {
        const QString path = root + QLatin1Char('/') + QLatin1String(sub);
        if (!dir.mkpath(QLatin1String(sub)) || !QFile::setPermissions(path, kFolderMode))
            return fail(QStringLiteral("cannot create ") + path);
        handOver(path);
    }
    // mkdtemp makes the folder 0700; the server's user must be able to pass through it.
    if (!QFile::setPermissions(root, kFolderMode))
        return fail(QStringLiteral("cannot open up ") + root);
    if (::geteuid() == 0) {
        // Every folder above must be searchable by www-data as well; say so up front rather
        // than with a 403 from every request.
        for (QString up = QFileInfo(root).absolutePath(); !up.isEmpty();) {
            // For /tmp/quillfold-dav-abc this tests /tmp, then "/". Only the search bit for others
            // counts, and a folder that stat() cannot read is passed over.
            struct stat st = {};
            if (::stat(QFile::encodeName(up).constData(), &st) == 0 && !(st.st_mode & S_IXOTH))
                return fail(up + QStringLiteral(" is not searchable by www-data; set TMPDIR "
                                                "to a folder that is"));
            // The parent of "/" is "/" again, which ends the walk.
            const QString parent = QFileInfo(up).absolutePath();
            if (parent == up)
                break;
            up = parent;
        }
    }
    if (!writePasswordFile(error))
        return false;
    // Set only after every step has succeeded, so that after a failure the next caller runs the
    // whole preparation again.
    m_prepared = true;
    return true;
}

// The one password file all three servers read: htpasswd's own format (apr1 MD5), which
// Apache, nginx and lighttpd all accept. The password goes through standard input, so
// that it needs no quoting and shows in no process list.
bool DavServer::writePasswordFile(QString *error)
{
    const QString path = runFile(QStringLiteral("htpasswd"));
    const QString htpasswd = findProgram(QStringLiteral("htpasswd"));
    if (htpasswd.isEmpty()) {
        if (error)
            *error = QStringLiteral("htpasswd is not installed (apache2-utils)");
        return false;
    }
    QProcess process;
    // Puts htpasswd's complaints, which go to standard error, into the readAll() of the message
    // below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -i reads the password from standard input, -c creates the file anew.
    process.start(htpasswd, {QStringLiteral("-i"), QStringLiteral("-c"), path, user()});
    if (process.waitForStarted(kWaitMs)) {
        process.write(m_password.toUtf8());
        // htpasswd reads up to the end of its input; with the channel left open it would wait
        // until kWaitMs ran out.
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        process.waitForFinished();
    }
    // setPermissions() fails on a missing file, so success also means that the file is there.
    const bool made = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
                      QFile::setPermissions(path, kFileMode);
    if (!made) {
        if (error)
            *error = QStringLiteral("htpasswd could not write %1: %2 %3")
                         .arg(path, process.errorString(),
                              QString::fromLocal8Bit(process.readAll()).trimmed());
        return false;
    }
    handOver(path);
    return true;
}

bool DavServer::writeConfig(QString *error)
{
    // The template is filled in anew for every launch, because the port may have changed since the
    // last one.
    const QString templatePath = QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/") +
                                 QLatin1String(program(m_kind).base) + QStringLiteral(".conf.in");
    QFile templ(templatePath);
    if (!templ.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + templatePath;
        return false;
    }
    QString config = QString::fromUtf8(templ.readAll());
    config.replace(QStringLiteral("@ROOT@"), m_root.path());
    config.replace(QStringLiteral("@PORT@"), QString::number(m_port));
    // The swap works on the filled-in text in memory, so the template stays as it is and a later
    // start with 0 workers gets the event MPM back.
    if (m_kind == Kind::Apache && m_apacheWorkers > 0) {
        config = withPreforkWorkers(config, m_apacheWorkers);
        if (config.isEmpty()) {
            if (error)
                *error = templatePath + QStringLiteral(" loads no event MPM to swap for prefork");
            return false;
        }
    }
    if (!writeWhole(configPath(), config.toUtf8(), kFileMode)) {
        if (error)
            *error = QStringLiteral("cannot write ") + configPath();
        return false;
    }
    handOver(configPath());
    return true;
}

DavServer::Launch DavServer::launch(QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return Launch::Failed;
    };
    if (!writeConfig(error))
        return Launch::Failed;
    const QString name = QLatin1String(program(m_kind).binary);
    const QString binary = findProgram(name);
    if (binary.isEmpty())
        return fail(name + QStringLiteral(" is not installed"));
    const QString startupLog = runFile(QStringLiteral("startup.log"));
    // A PID file left by an earlier run would name a dead process, and waitUntilAnswering() would
    // take that for the new server having died.
    QFile::remove(pidPath());
    QFile::remove(startupLog);
    const QString errorLogPath = runFile(QStringLiteral("error.log"));
    // An earlier attempt may have left "Address already in use" in the log. If the log holds 300
    // bytes now, a failure is judged from byte 300 on; a log that does not exist yet has size 0.
    const qint64 oldLogSize = QFileInfo(errorLogPath).size(); // every server appends to it

    QProcess launcher;
    launcher.setStandardInputFile(QProcess::nullDevice());
    launcher.setStandardOutputFile(startupLog);
    // Appending makes standard error write at the end of the file; with an offset of its own,
    // starting at 0, it would overwrite what standard output has put there.
    launcher.setStandardErrorFile(startupLog, QIODevice::Append);
    launcher.start(binary,
                   launchArguments(m_kind, m_root.path() + QStringLiteral("/run"), configPath()));
    // Only the launcher is awaited here, as the server itself detaches. The result is also false
    // when the program could not be started at all, and errorString() tells the two apart.
    if (!launcher.waitForFinished(kWaitMs)) {
        launcher.kill();
        launcher.waitForFinished();
        return fail(name + QStringLiteral(" did not return: ") + launcher.errorString());
    }
    const bool launched = launcher.exitStatus() == QProcess::NormalExit && launcher.exitCode() == 0;
    if (!launched) {
        // A port clash returns without touching *error, since start() tries again and writes its
        // own message if every attempt meets one. Any other failure puts the collected text into
        // *error.
        QString messages;
        for (const auto &[path, from] :
             {std::pair{startupLog, qint64(0)}, std::pair{errorLogPath, oldLogSize}}) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.seek(from))
                messages += QString::fromLocal8Bit(file.readAll());
        }
        // All three say so in these words when bind() fails.
        if (messages.contains(QStringLiteral("Address already in use")))
            return Launch::PortTaken;
        return fail(QStringLiteral("%1 failed to start (exit status %2):\n")
                        .arg(name)
                        .arg(launcher.exitCode()) +
                    messages.trimmed());
    }
    // Exit status 0 says that the server has detached, not that its PID file is written or its
    // port answers.
    return waitUntilAnswering(error);
}

DavServer::Launch DavServer::waitUntilAnswering(QString *error)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        const pid_t pid = readPid(pidPath());
        // The port alone proves little, as another process could be answering on it, and a live
        // PID may belong to a server that does not listen yet.
        if (pid > 0 && processAlive(pid) && portAnswers(m_port)) {
            m_pid = pid;
            return Launch::Started;
        }
        // A PID file naming a dead process means that the server ended after detaching, so waiting
        // longer is pointless. With no PID yet the loop goes on.
        if (pid > 0 && !processAlive(pid))
            break;
        QThread::msleep(20);
    }
    // A server that is alive but does not answer would outlive the test, as nothing else knows its
    // PID. stop() works on m_pid, so that is set first; stop() clears it again.
    if (const pid_t pid = readPid(pidPath()); pid > 0 && processAlive(pid)) {
        m_pid = pid;
        stop();
    }
    if (error)
        *error = QStringLiteral("%1 did not answer on port %2:\n").arg(kindName()).arg(m_port) +
                 tail(runFile(QStringLiteral("startup.log")), 20) + QLatin1Char('\n') +
                 tail(runFile(QStringLiteral("error.log")), 20);
    return Launch::Failed;
}

bool DavServer::start(QString *error)
{
    if (isRunning())
        return true;
    // A server that ended by itself leaves its old PID here, and the kernel may give that number
    // to another process.
    m_pid = 0;
    if (!m_prepared && !prepare(error))
        return false;
    // After a stop with m_port 41000, attempt 0 keeps 41000 if nothing answers there. Should the
    // bind still fail, attempt 1 takes a new port whatever m_port holds.
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        // A restart keeps its port when it can; otherwise, and after a clash, take a new one.
        if (m_port == 0 || attempt > 0 || portAnswers(m_port))
            m_port = freePort();
        if (m_port == 0) {
            if (error)
                *error = QStringLiteral("no free TCP port on 127.0.0.1");
            return false;
        }
        // Only PortTaken leaves the switch and goes on to the next round.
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
        *error = kindName() + QStringLiteral(" found every port taken:\n") + errorLog();
    return false;
}

void DavServer::stop()
{
    // Cleared before the waits, so that isRunning() is false from here on and a second stop()
    // returns at once: processAlive(0) is false.
    const pid_t pid = m_pid;
    m_pid = 0;
    if (!processAlive(pid))
        return;
    // Apache's and nginx's parents take their workers down with them on SIGTERM; lighttpd
    // is one process.
    ::kill(pid, SIGTERM);
    QDeadlineTimer deadline(kWaitMs);
    while (processAlive(pid) && !deadline.hasExpired())
        QThread::msleep(10);
    if (processAlive(pid)) {
        qWarning("DavServer: %s (PID %d) ignored SIGTERM; killing its process group",
                 qPrintable(kindName()), int(pid));
        killServerGroup(pid);
    }
    // Workers can hold the listening socket a little longer than their parent lives. Waiting for
    // it to close lets the next start() keep the port. The deadline is set anew because the first
    // wait may have used it up.
    deadline.setRemainingTime(kWaitMs);
    while (portAnswers(m_port) && !deadline.hasExpired())
        QThread::msleep(10);
}

bool DavServer::makeFolders(const QString &base, const QString &relativePath)
{
    QString path = base;
    // Empty parts are dropped, so "a//b/" creates a, then a/b.
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        // An existing folder keeps its mode and owner. Going level by level, rather than with one
        // mkpath(), gives each new folder its own.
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
    // Allows files to be placed before the first start(). The reason for a failure is dropped
    // here, and the caller sees only false.
    if (!m_prepared && !prepare(nullptr))
        return false;
    // "a/b.txt" has its slash at 1, so folder "a" is made first; "b.txt" gives -1 and "/b.txt"
    // gives 0, and neither needs a folder.
    const qsizetype slash = relativePath.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && !makeFolders(base, relativePath.left(slash)))
        return false;
    const QString path = base + QLatin1Char('/') + relativePath;
    QFileDevice::Permissions mode = kFileMode;
    // Adds 0111 to 0644, which makes 0755.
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
    // An empty file and a missing one give the same result; exists() tells them apart.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool DavServer::exists(const QString &relativePath) const
{
    const QFileInfo info(shareDir() + QLatin1Char('/') + relativePath);
    // QFileInfo::exists() follows links and is false for a dangling one, which still takes up the
    // name; isSymLink() catches it.
    return info.exists() || info.isSymLink();
}

QStringList DavServer::list(const QString &relativeFolder) const
{
    QString path = shareDir();
    if (!relativeFolder.isEmpty())
        path += QLatin1Char('/') + relativeFolder;
    // Hidden and System bring in dot files and dangling links, so that leftovers in the share show
    // up too.
    return QDir(path).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
}

QString DavServer::errorLog() const
{
    QString text;
    // startup.log is removed before each launch and covers the latest one only, while error.log
    // gathers the messages of every launch since the folder was made.
    for (const QString &name : {QStringLiteral("startup.log"), QStringLiteral("error.log")}) {
        QFile file(runFile(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromLocal8Bit(file.readAll());
    }
    return text;
}

} // namespace qf::test
