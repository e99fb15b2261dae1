/*
 * Picks the language of the program's texts, finds a catalogue file for it and turns that file
 * into a hash from identifier to translation. installTranslations runs the steps in order: options
 * before environment, then the first existing file among the candidate paths, then parsing and the
 * hand-over to setCatalogue. Both parsers collect raw bytes first and decode them only afterwards,
 * because the charset is named by an entry of the catalogue itself. Unreadable or malformed input
 * leads to empty results, not to errors.
 */
#include "catalogue.h"

#include "translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTranslator>

#include <cctype>
#include <map>

#ifndef QUILLFOLD_LOCALE_DIR
// Applies only when the build sets no folder of its own; defaultLocaleBases searches it between
// the folder relative to the program and /usr/share/locale.
#define QUILLFOLD_LOCALE_DIR "/usr/local/share/locale"
#endif

namespace qf {

namespace {

const QString kCatalogueName = QStringLiteral("quillfold");

// Cuts at the first "." or "@", so "de_DE.UTF-8@euro" gives "de_DE". The cut comes before the
// comparison so that "C.UTF-8" also counts as no language.
QString languageOf(const QString &value)
{
    QString language = value;
    const qsizetype cut = language.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        language.truncate(cut);
    if (language == QLatin1String("C") || language == QLatin1String("POSIX"))
        return {};
    return language;
}

// The charset named in a catalogue's header ("Content-Type: text/plain; charset=UTF-8").
QByteArray charsetOf(const QByteArray &header)
{
    const qsizetype at = header.indexOf("charset=");
    if (at < 0)
        return {};
    // 8 is the length of "charset="; the name runs up to a blank, a line break, a semicolon or the
    // end of the header.
    qsizetype end = at + 8;
    while (end < header.size() && !QByteArrayView(" \t\r\n;").contains(header.at(end)))
        ++end;
    return header.mid(at + 8, end - at - 8);
}

QString decode(const QByteArray &bytes, const QByteArray &charset)
{
    // "CHARSET" is the placeholder that gettext templates carry until somebody fills it in. It is
    // read as UTF-8, as are a missing charset and one that QStringDecoder does not know.
    if (charset.isEmpty() || charset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
        charset.compare("CHARSET", Qt::CaseInsensitive) == 0)
        return QString::fromUtf8(bytes);
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

// One quoted C-like string of a .po line, escapes resolved; `ok` false when the line holds
// no well-formed string.
QByteArray poString(const QByteArray &line, bool *ok)
{
    *ok = false;
    const qsizetype open = line.indexOf('"');
    if (open < 0)
        return {};
    QByteArray out;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        char c = line.at(i);
        if (c == '"') {
            *ok = true;
            return out;
        }
        // A backslash at the very end of the line has nothing to escape and is taken as it is; the
        // string is then unterminated, so the text gathered so far is dropped and `ok` stays
        // false.
        if (c != '\\' || i + 1 >= line.size()) {
            out += c;
            continue;
        }
        c = line.at(++i);
        // The two arrays run in parallel: the position of a letter here is the position of its
        // control character below, so they must keep the same order and length.
        static const QByteArray letters("ntrabfv");
        static const QByteArray controls("\n\t\r\a\b\f\v");
        if (const qsizetype simple = letters.indexOf(c); simple >= 0) {
            out += controls.at(simple);
        } else if (c == 'x') {
            // At most two hex digits are taken: "\x41" gives 4 * 16 + 1 = 65, the letter A.
            // Further digits are ordinary text.
            int value = 0;
            for (int digits = 0;
                 digits < 2 && i + 1 < line.size() && std::isxdigit(uchar(line.at(i + 1)));
                 ++digits)
                value = value * 16 + QByteArray(1, line.at(++i)).toInt(nullptr, 16);
            out += char(value);
        } else if (c >= '0' && c <= '7') {
            // At most three octal digits, the first already in `c`: "\101" goes 1, 8, 65 and gives
            // the letter A.
            int value = c - '0';
            for (int digits = 1; digits < 3 && i + 1 < line.size() && line.at(i + 1) >= '0' &&
                                 line.at(i + 1) <= '7';
                 ++digits)
                value = value * 8 + (line.at(++i) - '0');
            out += char(value);
        } else {
            out += c; // \" \\ \' \? and anything unknown stand for themselves
        }
    }
    return {};
}

// An entry before decoding. The strings stay bytes because the header entry that names their
// charset has to be found first.
struct RawPoEntry
{
    bool hasContext = false;
    bool fuzzy = false;
    bool hasMsgstr = false;
    QByteArray context;
    QByteArray id;
    // Ordered by index, so begin() is msgstr[0] whenever the entry has one, in whatever order the
    // forms were listed.
    std::map<int, QByteArray> msgstr; // msgstr or msgstr[N]
};

// Puts the word together byte by byte, so neither the machine's byte order nor the alignment of
// `at` matters. The caller must have checked that four bytes are there.
quint32 readWord(const QByteArray &data, qsizetype at, bool bigEndian)
{
    const auto *p = reinterpret_cast<const uchar *>(data.constData() + at);
    return bigEndian ? quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]
                     : quint32(p[3]) << 24 | quint32(p[2]) << 16 | quint32(p[1]) << 8 | p[0];
}

} // namespace

