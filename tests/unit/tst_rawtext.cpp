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
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << 3;
    QTest::newRow("truncated sequence at the end") << QByteArray("ok\xe2\x82") << 2;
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

QTEST_APPLESS_MAIN(TestRawText)
#include "tst_rawtext.moc"
