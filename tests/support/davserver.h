#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

namespace qf::test {

// A private Apache WebDAV share on 127.0.0.1, made from tests/data/httpd.conf.in in a
// temporary folder (the same share scripts/davshare starts from the shell):
//   url()      http://127.0.0.1:PORT/dav/   the folder shareDir(), Basic auth user()/password()
//   slowUrl()  http://127.0.0.1:PORT/slow/  the folder slowDir(), output limited to ~64 KiB/s
// Run as root, the Apache workers are www-data; makeFile() and makeFolder() hand what they
// create to that user so that the server can read, overwrite and delete it.
class DavServer
{
public:
    explicit DavServer(const QString &password = QStringLiteral("secret1"));
    ~DavServer(); // stops the server and removes the folder
    DavServer(const DavServer &) = delete;
    DavServer &operator=(const DavServer &) = delete;

    // Starts Apache and waits until it answers. A server that was stopped starts again on
    // its previous port when that is still free, with the files it had. On failure returns
    // false and, when `error` is given, a message with the tail of the logs.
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

    QString errorLog() const; // Apache's start-up messages and error log

    // A TCP port on 127.0.0.1 that was free a moment ago; 0 when none could be had.
    static quint16 freePort();
    // True when something accepts connections on 127.0.0.1:port.
    static bool portAnswers(quint16 port);

private:
    enum class Launch
    {
        Started,
        PortTaken,
        Failed
    };
    bool prepare(QString *error);
    Launch launch(QString *error);
    bool placeFile(const QString &base, const QString &relativePath, const QByteArray &content,
                   bool executable);
    bool makeFolders(const QString &base, const QString &relativePath);
    void handOver(const QString &path) const;
    QString runFile(const QString &name) const;

    QString m_password;
    QTemporaryDir m_root;
    quint16 m_port = 0;
    pid_t m_pid = 0;
    bool m_prepared = false;
};

} // namespace qf::test
