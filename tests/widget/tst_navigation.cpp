// Moving between remote folders: entering a folder entry, going up, selecting all.

#include "clientenvironment.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "remotelistmodel.h"
#include "remotepane.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "testhome.h"

#include <QTest>
#include <QTreeView>

using namespace qf;
using namespace qf::test;

class TestNavigation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void entersCurrentFolderEntry_data();
    void entersCurrentFolderEntry();
    void goesUp_data();
    void goesUp();
    void selectsAll();
    void refusesFolderNamedLikeAPattern();

private:
    // The form with a given caption and list, its listing runs quiet and ended.
    void prepare(MainWindow &form, const QString &caption, const QStringList &entries);
    TestHome m_home;
};

void TestNavigation::initTestCase()
{
    m_home.activate();
    // No client at all: listing runs end at once with an empty result.
    setClientProgram(QStringLiteral("/nonexistent/cadaver"));
}

void TestNavigation::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestNavigation::prepare(MainWindow &form, const QString &caption, const QStringList &entries)
{
    QTRY_VERIFY(form.runHub()->liveRuns() == 0);
    form.setCurrentRemoteFolder(caption);
    form.listingFillList(caption, form.remotePane()->lastListingSerial(), listingOf(entries));
}

void TestNavigation::entersCurrentFolderEntry_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QList<int>>("selected"); // the last one becomes current
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("listed");
    QTest::newRow("top level") << "." << QStringList{"/docs", "a.txt"} << QList<int>{0} << "./docs"
                               << true;
    QTest::newRow("deeper") << "./docs" << QStringList{"/2023"} << QList<int>{0} << "./docs/2023"
                            << true;
    QTest::newRow("inner blanks stay")
        << "." << QStringList{"/my docs"} << QList<int>{0} << "./my docs" << true;
    // "tabbed" and "tabbed<TAB>" are two folders: the caption keeps the name exactly.
    QTest::newRow("trailing tab kept")
        << "." << QStringList{"/tabbed\t"} << QList<int>{0} << "./tabbed\t" << true;
    QTest::newRow("current of several selected")
        << "." << QStringList{"/a", "/b", "/c"} << QList<int>{0, 2, 1} << "./b" << true;
    QTest::newRow("file entry") << "./docs" << QStringList{"/x", "a.txt"} << QList<int>{1}
                                << "./docs" << false;
    QTest::newRow("empty list") << "." << QStringList{} << QList<int>{} << "." << false;
}

void TestNavigation::entersCurrentFolderEntry()
{
    QFETCH(QString, caption);
    QFETCH(QStringList, entries);
    QFETCH(QList<int>, selected);
    QFETCH(QString, after);
    QFETCH(bool, listed);
    MainWindow form;
    prepare(form, caption, entries);
    form.remotePane()->selectRows(selected);
    form.openCurrentRemoteEntry();
    QCOMPARE(form.remotePane()->currentFolder(), after);
    QCOMPARE(form.runHub()->liveRuns() > 0, listed);
    if (listed)
        QCOMPARE(form.remotePane()->entryCount(), 0); // no old entries under the new caption
    else
        QCOMPARE(form.remotePane()->entryNames(), entries);
}

void TestNavigation::goesUp_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("after");
    QTest::newRow("top stays") << "." << 1 << ".";
    QTest::newRow("one level") << "./docs" << 1 << ".";
    QTest::newRow("two levels") << "./docs/2023" << 1 << "./docs";
    QTest::newRow("twice") << "./a/b/c" << 2 << "./a";
    QTest::newRow("last character never cut") << "./docs/" << 1 << ".";
}

void TestNavigation::goesUp()
{
    QFETCH(QString, caption);
    QFETCH(int, presses);
    QFETCH(QString, after);
    MainWindow form;
    prepare(form, caption, {});
    for (int i = 0; i < presses; ++i) {
        form.goUpperLevel();
        QVERIFY(form.runHub()->liveRuns() > 0); // every press lists, also at the top
    }
    QCOMPARE(form.remotePane()->currentFolder(), after);
}

void TestNavigation::selectsAll()
{
    MainWindow form;
    prepare(form, ".", {});
    form.remotePane()->selectAll();
    QVERIFY(form.remotePane()->selectedRows().isEmpty());
    prepare(form, ".", {"/a", "b", ""});
    form.remotePane()->selectAll();
    QCOMPARE(form.remotePane()->selectedRows(), (QList<int>{0, 1, 2}));
    QCOMPARE(form.runHub()->liveRuns(), 0);
}

void TestNavigation::refusesFolderNamedLikeAPattern()
{
    ScriptedPrompter prompter;
    MainWindow form;
    form.setPrompter(&prompter);
    prepare(form, ".", {"/x*y"});
    form.remotePane()->selectRows({0});
    form.openCurrentRemoteEntry();
    QCOMPARE(form.remotePane()->currentFolder(), QStringLiteral("."));
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY(prompter.shown.first().contains("x*y"));
    QCOMPARE(form.runHub()->liveRuns(), 0);
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
