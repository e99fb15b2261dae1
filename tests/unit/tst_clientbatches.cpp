// Where a batch of the client's output ends: reads of 1 KiB, 2 KiB, 4 KiB and so on,
// up to the first read that returns less than it asked for; pieces that come close
// together are one batch. A stand-in client writes pieces of exact sizes with a pause
// after each.

#include "clientenvironment.h"
#include "clientsession.h"

#include <QTest>

using namespace qf;

class TestClientBatches : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void batchEndsAtShortRead_data();
    void batchEndsAtShortRead();
    void lineWrittenInPiecesComesWhole();
};

void TestClientBatches::initTestCase()
{
    setClientProgram(QStringLiteral(QUILLFOLD_SOURCE_DIR "/tests/data/fake-cadaver"));
}

void TestClientBatches::batchEndsAtShortRead_data()
{
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QList<int>>("batches");
    QTest::newRow("short first read") << "1000b,10b" << QList<int>{1000, 10};
    // A read that fills its size exactly waits for the next output.
    QTest::newRow("first read filled") << "1024b,10b" << QList<int>{1034};
    QTest::newRow("two reads filled") << "3072b,5b" << QList<int>{3077};
    QTest::newRow("second read short") << "3000b,7b" << QList<int>{3000, 7};
    QTest::newRow("output ends after a filled read") << "1024b" << QList<int>{1024};
}

void TestClientBatches::batchEndsAtShortRead()
{
    QFETCH(QString, plan);
    QFETCH(QList<int>, batches);
    ClientSession client(plan, QString(), true, nullptr);
    QVERIFY(client.start());
    QList<int> sizes;
    for (;;) {
        const QByteArray batch = client.readBatch();
        if (batch.isEmpty())
            break;
        QVERIFY(batch.count('x') == batch.size());
        sizes << batch.size();
    }
    client.finish();
    QCOMPARE(sizes, batches);
}

void TestClientBatches::lineWrittenInPiecesComesWhole()
{
    ClientSession client(QStringLiteral("pieces"), QString(), true, nullptr);
    QVERIFY(client.start());
    QCOMPARE(client.readBatch(), QByteArray("Uploading a.txt: [.. succeeded.\n"));
    QCOMPARE(client.readBatch(), QByteArray());
    client.finish();
}

QTEST_GUILESS_MAIN(TestClientBatches)
#include "tst_clientbatches.moc"
