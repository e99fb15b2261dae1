// When the client cannot reach the folder, the remote pane says why in plain words, with a
// way to the connection settings, and the status line shows it as a failure; a failed
// run's summary is drawn as a failure too, legibly on light and dark bars.

#include "clientenvironment.h"
#include "colourcontrast.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "netrcfile.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "scriptedprompter.h"
#include "settingsdialog.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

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
    void unparsableAddressIsExplained();
    void netrcThatIsNoFileIsExplained_data();
    void netrcThatIsNoFileIsExplained();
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

// An address with raw blanks and "#" in ~/.netrc, which the real client cannot parse: the
// pane says what is wrong with it, not that no server is set up.
void TestConnectionProblems::unparsableAddressIsExplained()
{
    QFile netrc(m_home.netrcPath());
    QVERIFY(netrc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    netrc.write("default\nlogin alice\npassword secret1\n"
                "#server http://127.0.0.1:1/dav/my folder#1/\n");
    netrc.close();
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    QFile::remove(m_home.netrcPath());
    const QString problem = form.remotePane()->problemText();
    const QString context = problem + '\n' + form.runPanel()->logText();
    QVERIFY2(form.runPanel()->logText().contains(QLatin1String("Could not parse URL")),
             qPrintable(context));
    QVERIFY2(!problem.contains(QLatin1String("No server is set up")), qPrintable(context));
    QVERIFY2(problem.contains(QLatin1String("my folder#1")), qPrintable(context));
    QVERIFY2(problem.contains(QLatin1String("cannot hold \"?\" or \"#\"")), qPrintable(context));
    QCOMPARE(form.runPanel()->statusText(), problem);
    QVERIFY(form.runPanel()->statusShowsFailure());
}

// ~/.netrc that is no file to read: a named pipe (opening it would wait for a writer, and
// so would the client), a link to a device that never ends, a file larger than any list
// of logins. The window opens and says why the file was not read, and so does the
// connection settings dialog.
void TestConnectionProblems::netrcThatIsNoFileIsExplained_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a named pipe") << "fifo"
                                  << "is a named pipe, not a regular file";
    QTest::newRow("a link to /dev/zero") << "zero"
                                         << "is a device, not a regular file";
    QTest::newRow("a file over the limit") << "large"
                                           << "is larger than 1024 KB";
}

void TestConnectionProblems::netrcThatIsNoFileIsExplained()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    const QString path = m_home.netrcPath();
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    } else {
        QFile large(path);
        QVERIFY(large.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(large.resize(kNetrcReadLimit + 1));
    }
    struct Removal
    {
        QString path;
        ~Removal() { QFile::remove(path); }
    } removal{path};

    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    const QString problem = form.remotePane()->problemText();
    const QString context = problem + '\n' + form.runPanel()->logText();
    QVERIFY2(problem.contains(reason), qPrintable(context));
    QVERIFY2(problem.contains(path), qPrintable(context));
    QCOMPARE(form.runPanel()->statusText(), problem);
    QVERIFY(form.runPanel()->statusShowsFailure());
    if (kind != QLatin1String("large")) // the client would wait on it as well
        QVERIFY2(form.runPanel()->logText().contains(QLatin1String("could not be started")),
                 qPrintable(context));

    SettingsDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(dialog.fileMessage->isVisible());
    QVERIFY2(dialog.fileMessage->text().contains(reason), qPrintable(dialog.fileMessage->text()));
    QVERIFY(dialog.serverField->currentText().isEmpty());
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
