/*
 * Checks the way from a translation catalogue to the text shown: parsing .po and .mo data,
 * choosing a language from arguments and environment, finding the catalogue file, and installing
 * it. Binary catalogues are built in memory by makeMo(), while the German .po comes from the
 * source tree and is also compared with the texts scanned out of the sources. The loaded catalogue
 * and the default locale are shared by the whole process, so cleanup() resets both after each
 * test. HOME is redirected once, before the first test.
 */
#include "catalogue.h"
#include "translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QtEndian>

#include <algorithm>

using namespace qf;

using Pairs = QList<std::pair<QByteArray, QByteArray>>;
using Catalogue = QHash<QString, QString>;

namespace {

// Read from the source tree, so the tests see the catalogue as it is edited, not an installed
// copy.
const QString kGermanPo =
    QStringLiteral(QUILLFOLD_SOURCE_DIR "/resources/languages/quillfold.de.po");

// A catalogue in GNU's binary form, as msgfmt writes it (without the optional hash table).
QByteArray makeMo(Pairs pairs, bool bigEndian)
{
    // The format wants the originals in ascending order so that readers can search them by halves.
    // The header entry, whose original is empty, thereby comes first.
    std::sort(pairs.begin(), pairs.end());
    const quint32 count = quint32(pairs.size());
    // The header is seven words of 4 bytes, 28 in all. Each table then takes 8 bytes per entry, a
    // length and an offset. With one pair the translations table starts at 36 and the strings at
    // 44.
    const quint32 originals = 28;
    const quint32 translations = originals + 8 * count;
    quint32 offset = translations + 8 * count;

    QByteArray head;
    QByteArray tables(int(16 * count), '\0');
    QByteArray strings;
    auto word = [bigEndian](quint32 value) {
        QByteArray bytes(4, '\0');
        if (bigEndian)
            qToBigEndian(value, bytes.data());
        else
            qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // The magic number goes through word() as well, so its byte order tells a reader how to read
    // the rest. The last two words, both 0, are the size and offset of the absent hash table.
    for (const quint32 value : {0x950412deu, 0u, count, originals, translations, 0u, 0u})
        head += word(value);
    // Fills one table slot and appends its string. The stored length leaves out the closing zero
    // byte, but the offset moves past it: "y" is stored with length 1 and advances the offset by
    // 2. Offsets count from the start of the file, hence the subtraction to get a position within
    // the tables.
    auto place = [&](quint32 table, quint32 index, const QByteArray &text) {
        tables.replace(int(table - originals + 8 * index), 8,
                       word(quint32(text.size())) + word(offset));
        strings += text + '\0';
        offset += quint32(text.size()) + 1;
    };
    // All originals come before all translations, and the same index in both tables links a pair.
    for (quint32 i = 0; i < count; ++i)
        place(originals, i, pairs[i].first);
    for (quint32 i = 0; i < count; ++i)
        place(translations, i, pairs[i].second);
    return head + tables + strings;
}

// Creates the parent folders first, since opening a file for writing does not. QVERIFY leaves with
// a bare return, so the helper has to be void.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Starts from an empty environment instead of the process's own, so the machine's language
// settings cannot change a result. Each assignment needs an equals sign; "LC_ALL=" sets the
// variable to an empty value.
QProcessEnvironment environment(const QStringList &assignments)
{
    QProcessEnvironment env;
    for (const QString &assignment : assignments) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        env.insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    return env;
}

// The identifiers the sources hand to qf::tr (or to a helper that does), with their English
// text: an identifier literal followed by a comma and one or more joined string literals.
QHash<QString, QString> textsInSources()
{
    // The first group is the identifier, limited to four prefixes; the second is the whole run of
    // adjacent string literals, which the other expression then takes apart piece by piece.
    static const QRegularExpression use(QStringLiteral(
        R"re("((?:unit1|tmainform|tconfigform|taboutform)\.[a-z0-9_.]+)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+))re"));
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QHash<QString, QString> texts;
    QDirIterator files(QStringLiteral(QUILLFOLD_SOURCE_DIR "/src"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString code = QString::fromUtf8(file.readAll());
        for (const QRegularExpressionMatch &m : use.globalMatch(code)) {
            // On the first line of a file no line feed is found, and -1 + 1 gives the right start,
            // 0.
            const qsizetype lineStart = code.lastIndexOf(QLatin1Char('\n'), m.capturedStart()) + 1;
            if (code.mid(lineStart, m.capturedStart() - lineStart)
                    .trimmed()
                    .startsWith(QLatin1String("//")))
                continue; // an example in a comment
            QString text;
            for (const QRegularExpressionMatch &piece : literal.globalMatch(m.captured(2)))
                text += piece.captured(1);
            // The pieces are still source text, where a quotation mark is a backslash and a
            // quotation mark, while the entries they are compared with are already decoded.
            text.replace(QLatin1String("\\\""), QLatin1String("\""));
            text.replace(QLatin1String("\\n"), QLatin1String("\n"));
            text.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            // An identifier used in several places keeps the text read last.
            texts.insert(m.captured(1), text);
        }
    }
    return texts;
}

} // namespace

class TestCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void parsesPo_data();
    void parsesPo();
    void parsesMo_data();
    void parsesMo();
    void rejectsBrokenMo_data();
    void rejectsBrokenMo();
    void msgfmtOutputReadsLikeItsSource();

    void germanCatalogueCoversTheSources();

    void languageFromArguments_data();
    void languageFromArguments();
    void languageFromEnvironment_data();
    void languageFromEnvironment();
    void optionsBeatEnvironment();

    void findsCatalogueInOrder_data();
    void findsCatalogueInOrder();

    void installsBothCatalogues();
    void withoutLanguageTextsStayAsWritten();

private:
    QTemporaryDir m_home;
};

// Points HOME at an empty temporary folder, so that a lookup below the home folder does not meet
// the user's own files.
void TestCatalogue::initTestCase()
{
    QVERIFY(m_home.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
}

// Runs after each test, also after a failed one. Without it the German texts and number format set
// by installsBothCatalogues() would reach the tests that follow.
void TestCatalogue::cleanup()
{
    setCatalogue({});
    QLocale::setDefault(QLocale::system());
}

void TestCatalogue::parsesPo_data()
{
    QTest::addColumn<QByteArray>("po");
    QTest::addColumn<Catalogue>("expected");

    QTest::newRow("one entry") << QByteArray("msgctxt \"unit1.sdelete\"\n"
                                             "msgid \"Delete selected objects?\"\n"
                                             "msgstr \"Ausgewählte Objekte löschen?\"\n")
                               << Catalogue{{"unit1.sdelete", "Ausgewählte Objekte löschen?"}};
    QTest::newRow("multi-line strings")
        << QByteArray("msgctxt \"unit1.\"\n\"srename\"\nmsgid \"\"\n\"Rename \"\n\"an object\"\n"
                      "msgstr \"\"\n  \"Ein Objekt \"\n\t\"umbenennen\"\n")
        << Catalogue{{"unit1.srename", "Ein Objekt umbenennen"}};
    // The raw string passes the backslashes on, so undoing them is the parser's work. Octal 101 is
    // 65, A, and hexadecimal 42 is 66, B. The doubled backslash before 4 is one backslash and a
    // digit, not an octal escape.
    QTest::newRow("escapes") << QByteArray(R"(msgctxt "a.b"
msgid "x"
msgstr "1\n2\t\"3\" \\4 \101\x42")"
                                           "\n")
                             << Catalogue{{"a.b", "1\n2\t\"3\" \\4 AB"}};
    // Only the last entry survives. Fuzzy, obsolete, untranslated and context-free entries are
    // dropped, and so is the header; a format flag such as qt-format is no reason to drop one.
    QTest::newRow("header, comments, fuzzy, obsolete and untranslated")
        << QByteArray(
               "# translator comment\nmsgid \"\"\nmsgstr \"Content-Type: text/plain; "
               "charset=UTF-8\\n\"\n\n"
               "#: unit1.sdelete\n#, fuzzy\nmsgctxt \"fuzzy.one\"\nmsgid \"a\"\nmsgstr \"A\"\n\n"
               "#~ msgctxt \"old.one\"\n#~ msgid \"b\"\n#~ msgstr \"B\"\n\n"
               "msgctxt \"empty.one\"\nmsgid \"c\"\nmsgstr \"\"\n\n"
               "msgid \"no context\"\nmsgstr \"ohne Kontext\"\n\n"
               "#, qt-format\nmsgctxt \"kept.one\"\nmsgid \"%1 d\"\nmsgstr \"%1 D\"\n")
        << Catalogue{{"kept.one", "%1 D"}};
    // A new msgctxt has to end the entry before it, even without a blank line.
    QTest::newRow("entries without blank lines between")
        << QByteArray("msgctxt \"x.one\"\nmsgid \"1\"\nmsgstr \"eins\"\n"
                      "msgctxt \"x.two\"\nmsgid \"2\"\nmsgstr \"zwei\"\n")
        << Catalogue{{"x.one", "eins"}, {"x.two", "zwei"}};
    // A catalogue holds one text per identifier, so the first plural form is taken.
    QTest::newRow("plural forms")
        << QByteArray("msgctxt \"p.files\"\nmsgid \"%n file\"\nmsgid_plural \"%n files\"\n"
                      "msgstr[0] \"%n Datei\"\nmsgstr[1] \"%n Dateien\"\n")
        << Catalogue{{"p.files", "%n Datei"}};
    // The charset in the header decides the decoding: byte 0xfc is ü in Latin-1 but invalid in
    // UTF-8. The literal is split because b is a hexadecimal digit and would be read into the
    // escape.
    QTest::newRow("Latin-1 catalogue")
        << QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
                      "msgctxt \"l.one\"\nmsgid \"over\"\nmsgstr \"\xfc"
                      "ber\"\n")
        << Catalogue{{"l.one", "über"}};
    QTest::newRow("CRLF lines")
        << QByteArray("msgctxt \"c.one\"\r\nmsgid \"x\"\r\nmsgstr \"\"\r\n\"y\"\r\n")
        << Catalogue{{"c.one", "y"}};
}