QString languageFromArguments(const QStringList &arguments)
{
    QString language;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // An option that comes last without a value matches neither branch and is ignored.
        // Otherwise ++i steps over the value, so that it is not read as an option itself.
        if ((arg == QLatin1String("-l") || arg == QLatin1String("--lang")) &&
            i + 1 < arguments.size())
            language = arguments.at(++i);
        else if (arg.startsWith(QLatin1String("--lang=")))
            language = arg.mid(7);
    }
    return language;
}

QString languageFromEnvironment(const QProcessEnvironment &environment)
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        // The first variable that is not empty decides, even if it means no language: LC_ALL=C
        // with LANG=de_DE gives an empty result.
        if (!value.isEmpty())
            return languageOf(value);
    }
    return {};
}

QString chooseLanguage(const QStringList &arguments, const QProcessEnvironment &environment)
{
    const QString fromOptions = languageFromArguments(arguments);
    return fromOptions.isEmpty() ? languageFromEnvironment(environment) : fromOptions;
}

QStringList languageCandidates(const QString &language)
{
    if (language.isEmpty())
        return {};
    QStringList names{language};
    const qsizetype cut = language.indexOf(QLatin1Char('_'));
    // Above 0 rather than at least 0, so that a name starting with "_" does not add an empty
    // candidate.
    if (cut > 0)
        names.append(language.left(cut));
    return names;
}

namespace {

// Reads the entries of a .po file as their bytes stand, line by line.
class PoReader
{
public:
    QList<RawPoEntry> read(const QByteArray &data);

private:
    void readLine(const QByteArray &line);
    void readKeywordLine(const QByteArray &line);
    void finish();

    QList<RawPoEntry> m_raw;
    RawPoEntry m_entry;
    // Points into m_entry, so it must be cleared whenever m_entry is replaced; finish() does both.
    // Null means that continuation lines are dropped.
    QByteArray *m_field = nullptr; // the string that continuation lines add to
};

QList<RawPoEntry> PoReader::read(const QByteArray &data)
{
    for (const QByteArray &line : data.split('\n'))
        readLine(line.trimmed());
    // The last entry may end with the data, without a blank line behind it to close it.
    finish();
    return m_raw;
}

void PoReader::finish()
{
    // An entry counts only once a msgstr was seen. The reset happens either way, so that no flag
    // or half-read string carries over into the next entry.
    if (m_entry.hasMsgstr)
        m_raw.append(m_entry);
    m_entry = RawPoEntry();
    m_field = nullptr;
}

void PoReader::readLine(const QByteArray &line)
{
    // A blank line before any msgstr leaves the entry open, so the fuzzy flag and the strings read
    // so far are kept.
    if (line.isEmpty()) {
        if (m_entry.hasMsgstr)
            finish();
        return;
    }
    if (line.startsWith('#')) {
        // A comment after a msgstr already belongs to the next entry. Closing the old one first
        // keeps a following "#, fuzzy" from marking the wrong entry.
        if (m_entry.hasMsgstr)
            finish();
        // "#~" marks an obsolete entry; its lines are skipped like comments.
        if (line.startsWith("#,") && line.contains("fuzzy"))
            m_entry.fuzzy = true;
        m_field = nullptr;
        return;
    }
    if (line.startsWith('"')) {
        bool ok = false;
        const QByteArray more = poString(line, &ok);
        if (ok && m_field)
            *m_field += more;
        return;
    }
    readKeywordLine(line);
}

void PoReader::readKeywordLine(const QByteArray &line)
{
    bool ok = false;
    const QByteArray value = poString(line, &ok);
    if (!ok) {
        m_field = nullptr;
        return;
    }
    const QByteArray keyword = line.left(line.indexOf('"')).trimmed();
    // Entries may follow each other without a blank line. The msgid after a msgctxt does not split
    // its entry, as no msgstr has been seen by then.
    if ((keyword == "msgctxt" || keyword == "msgid") && m_entry.hasMsgstr)
        finish();
    if (keyword == "msgctxt") {
        m_entry.hasContext = true;
        m_entry.context = value;
        m_field = &m_entry.context;
    } else if (keyword == "msgid") {
        m_entry.id = value;
        m_field = &m_entry.id;
    } else if (keyword == "msgstr" || keyword.startsWith("msgstr[")) {
        // "msgstr[" has 7 characters and the closing bracket is one more: "msgstr[2]" is 9 long,
        // so mid(7, 1) leaves "2".
        const int index =
            keyword == "msgstr" ? 0 : keyword.mid(7, keyword.size() - 8).trimmed().toInt();
        m_entry.hasMsgstr = true;
        m_entry.msgstr[index] = value;
        m_field = &m_entry.msgstr[index];
    } else {
        m_field = nullptr; // msgid_plural and anything unknown
    }
}

} // namespace

