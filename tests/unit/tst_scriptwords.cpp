// The words the client takes from a script line: what the command run reads back out of
// its own script before it hands it on (the target of each download, the entry of each
// line). It must be the exact inverse of the quoting the scripts are written with.

#include "argquote.h"
#include "scriptwords.h"

#include <QTest>

using namespace qf;

namespace {

const QString V = QString(QChar(0x16)); // the line editor's quoted-insert key

} // namespace

class TestScriptWords : public QObject
{
    Q_OBJECT
private slots:
    void readsWords_data();
    void readsWords();
    void invertsQuoting_data();
    void invertsQuoting();
};

void TestScriptWords::readsWords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("download line") << "get './docs/report.pdf' '/home/u/report.pdf'"
                                   << QStringList{"get", "./docs/report.pdf", "/home/u/report.pdf"};
    QTest::newRow("blanks inside quotes")
        << "put '/h/My Files/a b' './x y'" << QStringList{"put", "/h/My Files/a b", "./x y"};
    QTest::newRow("escaped quote and backslash")
        << "delete './it\\'s \\\\ here'" << QStringList{"delete", "./it's \\ here"};
    QTest::newRow("backslash before any character inside quotes")
        << "x 'a\\tb'" << QStringList{"x", "atb"};
    QTest::newRow("double quotes") << "x \"dq\\\"x\" 'it\"s'" << QStringList{"x", "dq\"x", "it\"s"};
    QTest::newRow("a closing quote ends the word")
        << "x 'abc'def" << QStringList{"x", "abc", "def"};
    QTest::newRow("unterminated quote runs to the end")
        << "x 'open end" << QStringList{"x", "open end"};
    QTest::newRow("hash inside quotes stays")
        << "x '#hash' 'a#b'" << QStringList{"x", "#hash", "a#b"};
    QTest::newRow("hash outside quotes ends the line") << "x a#b c" << QStringList{"x", "a"};
    QTest::newRow("hash at a word's start") << "x a #b" << QStringList{"x", "a"};
    QTest::newRow("quote inside a bare word is literal")
        << "x it's dq\"x" << QStringList{"x", "it's", "dq\"x"};
    QTest::newRow("backslash outside quotes")
        << "x a\\ b back\\slash" << QStringList{"x", "a b", "backslash"};
    QTest::newRow("empty quoted word ends the reading") << "put a '' b" << QStringList{"put", "a"};
    QTest::newRow("tabs separate") << "x\ta \t b" << QStringList{"x", "a", "b"};
    QTest::newRow("quoted-insert key makes a tab part of the word")
        << "x 'a" + V + "\tb'" << QStringList{"x", "a\tb"};
    QTest::newRow("quoted-insert key outside quotes: the tab still separates")
        << "x a" + V + "\tb" << QStringList{"x", "a", "b"};
    QTest::newRow("only blanks") << "   " << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestScriptWords::readsWords()
{
    QFETCH(QString, line);
    QFETCH(QStringList, words);
    QCOMPARE(scriptWords(line), words);
}

void TestScriptWords::invertsQuoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "./docs/2023";
    QTest::newRow("blank") << "./My Files";
    QTest::newRow("single quote") << "it's";
    QTest::newRow("backslash") << "back\\slash";
    QTest::newRow("backslash t") << "a\\tb";
    QTest::newRow("backslash at the end") << "end\\";
    QTest::newRow("quote at the end") << "end'";
    QTest::newRow("double quote") << "dq\"x";
    QTest::newRow("hash") << "#hash";
    QTest::newRow("dollar") << "$HOME";
    QTest::newRow("tab") << "a\tb";
    QTest::newRow("line feed") << "n\nl";
    QTest::newRow("carriage return") << "cr\rx";
    QString controls = "c";
    for (char16_t c = 1; c < 32; ++c)
        controls += QChar(c);
    controls += QChar(0x7f);
    QTest::newRow("every control character") << controls + "z";
    QTest::newRow("the quoted-insert key itself") << V + "x" + V;
    QTest::newRow("leading and trailing blanks") << " lead and trail ";
    QTest::newRow("non-ASCII") << QStringLiteral("ünïcödé");
    QTest::newRow("byte that is not UTF-8") << QString("lat") + QChar(0xDCE9);
    QTest::newRow("part file path") << "/home/u/.quillfold-4242-0a1b2c3d.part";
}

void TestScriptWords::invertsQuoting()
{
    QFETCH(QString, value);
    const QString line = "get " + quoteArgument(value) + " " + quoteArgument("./" + value);
    QCOMPARE(scriptWords(line), (QStringList{"get", value, "./" + value}));
    QCOMPARE(splitScriptLines(line).size(), 1); // the line stays one line for the client
}

QTEST_APPLESS_MAIN(TestScriptWords)
#include "tst_scriptwords.moc"