void TestCatalogue::parsesPo()
{
    QFETCH(QByteArray, po);
    QFETCH(Catalogue, expected);
    QCOMPARE(parsePo(po), expected);
}

void TestCatalogue::parsesMo_data()
{
    QTest::addColumn<bool>("bigEndian");
    QTest::addColumn<Pairs>("pairs");
    QTest::addColumn<Catalogue>("expected");

    // Byte 4 separates context and original, and a zero byte separates plural forms. Those entries
    // use QByteArrayLiteral because a plain char pointer would end at the first zero. The entries
    // without context or translation must be missing from the result, as with .po data.
    const Pairs usual{{"", "Content-Type: text/plain; charset=UTF-8\n"},
                      {"unit1.sdelete\x04"
                       "Delete selected objects?",
                       "Ausgewählte Objekte löschen?"},
                      {QByteArrayLiteral("p.files\x04%n file\0%n files"),
                       QByteArrayLiteral("%n Datei\0%n Dateien")},
                      {"no context", "ohne Kontext"},
                      {"e.empty\x04x", ""}};
    const Catalogue expected{{"unit1.sdelete", "Ausgewählte Objekte löschen?"},
                             {"p.files", "%n Datei"}};
    QTest::newRow("little-endian") << false << usual << expected;
    QTest::newRow("big-endian") << true << usual << expected;
    QTest::newRow("Latin-1") << false
                             << Pairs{{"", "Content-Type: text/plain; charset=ISO-8859-1\n"},
                                      {"l.one\x04over", "\xfc"
                                                        "ber"}}
                             << Catalogue{{"l.one", "über"}};
}

