// Which clients of a copy the server leaves waiting, from the times of their first answers
// and of the lines the others ended: Apache's prefork with keep-alive answering two of four
// clients, on loopback and across a slow link; a server slow for every client; clients
// that left, answered late or waited only a while.

#include "servedclients.h"

#include <QTest>

using namespace qf;

namespace {

// Feeds `events`, separated by ";", each "wait C MS", "answer C MS", "end C MS" (a line
// of client C ended) or "left C".
void feed(ServedClients &clients, const QString &events)
{
    for (const QString &event : events.split(';', Qt::SkipEmptyParts)) {
        const QStringList words = event.simplified().split(' ');
        const int client = words.value(1).toInt();
        const qint64 ms = words.value(2).toLongLong();
        if (words.first() == QLatin1String("wait"))
            clients.waiting(client, ms);
        else if (words.first() == QLatin1String("answer"))
            clients.answered(client, ms);
        else if (words.first() == QLatin1String("end"))
            clients.lineEnded(client, ms);
        else if (words.first() == QLatin1String("left"))
            clients.left(client);
        else
            QFAIL(qPrintable("unknown event: " + event));
    }
}

// Four clients started at once, two of them answered, each of those ending two lines: as
// Apache's prefork with two workers leaves them on loopback, the slowest first answer 50 ms.
const QString kTwoOfFour = QStringLiteral("wait 0 0; wait 1 0; wait 2 0; wait 3 0;"
                                          "answer 0 40; answer 1 50;"
                                          "end 0 60; end 1 70; end 0 80; end 1 90;");

} // namespace

class TestServedClients : public QObject
{
    Q_OBJECT
private slots:
    void leftWaiting_data();
    void leftWaiting();
};

void TestServedClients::leftWaiting_data()
{
    QTest::addColumn<QString>("events");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<QList<int>>("waiting");
    QTest::addColumn<int>("served");

    QTest::newRow("2 of 4 answered, the others past 3 x the slowest answer")
        << kTwoOfFour << qint64(151) << QList<int>{2, 3} << 2;
    QTest::newRow("2 of 4 answered, the others not yet waiting that long")
        << kTwoOfFour << qint64(150) << QList<int>() << 2;
    QTest::newRow("one started a moment later goes with the others")
        << QString(kTwoOfFour).replace("wait 3 0;", "wait 3 30;") << qint64(151) << QList<int>{2, 3}
        << 2;
    QTest::newRow("one started an answer's time later waits on")
        << QString(kTwoOfFour).replace("wait 3 0;", "wait 3 51;") << qint64(151) << QList<int>{2}
        << 2;
    QTest::newRow("no line ended since: slow for all, nobody left waiting")
        << "wait 0 0; wait 1 0; wait 2 0; answer 0 40; answer 1 50;" << qint64(5000) << QList<int>()
        << 2;
    QTest::newRow("too few lines ended since")
        << "wait 0 0; wait 1 0; wait 2 0; answer 0 40; answer 1 50; end 0 60; end 1 70;"
           "end 0 80;"
        << qint64(5000) << QList<int>() << 2;
    // One served client may hold a large file, or wait itself after the server closed its
    // connection: the other's lines show that the server answers.
    QTest::newRow("the lines of one served client count")
        << "wait 0 0; wait 1 0; wait 2 0; answer 0 40; answer 1 50; end 0 60; end 0 61;"
           "end 0 62; end 0 63;"
        << qint64(5000) << QList<int>{2} << 2;
    QTest::newRow("no client answered: nobody left waiting")
        << "wait 0 0; wait 1 0; wait 2 0;" << qint64(60000) << QList<int>() << 0;
    QTest::newRow("a lone client waits as long as it takes")
        << "wait 0 0;" << qint64(60000) << QList<int>() << 0;
    // An 80 ms link: the first answers take some round trips, and so may the others' waits.
    QTest::newRow("slow link, a wait within its measure")
        << "wait 0 0; wait 1 0; wait 2 0; answer 0 400; answer 1 500;"
           "end 0 600; end 1 650; end 0 700; end 1 750;"
        << qint64(1400) << QList<int>() << 2;
    QTest::newRow("slow link, a wait past its measure")
        << "wait 0 0; wait 1 0; wait 2 0; answer 0 400; answer 1 500;"
           "end 0 600; end 1 650; end 0 700; end 1 750;"
        << qint64(1501) << QList<int>{2} << 2;
    QTest::newRow("one slow first answer sets the measure for all")
        << QString(kTwoOfFour).replace("answer 1 50;", "answer 1 200;") << qint64(500)
        << QList<int>() << 2;
    QTest::newRow("lines ended before the client began to wait do not count")
        << "wait 0 0; answer 0 40; end 0 60; end 0 61; end 0 62; end 0 63; wait 1 100;"
        << qint64(5000) << QList<int>() << 1;
    QTest::newRow("lines ended since it began to wait count")
        << "wait 0 0; answer 0 40; end 0 60; wait 1 100; end 0 150; end 0 160; end 0 170;"
           "end 0 180;"
        << qint64(5000) << QList<int>{1} << 1;
    QTest::newRow("answered late: served, not waiting")
        << kTwoOfFour + "answer 2 900; answer 3 950;" << qint64(1000) << QList<int>() << 4;
    QTest::newRow("a client that left is not waiting")
        << kTwoOfFour + "left 2;" << qint64(1000) << QList<int>{3} << 2;
    QTest::newRow("the served clients left: nobody is served, nobody left waiting")
        << kTwoOfFour + "left 0; left 1;" << qint64(1000) << QList<int>() << 0;
    // A later wait is no first answer: it neither stretches the measure nor waits.
    QTest::newRow("only the first wait and answer of a client count")
        << "wait 0 0; wait 1 0; answer 0 40; wait 0 100; answer 0 5000; end 0 60; end 0 61;"
           "end 0 62; end 0 63;"
        << qint64(121) << QList<int>{1} << 1;
}

void TestServedClients::leftWaiting()
{
    QFETCH(QString, events);
    QFETCH(qint64, now);
    QFETCH(QList<int>, waiting);
    QFETCH(int, served);

    ServedClients clients;
    feed(clients, events);
    QCOMPARE(clients.leftWaiting(now), waiting);
    QCOMPARE(clients.served(), served);
}

QTEST_APPLESS_MAIN(TestServedClients)
#include "tst_servedclients.moc"
