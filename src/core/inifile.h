#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// A small INI store that keeps the file as it stands: other sections, other keys,
// comments and the order of lines survive a rewrite. Sections and keys match without
// regard to letter case.
class IniFile
{
public:
    explicit IniFile(QString path = {});

    const QString &path() const { return m_path; }

    // Reads the file; a missing or unreadable file counts as an empty one.
    void load();
    // Writes all lines back, all or nothing; false when the file cannot be written, with
    // the system's reason in `error`.
    bool save(QString *error = nullptr) const;

    std::optional<QString> value(const QString &section, const QString &key) const;

    // Replaces the given keys of a section by `values`, written in the given order where
    // the first of them stood (or at the section's end); creates the section when missing.
    void setValues(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    struct Range
    {
        qsizetype header = -1; // line index of "[section]", -1 when missing
        qsizetype end = 0;     // one past the section's last line
    };
    Range findSection(const QString &section) const;
    static std::optional<QPair<QString, QString>> splitEntry(const QString &line);

    QString m_path;
    QStringList m_lines;
};

} // namespace qf
