#pragma once

// Stand-in clients for window tests that need no server: one answers every line with a
// prompt, as the client does, and writes what it was fed into a file of its own per run;
// the other never answers, so a run with it lasts until it is cancelled.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>

namespace qf::test {

// Writes an executable script of the owner's.
inline bool writeScript(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

class StandInClients
{
public:
    // Writes both stand-ins; false when a folder or a script could not be made.
    bool create()
    {
        if (!m_tools.isValid() || !m_records.isValid())
            return false;
        m_recorder = m_tools.filePath(QStringLiteral("recording-client"));
        m_silent = m_tools.filePath(QStringLiteral("silent-client"));
        return writeScript(m_recorder, "#!/bin/bash\n"
                                       "record=$(mktemp '" +
                                           QFile::encodeName(m_records.path()) +
                                           "/run-XXXXXX') || exit 1\n"
                                           "printf 'dav:/> '\n"
                                           "while IFS= read -r line; do\n"
                                           // A download names its part file through the
                                           // program's descriptor of its folder: the
                                           // record names the folder it stands for.
                                           "    if [[ $line =~ /proc/[0-9]+/fd/[0-9]+ ]]; then\n"
                                           "        at=${BASH_REMATCH[0]}\n"
                                           "        line=${line/\"$at\"/$(readlink \"$at\")}\n"
                                           "    fi\n"
                                           "    printf '%s\\n' \"$line\" >>\"$record\"\n"
                                           "    printf 'dav:/> '\n"
                                           "done\n") &&
               writeScript(m_silent, "#!/bin/sh\nexec sleep 60\n");
    }

    QString recorder() const { return m_recorder; }
    QString silent() const { return m_silent; }

    void clearRecords() const
    {
        QDir records(m_records.path());
        for (const QString &name : records.entryList(QDir::Files))
            records.remove(name);
    }

    // What each recorded run was fed, sorted: runs may overlap, and their order is no part
    // of what a test compares. A download reaches the client with a part file of a new name
    // each time, so every part file reads as "<part>".
    QStringList recordedRuns() const
    {
        static const QRegularExpression partFile(QStringLiteral("\\.quillfold-\\d+-\\w+\\.part"));
        QStringList runs;
        QDir records(m_records.path());
        for (const QString &name : records.entryList(QDir::Files)) {
            QFile file(records.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                runs << QString::fromUtf8(file.readAll())
                            .replace(partFile, QStringLiteral("<part>"));
        }
        std::sort(runs.begin(), runs.end());
        return runs;
    }

    // Every line fed to any run, sorted: the lines of a copy are shared out among several
    // clients, and which client took which line is no part of what a test compares.
    QStringList recordedLines() const
    {
        QStringList lines;
        for (const QString &run : recordedRuns())
            lines += run.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        std::sort(lines.begin(), lines.end());
        return lines;
    }

private:
    QTemporaryDir m_tools;
    QTemporaryDir m_records; // one file per run of the recording stand-in
    QString m_recorder;
    QString m_silent;
};

} // namespace qf::test