QList<PoEntry> readPoEntries(const QByteArray &data)
{
    const QList<RawPoEntry> raw = PoReader().read(data);
    QByteArray charset;
    for (const RawPoEntry &e : raw) {
        // The header is the entry without context whose msgid is empty; its msgstr holds the
        // Content-Type line. The first such entry settles the charset for the whole file.
        if (!e.hasContext && e.id.isEmpty() && !e.msgstr.empty()) {
            charset = charsetOf(e.msgstr.begin()->second);
            break;
        }
    }
    QList<PoEntry> entries;
    for (const RawPoEntry &e : raw) {
        PoEntry out;
        out.hasContext = e.hasContext;
        out.fuzzy = e.fuzzy;
        out.context = decode(e.context, charset);
        out.source = decode(e.id, charset);
        out.translation = e.msgstr.empty() ? QString() : decode(e.msgstr.begin()->second, charset);
        entries.append(out);
    }
    return entries;
}

QHash<QString, QString> parsePo(const QByteArray &data)
{
    QHash<QString, QString> catalogue;
    for (const PoEntry &entry : readPoEntries(data)) {
        // If an identifier occurs twice, the later usable entry replaces the earlier one.
        if (entry.hasContext && !entry.fuzzy && !entry.translation.isEmpty())
            catalogue.insert(entry.context, entry.translation);
    }
    return catalogue;
}

QHash<QString, QString> parseMo(const QByteArray &data)
{
    constexpr quint32 kMagic = 0x950412de;
    // The header words read below end at byte 20, so this one check covers them all.
    if (data.size() < 28)
        return {};
    bool bigEndian = false;
    // The magic number also tells the byte order: if it only matches when read big-endian, every
    // later word is read that way too.
    if (readWord(data, 0, false) != kMagic) {
        if (readWord(data, 0, true) != kMagic)
            return {};
        bigEndian = true;
    }
    const quint32 major = readWord(data, 4, bigEndian) >> 16;
    if (major > 1)
        return {};
    const quint64 count = readWord(data, 8, bigEndian);
    const quint64 originals = readWord(data, 12, bigEndian);
    const quint64 translations = readWord(data, 16, bigEndian);
    const quint64 size = quint64(data.size());
    // Each table holds 8 bytes per string, a length and an offset. The sums are done in 64 bits
    // because in 32 bits a count of 0x20000000 times 8 would wrap to 0 and pass.
    if (originals + count * 8 > size || translations + count * 8 > size)
        return {};

    // Fetches one string through its table entry; `ok` becomes false when the string would reach
    // past the end of the data.
    auto string = [&](quint64 table, quint64 index, bool *ok) {
        const quint64 length = readWord(data, qsizetype(table + index * 8), bigEndian);
        const quint64 offset = readWord(data, qsizetype(table + index * 8 + 4), bigEndian);
        *ok = offset + length <= size;
        return *ok ? data.mid(qsizetype(offset), qsizetype(length)) : QByteArray();
    };

    // Kept as bytes until the loop is through, since the header with the charset is one of the
    // strings it visits.
    QList<std::pair<QByteArray, QByteArray>> pairs;
    QByteArray header;
    for (quint64 i = 0; i < count; ++i) {
        bool ok1 = false;
        bool ok2 = false;
        QByteArray original = string(originals, i, &ok1);
        QByteArray translation = string(translations, i, &ok2);
        // One string out of bounds discards the whole catalogue, including the pairs already read.
        if (!ok1 || !ok2)
            return {};
        // Plural forms are separated by NUL bytes; the first form is the one we use.
        const qsizetype nul = translation.indexOf('\0');
        if (nul >= 0)
            translation.truncate(nul);
        // "unit1.sdelete", the byte 0x04 and the English text give the key "unit1.sdelete". An
        // original without that byte has no identifier and is passed over, except the empty one,
        // which is the header.
        const qsizetype separator = original.indexOf('\x04');
        if (separator < 0) {
            if (original.isEmpty())
                header = translation;
            continue;
        }
        if (!translation.isEmpty())
            pairs.append({original.left(separator), translation});
    }
    const QByteArray charset = charsetOf(header);
    QHash<QString, QString> catalogue;
    for (const auto &[key, text] : pairs)
        catalogue.insert(decode(key, charset), decode(text, charset));
    return catalogue;
}

