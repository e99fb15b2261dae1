#pragma once

// rclone beside the copy benchmarks' own figures: a WebDAV remote "share" for the private
// share, configured in a file of the temporary home (vendor "other", Basic auth with the
// share's user), and `rclone copy --transfers 4` through it.

#include "benchlink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>

#include <cstdio>
#include <optional>

namespace qf::bench {

class RcloneRemote
{
public:
    // Whether rclone is on the search path at all.
    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty();
    }

    // Writes the configuration below `home` (the benchmark's temporary HOME) for the share
    // at `url`. False, having said why, when it could not be written.
    bool configure(const QString &home, const QString &url, const QString &user,
                   const QString &password)
    {
        const QString folder = home + QStringLiteral("/.config/rclone");
        m_config = folder + QStringLiteral("/rclone.conf");
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), home);
        m_environment.insert(QStringLiteral("RCLONE_CONFIG"), m_config);
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        const QString obscured = obscure(password);
        QFile file(m_config);
        const QByteArray text = "[share]\ntype = webdav\nurl = " + url.toUtf8() +
                                "\nvendor = other\nuser = " + user.toUtf8() +
                                "\npass = " + obscured.toUtf8() + '\n';
        if (obscured.isEmpty() || !QDir().mkpath(folder) ||
            !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot configure rclone in %s\n", qPrintable(m_config));
            return false;
        }
        return true;
    }

    // `path` on the share, as rclone names it.
    static QString remote(const QString &path) { return QStringLiteral("share:") + path; }

    // `rclone copy --transfers 4 from to`, all it says going to `log`; the seconds it took,
    // or nothing when it was not done within `limitSeconds`.
    std::optional<double> copy(const QString &from, const QString &to, const QString &log,
                               int limitSeconds) const
    {
        return runTogether({{QStringLiteral("rclone"),
                             {QStringLiteral("--config"), m_config, QStringLiteral("copy"),
                              QStringLiteral("--transfers"), QStringLiteral("4"), from, to},
                             QString(),
                             log}},
                           m_environment, limitSeconds);
    }

private:
    // The configuration holds the password only in rclone's own reversible scrambling. It
    // goes to rclone on its standard input, not on a command line others can read.
    QString obscure(const QString &password) const
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral("rclone"), {QStringLiteral("obscure"), QStringLiteral("-")});
        process.write(password.toUtf8() + '\n');
        process.closeWriteChannel();
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QString();
        return QString::fromUtf8(process.readAllStandardOutput().trimmed());
    }

    QString m_config;
    QProcessEnvironment m_environment;
};

} // namespace qf::bench
