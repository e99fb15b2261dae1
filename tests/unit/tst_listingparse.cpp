#include "listingparse.h"

#include <QTest>

using namespace qf;

class TestListingParse : public QObject
{
    Q_OBJECT
private slots:
    void parsesLine_data();
    void parsesLine();
    void parsesRealListing();
    void reportsFailure_data();
    void reportsFailure();
    void parsesLargeListingInOrder();
};

void TestListingParse::parsesLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("entries");
    const QString b3 = QStringLiteral("   ");
    QTest::newRow("folder") << "Coll:" + b3 + "docs" + QString(26, ' ') + "0  Mar 12 10:12"
                            << QStringList{"/docs"};
    QTest::newRow("file with old date")
        << QString(8, ' ') + "report.pdf" + QString(18, ' ') + "512  Jan  5  2023"
        << QStringList{"report.pdf"};
    QTest::newRow("folder with blank") << "Coll:" + b3 + "My Files" + QString(22, ' ') +
                                              "0  Mar 12 10:12"
                                       << QStringList{"/My Files"};
    QTest::newRow("five blanks after Coll:") << "Coll:     two 1 2 3 4" << QStringList{"/  two"};
    QTest::newRow("Coll: and a tab is a file") << "Coll:\tdocs 0 Mar 12 10:12"
                                               << QStringList{"Coll:\tdocs"};
    QTest::newRow("Coll: and one blank is a file") << "Coll: docs 0 Mar 12 10:12"
                                                   << QStringList{"Coll: docs"};
    QTest::newRow("Coll: without a name") << "Coll:   0 Mar 12 10:12" << QStringList{"Coll:"};
    QTest::newRow("Coll: alone") << "Coll:" << QStringList{""};
    QTest::newRow("blank and three fields") << " 1 2 3" << QStringList{""};
    QTest::newRow("blanks only") << "     " << QStringList{""};
    QTest::newRow("name ending in a tab") << "  name\t 1 2 3 4" << QStringList{"name\t"};
    QTest::newRow("line starting with a letter") << "Listing collection `/dav/': succeeded."
                                                 << QStringList{};
    QTest::newRow("line starting with a tab") << "\t   file.txt   1  Mar 12 10:12"
                                              << QStringList{};
    QTest::newRow("prompt line") << "dav:/dav/> ls" << QStringList{};
    // The client's marker columns: executable and version-control marks are not names.
    QTest::newRow("executable file") << "       *exec.sh                                2  Mar  5  2020"
                                     << QStringList{"exec.sh"};
    QTest::newRow("executable folder") << "Coll:  *bin                                   0  Mar  5  2020"
                                       << QStringList{"/bin"};
    QTest::newRow("checked-in file") << "      > doc.txt                                2  Mar  5  2020"
                                     << QStringList{"doc.txt"};
    QTest::newRow("checked-out executable") << "      <*run.sh                                 2  Mar  5  2020"
                                            << QStringList{"run.sh"};
    QTest::newRow("name starting with a star") << "        *star.txt                             2  Mar  5  2020"
                                               << QStringList{"*star.txt"};
    QTest::newRow("executable named with a star")
        << "       **star.txt                             2  Mar  5  2020"
        << QStringList{"*star.txt"};
    QTest::newRow("carriage return splits") << "        a\rb                          2  Mar  5  2020"
                                            << QStringList{"a", "b"};
    QTest::newRow("carriage return at the end dropped") << "  name\r 1 2 3 4"
                                                        << QStringList{"name"};
    QTest::newRow("long name, one blank before the size")
        << "        A very long file name that exceeds twenty nine characters.txt          3  Dec 15 02:24"
        << QStringList{"A very long file name that exceeds twenty nine characters.txt"};
}

void TestListingParse::parsesLine()
{
    QFETCH(QString, line);
    QFETCH(QStringList, entries);
    QStringList parsed;
    parseListingLine(line, parsed);
    QCOMPARE(parsed, entries);
}

// Output of cadaver 0.24 as it reaches a program through a pipe, prompts and echo included.
void TestListingParse::parsesRealListing()
{
    const QString output = QString::fromUtf8(
        "dav:/dav/> cd '.'\n"
        "dav:/dav/> ls\n"
        "Listing collection `/dav/': succeeded.\n"
        "Coll:   ünïcödé-dir                        0  Dec 15 02:24\n"
        "Coll:   Folder With Spaces                     0  Dec 15 02:24\n"
        "Coll:   docs                                   0  Dec 15 02:24\n"
        "        exactly-29-characters-long.tx          4  Dec 15 02:24\n"
        "       *exec.sh                                2  Mar  5  2020\n"
        "        huge.img                      12345678901  Jan  1  2030\n"
        "dav:/dav/> \n"
        "Connection to `127.0.0.1' closed.\n");
    const QStringList expected{QStringLiteral("/ünïcödé-dir"), "/Folder With Spaces", "/docs",
                               "exactly-29-characters-long.tx", "exec.sh", "huge.img"};
    QCOMPARE(parseListing(output), expected);
    const ListingReport report = readListingOutput(output.toUtf8());
    QVERIFY(report.listed);
    QCOMPARE(report.entries, expected);
    QVERIFY(report.errorLines.isEmpty());
}

void TestListingParse::reportsFailure_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("empty folder") << QByteArray("dav:/dav/e/> ls\nListing collection `/dav/e/': "
                                                "collection is empty.\ndav:/dav/e/> \n")
                                  << true << QStringList{};
    QTest::newRow("server down")
        << QByteArray("Could not connect to `127.0.0.1' on port 18999:\n"
                      "Could not connect to server: Connection refused\n"
                      "dav:/dav/? cd '.'\n"
                      "The `cd' command can only be used when connected to the server.\n"
                      "dav:/dav/? ls\n"
                      "The `ls' command can only be used when connected to the server.\n"
                      "dav:/dav/? \n")
        << false
        << QStringList{"Could not connect to `127.0.0.1' on port 18999:",
                       "Could not connect to server: Connection refused",
                       "The `cd' command can only be used when connected to the server.",
                       "The `ls' command can only be used when connected to the server."};
    QTest::newRow("listing failed") << QByteArray("dav:/dav/> ls\nListing collection `/dav/x/': "
                                                  "failed:\n404 Not Found\ndav:/dav/> \n"
                                                  "Connection to `127.0.0.1' closed.\n")
                                    << false
                                    << QStringList{"Listing collection `/dav/x/': failed:",
                                                   "404 Not Found"};
    QTest::newRow("nothing printed") << QByteArray() << false << QStringList{};
}

void TestListingParse::reportsFailure()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, listed);
    QFETCH(QStringList, errors);
    const ListingReport report = readListingOutput(output);
    QCOMPARE(report.listed, listed);
    QCOMPARE(report.errorLines, errors);
}

void TestListingParse::parsesLargeListingInOrder()
{
    QString output = QStringLiteral("Listing collection `/dav/big/': succeeded.\n");
    const int count = 100000;
    for (int i = 0; i < count; ++i)
        output += QStringLiteral("        file_%1.txt                       5  Dec 15 02:24\n")
                      .arg(i, 6, 10, QLatin1Char('0'));
    const QStringList entries = parseListing(output);
    QCOMPARE(entries.size(), count);
    QCOMPARE(entries.first(), QStringLiteral("file_000000.txt"));
    QCOMPARE(entries.last(), QStringLiteral("file_099999.txt"));
}

QTEST_APPLESS_MAIN(TestListingParse)
#include "tst_listingparse.moc"