void TestCatalogue::parsesMo()
{
    QFETCH(bool, bigEndian);
    QFETCH(Pairs, pairs);
    QFETCH(Catalogue, expected);
    QCOMPARE(parseMo(makeMo(pairs, bigEndian)), expected);
}

void TestCatalogue::rejectsBrokenMo_data()
{
    QTest::addColumn<QByteArray>("data");
    const QByteArray good = makeMo({{"a.b\x04x", "y"}}, false);
    // The rows below damage this data. If it were unreadable from the start, they would pass
    // without showing anything.
    QVERIFY(!parseMo(good).isEmpty());

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a .po text") << QByteArray("msgctxt \"a.b\"\nmsgid \"x\"\nmsgstr \"y\"\n");
    // The data is 52 bytes long: 44 before the strings, 6 for the original and 2 for the
    // translation. Cut to 49, it ends before offset 50, where the translation starts.
    QTest::newRow("cut short") << good.left(good.size() - 3);
    // Bytes 12 to 15 hold the offset of the originals table, which becomes 0x7fffffff, far beyond
    // the data.
    QTest::newRow("table past the end") << QByteArray(good).replace(12, 4, "\xff\xff\xff\x7f");
    // The major revision is the upper half of the word at byte 4, so these little-endian bytes
    // mean major 2, minor 0. The length is given because the text contains zero bytes.
    QTest::newRow("newer major revision")
        << QByteArray(good).replace(4, 4, QByteArray("\0\0\2\0", 4));
}

