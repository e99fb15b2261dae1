// Moving between remote folders: entering a folder entry, going up, selecting all.

#include "clientenvironment.h"
#include "listingfixture.h"
#include "mainwindow.h"
#include "remotelistmodel.h"
#include "remotepane.h"
#include "runhub.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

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
    void listingKeepsSelectionByName_data();
    void listingKeepsSelectionByName();
    void selectsAll();
    void refusesFolderNamedLikeAPattern();

private:
    // The form with a given caption and list, its listing runs quiet and ended.
    void prepare(MainWindow &form, const QString &caption, const QStringList &entries);
    // The names of the selected entries, the current one first; "-" when none is current.
    static QStringList selectedNames(const MainWindow &form);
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

QStringList TestNavigation::selectedNames(const MainWindow &form)
{
    const QStringList names = form.remotePane()->entryNames();
    const int current = form.remotePane()->currentRow();
    QStringList selected{current >= 0 ? names.value(current) : QStringLiteral("-")};
    for (int row : form.remotePane()->selectedRows()) {
        if (row != current)
            selected << names.value(row);
    }
    return selected;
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
    selectRemoteRows(form, selected);
    form.openCurrentRemoteEntry();
    QCOMPARE(form.remotePane()->currentFolder(), after);
    QCOMPARE(form.runHub()->liveRuns() > 0, listed);
    if (listed) {
        QCOMPARE(form.remotePane()->entryCount(), 0); // no old entries under the new caption
        // The folder's first listing starts at its first entry: nothing was chosen there yet.
        form.listingFillList(after, form.remotePane()->lastListingSerial(),
                             listingOf({"/inner", "x.txt"}));
        QCOMPARE(selectedNames(form), QStringList{"/inner"});
    } else {
        QCOMPARE(form.remotePane()->entryNames(), entries);
    }
}

void TestNavigation::goesUp_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("listed");   // what the listing of `after` brings
    QTest::addColumn<QStringList>("selected"); // then: the current entry first, "-" for none
    // The folder left is selected in the list of the one above, wherever it stands.
    // At the top nothing was left; the folder held nothing before, so it starts at its first.
    QTest::newRow("top stays") << "." << 1 << "." << QStringList{"/a", "b.txt"} << QStringList{"/a"};
    QTest::newRow("one level") << "./docs" << 1 << "." << QStringList{"/a", "/docs", "z.txt"}
                               << QStringList{"/docs"};
    QTest::newRow("two levels") << "./docs/2023" << 1 << "./docs"
                                << QStringList{"/2022", "/2023", "/2024"} << QStringList{"/2023"};
    QTest::newRow("twice") << "./a/b/c" << 2 << "./a" << QStringList{"/a2", "/b", "/c"}
                           << QStringList{"/b"};
    QTest::newRow("name with a trailing tab")
        << "./tabbed\t" << 1 << "." << QStringList{"/tabbed", "/tabbed\t"}
        << QStringList{"/tabbed\t"};
    QTest::newRow("last character never cut")
        << "./docs/" << 1 << "." << QStringList{} << QStringList{"-"};
}

void TestNavigation::goesUp()
{
    QFETCH(QString, caption);
    QFETCH(int, presses);
    QFETCH(QString, after);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, selected);
    MainWindow form;
    prepare(form, caption, {});
    for (int i = 0; i < presses; ++i) {
        form.goUpperLevel();
        QVERIFY(form.runHub()->liveRuns() > 0); // every press lists, also at the top
    }
    QCOMPARE(form.remotePane()->currentFolder(), after);
    form.listingFillList(after, form.remotePane()->lastListingSerial(), listingOf(listed));
    QCOMPARE(selectedNames(form), selected);
}

void TestNavigation::listingKeepsSelectionByName_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("chosen"); // selected; the last one is current
    QTest::addColumn<QString>("folder");     // listed next
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("selected"); // the current entry first, "-" for none
    const QStringList abc{"a", "b", "c"};
    QTest::newRow("entry added above")
        << abc << QStringList{"b"} << "." << QStringList{"0", "a", "b", "c"} << QStringList{"b"};
    QTest::newRow("several, one gone")
        << abc << QStringList{"a", "c"} << "." << QStringList{"c", "new"} << QStringList{"c"};
    // Another kept entry becomes current.
    QTest::newRow("current gone, others stay")
        << abc << QStringList{"a", "c"} << "." << QStringList{"a", "b"} << QStringList{"a"};
    QTest::newRow("selected gone")
        << abc << QStringList{"b"} << "." << QStringList{"a", "c"} << QStringList{"-"};
    QTest::newRow("nothing selected")
        << abc << QStringList{} << "." << QStringList{"a", "b"} << QStringList{"-"};
    // A folder newly shown starts at its first entry, as does one that held nothing.
    QTest::newRow("another folder")
        << abc << QStringList{"b"} << "./x" << QStringList{"a", "b"} << QStringList{"a"};
    QTest::newRow("was empty") << QStringList{} << QStringList{} << "." << QStringList{"a", "b"}
                               << QStringList{"a"};
}

// A listing of the folder shown (a refresh, the one after a delete) keeps the entries the
// person selected, by name; it never selects the first row because it is the first.
// Only a folder newly shown starts at its first entry.
void TestNavigation::listingKeepsSelectionByName()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, chosen);
    QFETCH(QString, folder);
    QFETCH(QStringList, after);
    QFETCH(QStringList, selected);
    MainWindow form;
    prepare(form, ".", before);
    QList<int> rows;
    for (const QString &name : chosen)
        rows << int(before.indexOf(name));
    selectRemoteRows(form, rows);
    form.setCurrentRemoteFolder(folder);
    form.listRemoteFolder();
    form.listingFillList(folder, form.remotePane()->lastListingSerial(), listingOf(after));
    QCOMPARE(form.remotePane()->entryNames(), after);
    QCOMPARE(selectedNames(form), selected);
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
    MainWindow form(nullptr, &prompter);
    prepare(form, ".", {"/x*y"});
    selectRemoteRows(form, {0});
    form.openCurrentRemoteEntry();
    QCOMPARE(form.remotePane()->currentFolder(), QStringLiteral("."));
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY(prompter.shown.first().contains("x*y"));
    QCOMPARE(form.runHub()->liveRuns(), 0);
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
