#include "rawtext.h"

#include <QTest>

using namespace qf;

class TestRawText : public QObject
{
    Q_OBJECT
private slots:
    void roundTripsEveryByte_data();
    void roundTripsEveryByte();
    void showsStandInsAsReplacement();
    void visibleTextKeepsOneLine_data();
    void visibleTextKeepsOneLine();
};

void TestRawText::roundTripsEveryByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("standIns"); // bytes that are not valid UTF-8
    QTest::newRow("ASCII") << QByteArray("report.pdf") << 0;
    QTest::newRow("valid UTF-8") << QStringLiteral("ünïcödé 😀").toUtf8() << 0;
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9") << 1;
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << 1;
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << 2;
    // These three bytes would spell U+D800, which UTF-8 does not allow.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << 3;
    QTest::newRow("truncated sequence at the end") << QByteArray("ok\xe2\x82") << 2;
    // This would be U+110000, one past the last code point.
    QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 4;
    QTest::newRow("0xFF between valid text") << QByteArray("\xc3\xa4\xff\xc3\xb6") << 1;
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    QTest::newRow("every byte") << all << 128;
}

void TestRawText::roundTripsEveryByte()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, standIns);
    const QString text = decodeRaw(bytes);
    QCOMPARE(encodeRaw(text), bytes);
    QCOMPARE(holdsRawBytes(text), standIns > 0);
    QCOMPARE(displayText(text).count(QChar::ReplacementCharacter), standIns);
    if (standIns == 0)
        QCOMPARE(text, QString::fromUtf8(bytes));
}

void TestRawText::showsStandInsAsReplacement()
{
    QCOMPARE(displayText(decodeRaw("caf\xe9.txt")), QStringLiteral("caf\uFFFD.txt"));
    // Ordinary text passes unchanged both ways.
    QCOMPARE(encodeRaw(QStringLiteral("it's ü")), QStringLiteral("it's ü").toUtf8());
}

void TestRawText::visibleTextKeepsOneLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString r = QString(QChar(QChar::ReplacementCharacter));
    QTest::newRow("plain text") << "Tom & Jerry's (2023) ü.txt"
                                << "Tom & Jerry's (2023) ü.txt";
    QTest::newRow("line feed") << "nl\nQuillfold: 9 of 9 done"
                               << "nl" + r + "Quillfold: 9 of 9 done";
    QTest::newRow("carriage return and tab") << "a\rb\tc"
                                             << "a" + r + "b" + r + "c";
    // Only the control characters are replaced; the rest of the escape sequence stays as plain
    // text.
    QTest::newRow("escape and delete") << "\x1b[2Jx\x7f" << r + "[2Jx" + r;
    QTest::newRow("next line (U+0085)") << "a\u0085b"
                                        << "a" + r + "b";
    // QChar does not class these two as control characters, so a test for controls alone would let
    // them through.
    QTest::newRow("line and paragraph separators") << "a\u2028b\u2029c"
                                                   << "a" + r + "b" + r + "c";
    QTest::newRow("right-to-left override") << "invoice\u202etxt.exe"
                                            << "invoice" + r + "txt.exe";
    QTest::newRow("isolates") << "\u2066a\u2069" << r + "a" + r;
    QTest::newRow("undecodable byte") << decodeRaw("caf\xe9") << "caf" + r;
}

void TestRawText::visibleTextKeepsOneLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(visibleText(text), shown);
}

QTEST_APPLESS_MAIN(TestRawText)
#include "tst_rawtext.moc"