void TestCatalogue::rejectsBrokenMo()
{
    QFETCH(QByteArray, data);
    QVERIFY(parseMo(data).isEmpty());
}

void TestCatalogue::msgfmtOutputReadsLikeItsSource()
{
    const QString msgfmt = QStandardPaths::findExecutable(QStringLiteral("msgfmt"));
    if (msgfmt.isEmpty())
        QSKIP("msgfmt (package gettext) is not installed");
    QTemporaryDir dir;
    const QString mo = dir.filePath(QStringLiteral("quillfold.de.mo"));
    QCOMPARE(
        QProcess::execute(msgfmt, {QStringLiteral("--check"), QStringLiteral("-o"), mo, kGermanPo}),
        0);

    const Catalogue fromPo = loadCatalogueFile(kGermanPo);
    // Two empty catalogues would also compare equal, so a minimum size is asked for first.
    QVERIFY(fromPo.size() > 10);
    QCOMPARE(loadCatalogueFile(mo), fromPo);
}

void TestCatalogue::germanCatalogueCoversTheSources()
{
    QFile file(kGermanPo);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QHash<QString, PoEntry> entries;
    for (const PoEntry &entry : readPoEntries(file.readAll())) {
        // A fuzzy entry is ignored when the catalogue is loaded, so its text would appear in
        // English.
        QVERIFY2(!entry.fuzzy, qPrintable(entry.context));
        if (entry.hasContext)
            entries.insert(entry.context, entry);
    }

    const QHash<QString, QString> texts = textsInSources();
    // A scan that matched nothing would leave the loop below without work and the test green.
    QVERIFY(texts.contains(QStringLiteral("unit1.sdelete")));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QVERIFY2(entries.contains(it.key()), qPrintable("no German text for " + it.key()));
        const PoEntry &entry = entries.value(it.key());
        // A changed English text needs a new look at its translation.
        QCOMPARE(entry.source, it.value());
        QVERIFY2(!entry.translation.isEmpty(), qPrintable(it.key()));
        // A translation that lost its %1 would give QString::arg() no place for the value.
        QCOMPARE(entry.translation.count(QLatin1String("%1")),
                 it.value().count(QLatin1String("%1")));
    }
}

void TestCatalogue::languageFromArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language");

    QTest::newRow("none") << QStringList{"quillfold"} << "";
    QTest::newRow("-l") << QStringList{"quillfold", "-l", "de"} << "de";
    QTest::newRow("--lang") << QStringList{"quillfold", "--lang", "de_AT"} << "de_AT";
    QTest::newRow("--lang=") << QStringList{"quillfold", "--lang=fr"} << "fr";
    QTest::newRow("last wins") << QStringList{"quillfold", "--lang=fr", "-l", "de", "--lang", "it"}
                               << "it";
    // An option without a value is ignored and does not undo the earlier choice.
    QTest::newRow("-l without value") << QStringList{"quillfold", "--lang=fr", "-l"} << "fr";
    // The first argument is the program's name and is skipped, which leaves "de" as a plain
    // argument.
    QTest::newRow("the program is no option") << QStringList{"-l", "de"} << "";
    QTest::newRow("value looks like an option")
        << QStringList{"quillfold", "-l", "--lang=fr"} << "--lang=fr";
}

