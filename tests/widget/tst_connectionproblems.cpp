// When the client cannot reach the folder, the remote pane says why in plain words, with a
// way to the connection settings, and the status line shows it as a failure; a failed
// run's summary is drawn as a failure too, legibly on light and dark bars.

#include "clientenvironment.h"
#include "colourcontrast.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <cmath>

using namespace qf;
using namespace qf::test;

namespace {

ListingReport unlisted(const QStringList &clientLines)
{
    ListingReport report;
    report.listed = false;
    report.errorLines = clientLines;
    return report;
}

} // namespace

class TestConnectionProblems : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paneExplainsAndListingClearsIt();
    void unreachableServerIsExplained();
    void contrastRatioOfKnownPairs_data();
    void contrastRatioOfKnownPairs();
    void failureColourIsLegible_data();
    void failureColourIsLegible();

private:
    TestHome m_home;
};

void TestConnectionProblems::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_home.activate();
}

void TestConnectionProblems::paneExplainsAndListingClearsIt()
{
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.serverAddress = QStringLiteral("https://nas.example/dav/");
    const quint64 serial = form.remotePane()->lastListingSerial();
    form.listingFillList(QStringLiteral("."), serial,
                         unlisted({"Listing collection `/dav/': Authentication required for "
                                   "Files on server `nas.example':",
                                   "Username: Terminated by signal 15."}));
    const QString problem = form.remotePane()->problemText();
    QVERIFY2(problem.contains(QStringLiteral("refused the login")), qPrintable(problem));
    QVERIFY(problem.contains(QStringLiteral("nas.example")));
    QCOMPARE(form.runPanel()->statusText(), problem);
    QVERIFY(form.runPanel()->statusShowsFailure());
    auto *settings = form.findChild<QPushButton *>(QStringLiteral("ProblemSettingsButton"));
    QVERIFY(settings && !settings->isHidden());

    // A folder that is not there is no connection problem: the pane stays quiet.
    form.listingFillList(QStringLiteral("."), serial,
                         unlisted({"Listing collection `/dav/x/': failed:", "404 Not Found"}));
    QCOMPARE(form.remotePane()->problemText(), problem); // the last word on the connection

    form.listingFillList(QStringLiteral("."), serial, listingOf({"a.txt"}));
    QVERIFY(form.remotePane()->problemText().isEmpty());
    QCOMPARE(form.remotePane()->entryNames(), QStringList({"a.txt"}));
}

// The real client against a port nobody listens on.
void TestConnectionProblems::unreachableServerIsExplained()
{
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    form.serverAddress = QStringLiteral("http://127.0.0.1:%1/dav/").arg(port);
    form.listRemoteFolder();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    const QString problem = form.remotePane()->problemText();
    QVERIFY2(problem.contains(QStringLiteral("cannot be reached")),
             qPrintable(problem + '\n' + form.runPanel()->logText()));
    QVERIFY(form.runPanel()->statusShowsFailure());
    // The client's own lines stay in the log.
    QVERIFY2(form.runPanel()->logText().contains(QStringLiteral("Could not connect")),
             qPrintable(form.runPanel()->logText()));
}

// The measure the failure colour is chosen and checked by, against pairs whose ratio the
// contrast rules for text publish or follow from their formula.
void TestConnectionProblems::contrastRatioOfKnownPairs_data()
{
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("bar");
    QTest::addColumn<double>("ratio");
    QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
    QTest::newRow("white on black, the same") << QColor(Qt::white) << QColor(Qt::black) << 21.0;
    QTest::newRow("a colour on itself")
        << QColor(0x7a, 0x00, 0x16) << QColor(0x7a, 0x00, 0x16) << 1.0;
    // The lightest grey that text may have on white, and the next one, which it may not.
    QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
    QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
    // Green counts most towards the luminance, blue least.
    QTest::newRow("pure green on black") << QColor(Qt::green) << QColor(Qt::black) << 15.3;
    QTest::newRow("pure blue on black") << QColor(Qt::blue) << QColor(Qt::black) << 2.44;
}

void TestConnectionProblems::contrastRatioOfKnownPairs()
{
    QFETCH(QColor, text);
    QFETCH(QColor, bar);
    QFETCH(double, ratio);
    const double measured = contrastRatio(text, bar);
    QVERIFY2(std::abs(measured - ratio) < 0.01, qPrintable(QString::number(measured)));
}

void TestConnectionProblems::failureColourIsLegible_data()
{
    QTest::addColumn<QColor>("bar");
    QTest::newRow("light grey") << QColor(0xef, 0xef, 0xef);
    QTest::newRow("white") << QColor(Qt::white);
    QTest::newRow("mid grey, light side") << QColor(0xb0, 0xb0, 0xb0);
    QTest::newRow("dark grey") << QColor(0x35, 0x35, 0x35);
    QTest::newRow("mid grey, dark side") << QColor(0x60, 0x60, 0x60);
    QTest::newRow("black") << QColor(Qt::black);
}

void TestConnectionProblems::failureColourIsLegible()
{
    QFETCH(QColor, bar);
    const double ratio = contrastRatio(failureColour(bar), bar);
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
}

QTEST_MAIN(TestConnectionProblems)
#include "tst_connectionproblems.moc"
