/*
 * Checks how text is written into and read back from command scripts: quoting one argument,
 * cutting a script into lines, and spotting names that would expand as patterns. Each check pairs
 * a table of rows with a slot that fetches one row and compares a single call's result. The
 * quoting and splitting rows share one convention: character 0x16 before a control character makes
 * it literal, so a line feed inside a name does not end the line.
 */
#include "argquote.h"

#include <QTest>

using namespace qf;

class TestArgQuote : public QObject
{
    Q_OBJECT
private slots:
    void quotes_data();
    void quotes();
    void splitsScriptLines_data();
    void splitsScriptLines();
    void detectsPatterns_data();
    void detectsPatterns();
};

// A QString rather than a char, so that "'a" + V + "\tb'" joins strings instead of adding to a
// pointer.
static const QString V = QString(QChar(0x16));

void TestArgQuote::quotes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "./docs/2023" << "'./docs/2023'";
    QTest::newRow("blanks") << "./My Files" << "'./My Files'";
    QTest::newRow("single quote") << "./it's" << "'./it\\'s'";
    QTest::newRow("backslash") << "back\\slash" << "'back\\\\slash'";
    // The value is four characters: a, backslash, t, b. Only the backslash is doubled; no tab may
    // appear.
    QTest::newRow("backslash t stays two characters") << "a\\tb" << "'a\\\\tb'";
    QTest::newRow("real tab") << "a\tb" << "'a" + V + "\tb'";
    QTest::newRow("line feed") << "n\nl" << "'n" + V + "\nl'";
    QTest::newRow("carriage return") << "cr\rx" << "'cr" + V + "\rx'";
    QTest::newRow("delete byte") << QString("x") + QChar(0x7f) << "'x" + V + QChar(0x7f) + "'";
    // The key escapes itself, or it would make the character after it literal.
    QTest::newRow("quoted-insert key itself") << V << "'" + V + V + "'";
    QTest::newRow("dollar and hash untouched") << "$HOME#x" << "'$HOME#x'";
    QTest::newRow("double quote untouched") << "dq\"x" << "'dq\"x'";
    QTest::newRow("non-ASCII untouched") << QStringLiteral("ünï") << QStringLiteral("'ünï'");
    QTest::newRow("empty is never an empty token") << "" << "'.'";
}

void TestArgQuote::quotes()
{
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(quoteArgument(value), quoted);
}

void TestArgQuote::splitsScriptLines_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("two lines") << "cd '.'\nls\n" << QStringList{"cd '.'", "ls"};
    QTest::newRow("no final line feed") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("empty line kept") << "a\n\nb" << QStringList{"a", "", "b"};
    QTest::newRow("literal line feed stays inside") << "put 'n" + V + "\nl' 'x'\nls"
                                                    << QStringList{"put 'n" + V + "\nl' 'x'", "ls"};
    // Pairs are read from the left: the second 0x16 is the literal one, so the line feed is a real
    // break. Looking only at the character before the line feed would join both lines.
    QTest::newRow("literal quoted-insert key before a real break")
        << "a" + V + V + "\nb" << QStringList{"a" + V + V, "b"};
    // No lines at all, not one empty line as a plain split would give.
    QTest::newRow("empty script") << "" << QStringList{};
}

void TestArgQuote::splitsScriptLines()
{
    QFETCH(QString, script);
    QFETCH(QStringList, lines);
    QCOMPARE(splitScriptLines(script), lines);
}

void TestArgQuote::detectsPatterns_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pattern");
    QTest::newRow("plain") << "report.pdf" << false;
    QTest::newRow("star") << "x*y" << true;
    QTest::newRow("question mark") << "q?.txt" << true;
    QTest::newRow("bracket") << "[draft]" << true;
    QTest::newRow("closing bracket alone") << "a]b" << false;
}

void TestArgQuote::detectsPatterns()
{
    QFETCH(QString, name);
    QFETCH(bool, pattern);
    QCOMPARE(expandsAsPattern(name), pattern);
}

QTEST_APPLESS_MAIN(TestArgQuote)
#include "tst_argquote.moc"
