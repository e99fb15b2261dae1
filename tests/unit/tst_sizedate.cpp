// Sizes and dates in the language the program speaks: the German catalogue brings German
// decimal commas and month names with it, and the English texts keep the client's dates.

#include "copyprogress.h"
#include "sizedate.h"
#include "spokenlanguage.h"
#include "translation.h"

#include <QTest>

using namespace qf;

class TestSizeDate : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { setCatalogue({}); }
    void sizes_data();
    void sizes();
    void dates_data();
    void dates();
};

void TestSizeDate::sizes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<quint64>("bytes");
    QTest::addColumn<QString>("listed");  // the remote list's size column
    QTest::addColumn<QString>("counted"); // its tooltip
    QTest::addColumn<QString>("copied");  // a copy's progress and the questions
    QTest::newRow("en, one byte") << "en" << quint64(1) << "1 byte"
                                  << "1 byte"
                                  << "1 B";
    QTest::newRow("en, none") << "en" << quint64(0) << "0 bytes"
                              << "0 bytes"
                              << "0 B";
    QTest::newRow("en, 1023 bytes") << "en" << quint64(1023) << "1,023 bytes"
                                    << "1,023 bytes"
                                    << "1.0 kB";
    QTest::newRow("en, 1.5 KiB") << "en" << quint64(1536) << "1.5 kB"
                                 << "1,536 bytes"
                                 << "1.5 kB";
    QTest::newRow("de, one byte") << "de" << quint64(1) << "1 Byte"
                                  << "1 Byte"
                                  << "1 B";
    QTest::newRow("de, 512 bytes") << "de" << quint64(512) << "512 Bytes"
                                   << "512 Bytes"
                                   << "512 B";
    QTest::newRow("de, 1.5 KiB") << "de" << quint64(1536) << "1,5 kB"
                                 << "1.536 Bytes"
                                 << "1,5 kB";
    QTest::newRow("de, 3.4 MB") << "de" << quint64(3400000) << "3,2 MB"
                                << "3.400.000 Bytes"
                                << "3,4 MB";
}

void TestSizeDate::sizes()
{
    QFETCH(QString, language);
    QFETCH(quint64, bytes);
    QFETCH(QString, listed);
    QFETCH(QString, counted);
    QFETCH(QString, copied);
    const QLocale locale = speakLanguage(language);
    QCOMPARE(listSizeText(bytes, locale), listed);
    QCOMPARE(byteCountText(bytes, locale), counted);
    QCOMPARE(byteText(bytes, locale), copied);
}

void TestSizeDate::dates_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("client"); // as the client's listing wrote it
    QTest::addColumn<QString>("shown");
    QTest::newRow("en, this half year") << "en"
                                        << "Dec 15 09:36"
                                        << "Dec 15 09:36";
    QTest::newRow("en, older") << "en"
                               << "Mar  5  2020"
                               << "Mar  5  2020";
    QTest::newRow("en, unknown") << "en"
                                 << "(unknown)"
                                 << "(unknown)";
    QTest::newRow("de, this half year") << "de"
                                        << "Dec 15 09:36"
                                        << "15. Dez. 09:36";
    QTest::newRow("de, older") << "de"
                               << "Mar  5  2020"
                               << "5. März 2020";
    QTest::newRow("de, May") << "de"
                             << "May 31 23:59"
                             << "31. Mai 23:59";
    QTest::newRow("de, unknown") << "de"
                                 << "(unknown)"
                                 << "(unbekannt)";
    QTest::newRow("de, not a date of the client's") << "de"
                                                    << "yesterday"
                                                    << "yesterday";
}

void TestSizeDate::dates()
{
    QFETCH(QString, language);
    QFETCH(QString, client);
    QFETCH(QString, shown);
    QCOMPARE(shownDate(client, speakLanguage(language)), shown);
}

QTEST_APPLESS_MAIN(TestSizeDate)
#include "tst_sizedate.moc"