void TestCatalogue::languageFromArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    // The namespace is needed: this slot has the same name and would hide the function.
    QCOMPARE(qf::languageFromArguments(arguments), language);
}

void TestCatalogue::languageFromEnvironment_data()
{
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("language");

    QTest::newRow("nothing set") << QStringList{} << "";
    QTest::newRow("LANG with codeset") << QStringList{"LANG=de_DE.UTF-8"} << "de_DE";
    QTest::newRow("modifier") << QStringList{"LANG=de_DE@euro"} << "de_DE";
    QTest::newRow("codeset and modifier") << QStringList{"LANG=sr_RS.UTF-8@latin"} << "sr_RS";
    QTest::newRow("LC_MESSAGES beats LANG")
        << QStringList{"LANG=fr_FR.UTF-8", "LC_MESSAGES=de_CH.UTF-8"} << "de_CH";
    QTest::newRow("LC_ALL beats both")
        << QStringList{"LANG=fr_FR", "LC_MESSAGES=de_CH", "LC_ALL=it_IT"} << "it_IT";
    QTest::newRow("empty LC_ALL is not set") << QStringList{"LC_ALL=", "LANG=de"} << "de";
    // C is a decision for untranslated texts, not a missing setting, so the search stops there and
    // LANG is not asked.
    QTest::newRow("C locale") << QStringList{"LC_ALL=C.UTF-8", "LANG=de_DE"} << "";
    QTest::newRow("POSIX") << QStringList{"LANG=POSIX"} << "";
}

void TestCatalogue::languageFromEnvironment()
{
    QFETCH(QStringList, env);
    QFETCH(QString, language);
    QCOMPARE(qf::languageFromEnvironment(environment(env)), language);
}

void TestCatalogue::optionsBeatEnvironment()
{
    const QProcessEnvironment env = environment({QStringLiteral("LANG=fr_FR.UTF-8")});
    QCOMPARE(chooseLanguage({QStringLiteral("q"), QStringLiteral("-l"), QStringLiteral("de")}, env),
             QStringLiteral("de"));
    QCOMPARE(chooseLanguage({QStringLiteral("q")}, env), QStringLiteral("fr_FR"));
}

void TestCatalogue::findsCatalogueInOrder_data()
{
    QTest::addColumn<QStringList>("present"); // relative to a temporary folder
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("found");

    const QString languages = QStringLiteral("bin/languages/quillfold.");
    const QString locale = QStringLiteral("bin/locale/quillfold.");
    const QString system = QStringLiteral("share/locale/");
    QTest::newRow("nothing") << QStringList{} << "de_DE"
                             << "";
    QTest::newRow(".po before .mo")
        << QStringList{languages + "de.mo", languages + "de.po"} << "de" << languages + "de.po";
    QTest::newRow(".mo alone") << QStringList{locale + "de.mo"} << "de" << locale + "de.mo";
    QTest::newRow("languages before locale")
        << QStringList{locale + "de.po", languages + "de.po"} << "de" << languages + "de.po";
    QTest::newRow("beside the program before the system")
        << QStringList{system + "de/LC_MESSAGES/quillfold.po", locale + "de.mo"} << "de"
        << locale + "de.mo";
    // The name is the outer order and the folder the inner one: de_AT in the system folder wins
    // over de beside the program.
    QTest::newRow("full name before short name")
        << QStringList{languages + "de.po", system + "de_AT/LC_MESSAGES/quillfold.mo"} << "de_AT"
        << system + "de_AT/LC_MESSAGES/quillfold.mo";
    QTest::newRow("short name as fallback") << QStringList{system + "de/LC_MESSAGES/quillfold.mo"}
                                            << "de_AT" << system + "de/LC_MESSAGES/quillfold.mo";
    QTest::newRow("other language only") << QStringList{languages + "fr.po"} << "de"
                                         << "";
}

