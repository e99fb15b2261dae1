/*
 * Keeps an INI file as a list of text lines and changes only those that hold the given keys. load
 * fills m_lines, value and setValues work on that list in memory, and save writes it back; nothing
 * reaches the disk before save, and load drops unsaved changes. Lookups and changes both rely on
 * findSection for a section's span and on splitEntry to tell entries from comments, headers and
 * blank lines.
 */
#include "inifile.h"

#include <QFile>
#include <QSaveFile>

namespace qf {

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

void IniFile::load()
{
    m_lines.clear();
    QFile file(m_path);
    if (m_path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());
    m_lines = text.split(QLatin1Char('\n'));
    // Text ending in a line feed splits into its lines and an empty rest. Without this step save,
    // which ends each line with a line feed, would add a blank line on every round of load and
    // save.
    if (!m_lines.isEmpty() && m_lines.constLast().isEmpty())
        m_lines.removeLast();
    for (QString &line : m_lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
}

bool IniFile::save(QString *error) const
{
    if (m_path.isEmpty())
        return false;
    QByteArray data;
    for (const QString &line : m_lines) {
        data += line.toUtf8();
        data += '\n';
    }
    // Written unbuffered: QSaveFile would commit a file whose buffered write stopped
    // part-way (a full disk), replacing the settings with their first bytes. Here a short
    // write shows, and the old file stays unless every byte arrived.
    QSaveFile file(m_path);
    const auto fail = [&file, error] {
        if (error)
            *error = file.errorString();
        return false; // the unfinished copy is discarded
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail();
    for (qint64 done = 0; done < data.size();) {
        // The first short write says nothing; the next one fails with the system's reason.
        const qint64 written = file.write(data.constData() + done, data.size() - done);
        if (written <= 0)
            return fail();
        done += written;
    }
    return file.commit() || fail();
}

std::optional<QPair<QString, QString>> IniFile::splitEntry(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')) ||
        trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    // Only the first "=" separates, and the value keeps its spaces: " Left = a=b" gives "Left" and
    // " a=b".
    return QPair<QString, QString>(line.left(eq).trimmed(), line.mid(eq + 1));
}

IniFile::Range IniFile::findSection(const QString &section) const
{
    // When a section appears twice only the first is found, since the search ends at the header
    // that follows it.
    Range range;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString trimmed = m_lines.at(i).trimmed();
        const bool isHeader = trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'));
        if (range.header >= 0) {
            if (isHeader)
                return range;
            range.end = i + 1;
        } else if (isHeader &&
                   trimmed.mid(1, trimmed.size() - 2).compare(section, Qt::CaseInsensitive) == 0) {
            range.header = i;
            range.end = i + 1;
        }
    }
    return range;
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    const Range range = findSection(section);
    if (range.header < 0)
        return std::nullopt;
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const auto entry = splitEntry(m_lines.at(i));
        if (entry && entry->first.compare(key, Qt::CaseInsensitive) == 0)
            return entry->second;
    }
    return std::nullopt;
}

void IniFile::setValues(const QString &section, const QList<QPair<QString, QString>> &values)
{
    Range range = findSection(section);
    if (range.header < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']');
        range.header = m_lines.size() - 1;
        range.end = m_lines.size();
    }
    auto isOneOfOurs = [&values](const QString &key) {
        for (const auto &pair : values)
            if (pair.first.compare(key, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    qsizetype insertAt = -1;
    // Goes backwards so that a removal does not shift lines still to be checked. insertAt ends at
    // the topmost removed line: with our keys at 1 and 3 and a foreign one at 2 it becomes 3, then
    // 1, and the foreign line ends up after the new ones.
    for (qsizetype i = range.end - 1; i > range.header; --i) {
        const auto entry = splitEntry(m_lines.at(i));
        if (entry && isOneOfOurs(entry->first)) {
            m_lines.removeAt(i);
            --range.end;
            insertAt = i;
        }
    }
    if (insertAt < 0) {
        // After the section's last non-blank line, so a blank separator line stays last.
        insertAt = range.end;
        // With the header at 0, an entry at 1, a blank line at 2 and the next header at 3,
        // insertAt moves from 3 back to 2.
        while (insertAt - 1 > range.header && m_lines.at(insertAt - 1).trimmed().isEmpty())
            --insertAt;
    }
    for (const auto &pair : values)
        m_lines.insert(insertAt++, pair.first + QLatin1Char('=') + pair.second);
}

} // namespace qf
