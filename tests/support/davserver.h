#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

#include <sys/types.h>

namespace qf::test {

// A private WebDAV share on 127.0.0.1, served by Apache (mod_dav), nginx (its DAV module and
// dav-ext) or lighttpd (mod_webdav), made from the server's own template in tests/data in a
// temporary folder. Every kind serves the same shares:
//   url()      http://127.0.0.1:PORT/dav/   the folder shareDir(), Basic auth user()/password()
//   slowUrl()  http://127.0.0.1:PORT/slow/  the folder slowDir(), downloads at about 64 KiB/s
// Run as root, every kind serves as www-data; makeFile() and makeFolder() hand what they
// create to that user so that the server can read, overwrite and delete it.
class DavServer
{
public:
    enum class Kind
    {
        Apache,
        Nginx,
        Lighttpd
    };

    // Things a server itself does not do, whatever the client sends; see limitation().
    enum class Feature
    {
        // Reports whether a file is executable (the '*' before the name in the client's ls).
        ExecutableProperty,
        // The client's `cd` and `rmcol` reach a folder named `name`. The client escapes
        // reserved characters in the path it asks for and compares that with the server's
        // href; a server that leaves them unescaped makes it miss.
        FolderCdAndRmcol,
        // Stores and serves a file or folder named `name`.
        StoreName,
    };

    // The kind named by QUILLFOLD_DAV_SERVER (apache, nginx or lighttpd; unset or empty:
    // apache), so that one test binary runs against whichever server ctest asks for.
    // Any other value is a fatal error: a typo must not quietly test Apache.
    static Kind kindFromEnvironment();
    static std::optional<Kind> kindFromName(const QString &name);
    static QString kindName(Kind kind);
    static QList<Kind> allKinds();

    explicit DavServer(const QString &password = QStringLiteral("secret1"));
    explicit DavServer(Kind kind, const QString &password = QStringLiteral("secret1"));
    ~DavServer(); // stops the server and removes the folder
    DavServer(const DavServer &) = delete;
    DavServer &operator=(const DavServer &) = delete;

    Kind kind() const { return m_kind; }
    QString kindName() const { return kindName(m_kind); } // "apache", "nginx", "lighttpd"

    // Apache only, set before start(): serve with the prefork MPM and at most `workers`
    // connections at once, keep-alive on as Apache has it by default (a connection is held
    // between requests for up to 5 s): a connection beyond them waits in the queue of the
    // port, unanswered, rather than being refused, as on a small shared host. 0: Apache's
    // usual event MPM, no such limit.
    void limitApacheWorkers(int workers) { m_apacheWorkers = workers; }

    // Empty when this kind of server does `feature` (for `name`, where the feature is about
    // a name); otherwise the reason, naming the server, ready for QSKIP.
    QString limitation(Feature feature, const QString &name = QString()) const;

    // Starts the server and waits until it answers. A server that was stopped starts again
    // on its previous port when that is still free, with the files it had. On failure
    // returns false and, when `error` is given, a message with the tail of the logs.
    bool start(QString *error = nullptr);
    void stop(); // waits until the server is gone and the port is closed
    bool isRunning() const;

    QString user() const { return QStringLiteral("alice"); }
    QString password() const { return m_password; }
    quint16 port() const { return m_port; }
    QString url() const;     // "http://127.0.0.1:PORT/dav/"
    QString slowUrl() const; // "http://127.0.0.1:PORT/slow/"

    QString rootDir() const;  // the temporary folder holding www/ and run/
    QString shareDir() const; // the folder behind url(), no trailing "/"
    QString slowDir() const;  // the folder behind slowUrl(), no trailing "/"

    // Paths are relative to shareDir() (slowDir() for makeSlowFile); missing parent folders
    // are created. Return false (with a warning) when the file system refuses.
    bool makeFile(const QString &relativePath, const QByteArray &content, bool executable = false);
    bool makeSlowFile(const QString &relativePath, const QByteArray &content,
                      bool executable = false);
    bool makeFolder(const QString &relativePath);

    QByteArray readFile(const QString &relativePath) const; // empty when unreadable
    bool exists(const QString &relativePath) const;
    QStringList list(const QString &relativeFolder = QString()) const; // names, sorted

    QString errorLog() const; // the server's start-up messages and error log

    // A TCP port on 127.0.0.1 that was free a moment ago; 0 when none could be had.
    static quint16 freePort();
    // True when something accepts connections on 127.0.0.1:port.
    static bool portAnswers(quint16 port);
    // Alive and not a zombie: in a container whose PID 1 does not reap, a stopped server
    // stays behind as a zombie that kill(pid, 0) still finds.
    static bool processAlive(pid_t pid);

private:
    enum class Launch
    {
        Started,
        PortTaken,
        Failed
    };
    bool prepare(QString *error);
    bool writePasswordFile(QString *error);
    bool writeConfig(QString *error);
    Launch launch(QString *error);
    Launch waitUntilAnswering(QString *error);
    bool placeFile(const QString &base, const QString &relativePath, const QByteArray &content,
                   bool executable);
    bool makeFolders(const QString &base, const QString &relativePath);
    void handOver(const QString &path) const;
    QString runFile(const QString &name) const;
    QString configPath() const;
    QString pidPath() const;

    Kind m_kind;
    QString m_password;
    QTemporaryDir m_root;
    quint16 m_port = 0;
    pid_t m_pid = 0;
    bool m_prepared = false;
    int m_apacheWorkers = 0;
};

} // namespace qf::test