QHash<QString, QString> loadCatalogueFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return path.endsWith(QLatin1String(".mo")) ? parseMo(data) : parsePo(data);
}

QStringList catalogueFiles(const QString &language, const QString &programFolder,
                           const QStringList &localeBases)
{
    QStringList files;
    auto add = [&files](const QString &stem) {
        for (const char *suffix : {".po", ".mo"}) {
            // Cleaning the path first lets two spellings of the same place compare equal, so that
            // it is listed once.
            const QString file = QDir::cleanPath(stem + QLatin1String(suffix));
            if (!files.contains(file))
                files.append(file);
        }
    };
    // The name is the outer loop: for "de_DE" every place is tried with "de_DE" before any is
    // tried with "de", even the folders beside the program.
    for (const QString &name : languageCandidates(language)) {
        for (const char *folder : {"languages", "locale"})
            add(programFolder + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') +
                kCatalogueName + QLatin1Char('.') + name);
        for (const QString &base : localeBases)
            add(base + QLatin1Char('/') + name + QLatin1String("/LC_MESSAGES/") + kCatalogueName);
    }
    return files;
}

QString findCatalogue(const QString &language, const QString &programFolder,
                      const QStringList &localeBases)
{
    for (const QString &file : catalogueFiles(language, programFolder, localeBases)) {
        if (QFileInfo(file).isFile())
            return file;
    }
    return {};
}

QStringList defaultLocaleBases(const QString &programFolder)
{
    QStringList bases;
    for (const QString &base :
         {programFolder + QLatin1String("/../share/locale"), QStringLiteral(QUILLFOLD_LOCALE_DIR),
          QStringLiteral("/usr/share/locale")}) {
        const QString clean = QDir::cleanPath(base);
        // A program in /usr/bin makes "/usr/bin/../share/locale", which cleans to
        // /usr/share/locale; the last base is then a duplicate and is left out.
        if (!bases.contains(clean))
            bases.append(clean);
    }
    return bases;
}

TranslationSetup installTranslations(QCoreApplication &app, const QStringList &arguments,
                                     const QProcessEnvironment &environment,
                                     const QStringList &localeBases)
{
    TranslationSetup setup;
    setup.language = chooseLanguage(arguments, environment);
    // Without a language nothing is touched: the default locale and the installed translators stay
    // as they are.
    if (setup.language.isEmpty())
        return setup;

    const QString programFolder = QCoreApplication::applicationDirPath();
    setup.catalogue =
        findCatalogue(setup.language, programFolder,
                      localeBases.isEmpty() ? defaultLocaleBases(programFolder) : localeBases);
    if (!setup.catalogue.isEmpty())
        setCatalogue(loadCatalogueFile(setup.catalogue));
    // Sizes and dates speak the language of the texts around them: German decimal commas
    // and month names with the German catalogue, English ones where the texts stay English.
    QLocale::setDefault(setup.catalogue.isEmpty() ? QLocale(QLocale::English)
                                                  : QLocale(setup.language));

    // Qt's own texts are looked up whether or not a catalogue was found above. installTranslator
    // takes no ownership, so `app` is the parent that keeps the translator alive; one that loaded
    // nothing is deleted at once.
    auto *qtTranslator = new QTranslator(&app);
    if (qtTranslator->load(QLocale(setup.language), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qtTranslator);
        // QTranslator::load also tries shorter names, such as "qtbase_de" for "de_DE", so the path
        // is asked of the translator, not built here.
        setup.qtCatalogue = qtTranslator->filePath();
    } else {
        delete qtTranslator;
    }
    return setup;
}

} // namespace qf