void TestCatalogue::findsCatalogueInOrder()
{
    QFETCH(QStringList, present);
    QFETCH(QString, language);
    QFETCH(QString, found);

    QTemporaryDir root;
    // Files named .mo get the same .po text, as only the path found is compared.
    for (const QString &file : present)
        writeFile(root.filePath(file), "msgctxt \"a.b\"\nmsgid \"x\"\nmsgstr \"y\"\n");
    const QString result = findCatalogue(language, root.filePath(QStringLiteral("bin")),
                                         {root.filePath(QStringLiteral("share/locale"))});
    // An empty name must not be joined to the folder, which would give the folder's own path
    // instead of an empty result.
    QCOMPARE(result, found.isEmpty() ? QString() : root.filePath(found));
}

void TestCatalogue::installsBothCatalogues()
{
    QTemporaryDir root;
    const QString base = root.filePath(QStringLiteral("locale"));
    // Only a folder for de exists while de_DE is asked for, so the short name has to be tried.
    // QFile::copy does not create folders, so it is made first.
    QDir().mkpath(base + QStringLiteral("/de/LC_MESSAGES"));
    QVERIFY(QFile::copy(kGermanPo, base + QStringLiteral("/de/LC_MESSAGES/quillfold.po")));

    const TranslationSetup setup =
        installTranslations(*QCoreApplication::instance(),
                            {QStringLiteral("quillfold"), QStringLiteral("--lang=de_DE")},
                            environment({QStringLiteral("LANG=fr_FR.UTF-8")}), {base});
    QCOMPARE(setup.language, QStringLiteral("de_DE"));
    QCOMPARE(setup.catalogue, base + QStringLiteral("/de/LC_MESSAGES/quillfold.po"));
    QCOMPARE(qf::tr("unit1.sdelete", "Delete selected objects?"),
             QStringLiteral("Ausgewählte Objekte löschen?"));
    QCOMPARE(qf::tr("unit1.nosuchtext", "As written"), QStringLiteral("As written"));
    // Sizes and dates follow the language chosen, not the environment's French.
    QCOMPARE(QLocale().language(), QLocale::German);
    QCOMPARE(QLocale().toString(1.5, 'f', 1), QStringLiteral("1,5"));
    QCOMPARE(QLocale().monthName(3, QLocale::ShortFormat), QStringLiteral("März"));

    const QString qtCatalogue =
        QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm");
    // The checks of the program's own catalogue have already run here; only those of Qt's texts
    // depend on the package.
    if (!QFile::exists(qtCatalogue))
        QSKIP("Qt's German catalogue (package qt6-translations-l10n) is not installed");
    QCOMPARE(setup.qtCatalogue, qtCatalogue);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Close"), QStringLiteral("Schließen"));
    // The translators are children of the application and would outlive this test, as cleanup()
    // does not remove them. Deleting a QTranslator also uninstalls it, which the last comparison
    // confirms.
    for (QTranslator *translator : QCoreApplication::instance()->findChildren<QTranslator *>())
        delete translator;
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Close"), QStringLiteral("Close"));
}

void TestCatalogue::withoutLanguageTextsStayAsWritten()
{
    const TranslationSetup setup =
        installTranslations(*QCoreApplication::instance(), {QStringLiteral("quillfold")},
                            environment({QStringLiteral("LANG=C.UTF-8")}));
    QVERIFY(setup.language.isEmpty());
    QVERIFY(setup.catalogue.isEmpty());
    QVERIFY(setup.qtCatalogue.isEmpty());
    QCOMPARE(qf::tr("unit1.sdelete", "Delete selected objects?"),
             QStringLiteral("Delete selected objects?"));
}

// Creates a QCoreApplication, which installTranslations() is given, but needs no display.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
