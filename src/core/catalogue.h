#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace qf {

// Message catalogues of the program. A catalogue maps the identifier of a text
// ("unit1.sdelete", "tconfigform.caption") to its translation; qf::tr looks texts up there.
//
// In a .po file the identifier is the entry's msgctxt and msgid holds the English text:
//     msgctxt "unit1.sdelete"
//     msgid "Delete selected objects?"
//     msgstr "Ausgewählte Objekte löschen?"
// Entries without msgctxt, fuzzy entries, entries with an empty msgstr and the header are
// not used. A .mo file made from such a .po by msgfmt carries the same pairs (its keys are
// msgctxt, the byte 0x04 and msgid).

// The language named by the options "-l ID", "--lang ID" or "--lang=ID"; the last one wins.
// The first element (the program) is not looked at. Empty when no option names one.
QString languageFromArguments(const QStringList &arguments);

// The language of the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty,
// without its ".codeset" and "@modifier" parts. Empty for "C" and "POSIX".
QString languageFromEnvironment(const QProcessEnvironment &environment);

// The options first, then the environment.
QString chooseLanguage(const QStringList &arguments, const QProcessEnvironment &environment);

// The names to try for a language, most specific first: "de_DE" -> "de_DE", "de".
QStringList languageCandidates(const QString &language);

// Every entry of a .po text in file order, the header and fuzzy entries included.
struct PoEntry
{
    bool hasContext = false;
    bool fuzzy = false;
    QString context;     // msgctxt: the identifier
    QString source;      // msgid: the English text
    QString translation; // msgstr, or msgstr[0] of an entry with plural forms
};
QList<PoEntry> readPoEntries(const QByteArray &data);

// Identifier -> translation of a .po or a .mo text; empty when there is nothing usable.
QHash<QString, QString> parsePo(const QByteArray &data);
QHash<QString, QString> parseMo(const QByteArray &data);
// By the file's name: ".mo" files are read as .mo, everything else as .po.
QHash<QString, QString> loadCatalogueFile(const QString &path);

// The places where a catalogue of `language` is looked for, in order: for each candidate
// name, "languages/quillfold.NAME" and "locale/quillfold.NAME" beside the program, then
// "BASE/NAME/LC_MESSAGES/quillfold" for each base folder; ".po" before ".mo" at each place.
QStringList catalogueFiles(const QString &language, const QString &programFolder,
                           const QStringList &localeBases);
// The first of them that exists; empty when none does.
QString findCatalogue(const QString &language, const QString &programFolder,
                      const QStringList &localeBases);

// "share/locale" beside the program's bin folder, that of the install prefix, and
// /usr/share/locale.
QStringList defaultLocaleBases(const QString &programFolder);

struct TranslationSetup
{
    QString language;    // empty: texts stay as written
    QString catalogue;   // the file loaded for the program's texts, or empty
    QString qtCatalogue; // the file of Qt's own texts (standard buttons), or empty
};

// Sets up translation before the first window exists: picks the language, loads the
// program's catalogue into qf::tr and installs Qt's own catalogue ("qtbase_LANG") so that
// standard buttons speak the same language. `localeBases` empty means the default ones.
TranslationSetup installTranslations(
    QCoreApplication &app, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QStringList &localeBases = {});

} // namespace qf
