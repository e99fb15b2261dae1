// The texts of the questions before a deletion or a copy over existing files: the first
// line as it always was, then what is concerned, named so that no name can pass for
// part of the question.

#include "listingparse.h"
#include "questiontexts.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <cstdio>

#include <utime.h>

using namespace qf;

using Files = QList<ExistingFile>;

namespace {

// "name0.txt" .. "name<count-1>.txt"
QStringList numberedNames(int count)
{
    // A count of 0 gives an empty list; 12 gives name0.txt to name11.txt, so the tenth name is
    // name9.txt.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("name%1.txt").arg(i);
    return names;
}

// The time of day is fixed at 09:36, matching the "Dec 15 09:36" texts below, and UTC keeps the
// comparisons independent of the machine's time zone.
QDateTime utcDate(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(9, 36), QTimeZone::utc());
}

// Nothing follows the last line: QCOMPARE is exact, so a question ending in a line break would
// fail.
QString lines(const QStringList &all)
{
    return all.join(QLatin1Char('\n'));
}

} // namespace

// Qt Test pairs a slot with its table by name: deleteQuestion() runs once for each row that
// deleteQuestion_data() adds, so both must be renamed together.
class TestQuestionTexts : public QObject
{
    Q_OBJECT
private slots:
    void deleteQuestion_data();
    void deleteQuestion();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void folderOverwriteQuestion_data();
    void folderOverwriteQuestion();
    void remoteFactsLeaveOutUnknownDate();
    void localFactsReadTheFile();
};

// An entry with a leading slash is a folder. The slash is dropped from the text and the folder
// suffix put behind the name.
void TestQuestionTexts::deleteQuestion_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    const QString first = QStringLiteral("Delete selected objects?");
    const QString folder = QStringLiteral(" (folder, with everything in it)");
    // A single entry gets no count line; its name follows the question directly.
    QTest::newRow("one file") << QStringList{"notes.txt"} << lines({first, "notes.txt"});
    QTest::newRow("one folder") << QStringList{"/Photos"} << lines({first, "Photos" + folder});
    // The count covers files and folders together, 3 entries of which 1 is a folder, and the names
    // keep the order they came in.
    QTest::newRow("3 items with a folder")
        << QStringList{"a.txt", "/Photos", "b.txt"}
        << lines({first, "3 items, including 1 folder with everything in it:", "a.txt",
                  "Photos" + folder, "b.txt"});
    QTest::newRow("files only") << QStringList{"a.txt", "b.txt"}
                                << lines({first, "2 items:", "a.txt", "b.txt"});
    // Two folders turn the wording to the plural: "folders" and "them".
    QTest::newRow("two folders") << QStringList{"/x", "/y"}
                                 << lines({first,
                                           "2 items, including 2 folders with everything in them:",
                                           "x" + folder, "y" + folder});
    // Ten names are shown at most, so 12 entries leave 12 - 10 = 2 for the last line. Each prepend
    // goes to the very front, so the question itself is added last.
    QStringList shown = numberedNames(10);
    shown.prepend("12 items:");
    shown.prepend(first);
    shown << "and 2 more";
    QTest::newRow("ten named, the rest counted") << numberedNames(12) << lines(shown);
    // Exactly ten is the boundary: all are named and no "and 0 more" follows.
    QStringList ten = numberedNames(10);
    ten.prepend("10 items:");
    ten.prepend(first);
    QTest::newRow("ten named, none counted") << numberedNames(10) << lines(ten);
    // A name that held a line break would make lines of its own, reading like the question.
    QTest::newRow("line breaks and controls in a name")
        << QStringList{"a\nDelete nothing\r\t.txt"}
        << lines({first, QStringLiteral("a\uFFFDDelete nothing\uFFFD\uFFFD.txt")});
    // U+202E makes what follows it read from right to left, so this .exe would be displayed as if
    // its name ended in .txt.
    QTest::newRow("a mark that turns the text's direction")
        << QStringList{QStringLiteral("invoice\u202Etxt.exe")}
        << lines({first, QStringLiteral("invoice\uFFFDtxt.exe")});
    QTest::newRow("an undecodable byte")
        << QStringList{QString(QChar(0xdcff)) + "x"} << lines({first, QStringLiteral("\uFFFDx")});
    // A text put together by chained QString::arg() calls could take "%1" in a name for a place to
    // fill in; here both names must come out untouched.
    QTest::newRow("placeholders in names stay as written")
        << QStringList{"%1.txt", "/%2"}
        << lines({first, "2 items, including 1 folder with everything in it:", "%1.txt",
                  "%2" + folder});
}

void TestQuestionTexts::deleteQuestion()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    // The qf:: is needed: inside the class, the plain name means this slot, which hides the
    // function under test.
    QCOMPARE(qf::deleteQuestion(entries), text);
}

// An ExistingFile holds the name, the facts on the share, then those on this computer. The
// direction decides which of the two is the existing file: the local one for a download, the
// share's for an upload.
void TestQuestionTexts::overwriteQuestion_data()
{
    QTest::addColumn<CopyDirection>("direction");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("text");
    const QString first = QStringLiteral("Overwrite existing objects?");
    // Sizes are shown in units of 1000, so 3400 bytes read 3.4 kB. The date text is what gets
    // displayed, while the QDateTime is what gets compared.
    const FileFacts share{3400, QStringLiteral("Dec 15 09:36"), utcDate(2026, 12, 15)};
    // The doubled spaces, as in a padded listing column, must come out single: "Mar 5 2020".
    const FileFacts local{1200, QStringLiteral("Mar  5  2020"), utcDate(2020, 3, 5)};
    // The local file of 2020 would be replaced by the share's of 2026, so it is older "here". The
    // folder loses its trailing slash.
    QTest::newRow("download of one file")
        << CopyDirection::Download << "/home/u/Documents/" << Files{{"notes.txt", share, local}}
        << lines({first, "1 file on this computer in /home/u/Documents would be replaced:",
                  "notes.txt (on the share: 3.4 kB, Dec 15 09:36; on this computer: 1.2 kB, "
                  "Mar 5 2020)",
                  "The existing file is older here."});
    // The folder "." is worded as the top folder. For a.txt the share's 2026 date is the later
    // one, so it is not older; b.txt has no date on the share and no local facts, so it is counted
    // and named apart.
    QTest::newRow("upload of two into the share's top folder")
        << CopyDirection::Upload << "."
        << Files{{"a.txt", share, local}, {"b.txt", FileFacts{12, {}, {}}, std::nullopt}}
        << lines({first, "2 files on the share in its top folder would be replaced:",
                  "a.txt (on the share: 3.4 kB, Dec 15 09:36; on this computer: 1.2 kB, Mar 5 "
                  "2020)",
                  "b.txt (on the share: 12 B; on this computer: not known)",
                  "None of the 2 existing files is older on the share.",
                  "The dates of 1 of them cannot be compared; Overwrite if newer leaves it as it "
                  "is: b.txt"});
    Files many;
    QStringList shown{first, "11 files on the share in ./docs would be replaced:"};
    // The share's date is one day before the local one in each pair, so all 11 existing files are
    // older.
    for (const QString &name : numberedNames(11)) {
        many << ExistingFile{name, FileFacts{1, {}, utcDate(2026, 1, 1)},
                             FileFacts{2, {}, utcDate(2026, 1, 2)}};
        // The list already holds two heading lines, so a limit of 12 lets ten names in and leaves
        // the eleventh to "and 1 more".
        if (shown.size() < 12)
            shown << name + " (on the share: 1 B; on this computer: 2 B)";
    }
    shown << "and 1 more"
          << "All 11 existing files are older on the share.";
    QTest::newRow("ten named, the rest counted")
        << CopyDirection::Upload << "./docs" << many << lines(shown);
    // The folder's name is cleaned like a file's. With no facts on either side both read "not
    // known", and a lone file gets a sentence without count or name.
    QTest::newRow("a folder name with a line break")
        << CopyDirection::Download << "/home/u/a\nb/" << Files{{"x", std::nullopt, std::nullopt}}
        << lines({first,
                  QStringLiteral("1 file on this computer in /home/u/a\uFFFDb would be "
                                 "replaced:"),
                  "x (on the share: not known; on this computer: not known)",
                  "The dates of the existing file cannot be compared; Overwrite if newer leaves "
                  "it as it is."});
}

void TestQuestionTexts::overwriteQuestion()
{
    QFETCH(CopyDirection, direction);
    QFETCH(QString, folder);
    QFETCH(Files, files);
    QFETCH(QString, text);
    QCOMPARE(qf::overwriteQuestion(direction, folder, files), text);
}

// DateCount holds the number of existing files, how many of them are older, and the names of those
// whose dates cannot be compared.
void TestQuestionTexts::folderOverwriteQuestion_data()
{
    QTest::addColumn<CopyDirection>("direction");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<DateCount>("dates");
    QTest::addColumn<QString>("text");
    QTest::newRow("download of one, not older")
        << CopyDirection::Download << "/home/u/back/" << QStringList{"sub/a.txt"}
        << DateCount{1, 0, {}}
        << lines({"1 file exists already. Overwrite it?", "On this computer in /home/u/back:",
                  "sub/a.txt", "The existing file is not older here."});
    QTest::newRow("upload of one, older")
        << CopyDirection::Upload << "./docs" << QStringList{"a.txt"} << DateCount{1, 1, {}}
        << lines({"1 file exists already. Overwrite it?", "On the share in ./docs:", "a.txt",
                  "The existing file is older on the share."});
    // Paths below the folder are shown whole, so files in different subfolders can be told apart.
    QTest::newRow("upload of two, one older")
        << CopyDirection::Upload << "./docs" << QStringList{"t/a.txt", "t/b/c.txt"}
        << DateCount{2, 1, {}}
        << lines({"2 files exist already. Overwrite them?", "On the share in ./docs:", "t/a.txt",
                  "t/b/c.txt", "1 of the 2 existing files is older on the share."});
    // The two threes have different sources: 13 - 10 names not shown, and the 3 older files in
    // DateCount.
    QStringList shown = numberedNames(10);
    shown.prepend("On the share in its top folder:");
    shown.prepend("13 files exist already. Overwrite them?");
    shown << "and 3 more"
          << "3 of the 13 existing files are older on the share.";
    QTest::newRow("upload into the top folder, ten named")
        << CopyDirection::Upload << "." << numberedNames(13) << DateCount{13, 3, {}}
        << lines(shown);
    const QStringList twelve = numberedNames(12);
    // Four rows below share this beginning. It ends in a line break, so each row only adds its
    // closing sentences.
    const QString header = QStringLiteral("12 files exist already. Overwrite them?\n"
                                          "On this computer in /home/u/back:\n") +
                           twelve.mid(0, 10).join('\n') + "\nand 2 more\n";
    QTest::newRow("download, three older")
        << CopyDirection::Download << "/home/u/back/" << twelve << DateCount{12, 3, {}}
        << header + "3 of the 12 existing files are older here.";
    // When the older files equal the total, "All 12" replaces "12 of the 12".
    QTest::newRow("download, all older")
        << CopyDirection::Download << "/home/u/back/" << twelve << DateCount{12, 12, {}}
        << header + "All 12 existing files are older here.";
    // The undated names come from DateCount, not from the paths: "a\nb" is in no path here, yet it
    // is listed, cleaned. "None of the 12" still counts the two undated files in its total.
    QTest::newRow("download, none older, two without dates")
        << CopyDirection::Download << "/home/u/back/" << twelve
        << DateCount{12, 0, {"name3.txt", "a\nb"}} // a line break in a name
        << header + "None of the 12 existing files is older here.\n" +
               QStringLiteral("The dates of 2 of them cannot be compared; Overwrite if newer "
                              "leaves those as they are: name3.txt, a\uFFFDb");
    // mid(1) gives name1.txt to name11.txt, eleven names; this list also stops after ten. The 1
    // older and 11 undated files make up the 12.
    QTest::newRow("download, eleven without dates")
        << CopyDirection::Download << "/home/u/back/" << twelve << DateCount{12, 1, twelve.mid(1)}
        << header +
               "1 of the 12 existing files is older here.\n"
               "The dates of 11 of them cannot be compared; Overwrite if newer leaves those "
               "as they are: " +
               twelve.mid(1, 10).join(", ") + ", and 1 more";
    // With no date to compare, the sentence about older files is left out altogether.
    QTest::newRow("no dates at all")
        << CopyDirection::Upload << "." << QStringList{"a.txt", "b.txt"}
        << DateCount{2, 0, {"a.txt", "b.txt"}}
        << lines({"2 files exist already. Overwrite them?",
                  "On the share in its top folder:", "a.txt", "b.txt",
                  "The dates of the 2 existing files cannot be compared; Overwrite if newer "
                  "leaves them as they are."});
    QTest::newRow("the one file without dates")
        << CopyDirection::Upload << "." << QStringList{"a.txt"} << DateCount{1, 0, {"a.txt"}}
        << lines({"1 file exists already. Overwrite it?",
                  "On the share in its top folder:", "a.txt",
                  "The dates of the existing file cannot be compared; Overwrite if newer leaves "
                  "it as it is."});
}

void TestQuestionTexts::folderOverwriteQuestion()
{
    QFETCH(CopyDirection, direction);
    QFETCH(QString, folder);
    QFETCH(QStringList, paths);
    QFETCH(DateCount, dates);
    QFETCH(QString, text);
    QCOMPARE(qf::folderOverwriteQuestion(direction, folder, paths, dates), text);
}

void TestQuestionTexts::remoteFactsLeaveOutUnknownDate()
{
    RemoteEntry entry;
    entry.name = QStringLiteral("a.txt");
    entry.size = 5;
    // The listing's placeholder must become an empty text, or the question would show it as a
    // date.
    entry.date = QStringLiteral("(unknown)");
    QCOMPARE(remoteFileFacts(entry), (FileFacts{5, QString(), {}}));
    entry.date = QStringLiteral("Dec 15 09:36");
    entry.modified = utcDate(2026, 12, 15);
    QCOMPARE(remoteFileFacts(entry),
             (FileFacts{5, QStringLiteral("Dec 15 09:36"), utcDate(2026, 12, 15)}));
}

// Size and date of a local file whose name is not valid UTF-8, as the tree carries it.
void TestQuestionTexts::localFactsReadTheFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray rawPath = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    {
        FILE *out = std::fopen(rawPath.constData(), "wb");
        QVERIFY(out);
        QCOMPARE(std::fwrite("hello", 1, 5, out), size_t(5));
        std::fclose(out);
    }
    // 2020-03-05 12:00 UTC, long before `now`: the date shows its year.
    const struct utimbuf times
    {
        1583409600, 1583409600
    };
    // The times are set after fclose(), because the buffered bytes may only be written at the
    // close, which would renew the modification time.
    QVERIFY(::utime(rawPath.constData(), &times) == 0);
    const QString path = dir.path() + QStringLiteral("/caf") + QChar(0xdce9) + ".txt";
    // A fixed moment in November 2023 is passed in, so the form of the date does not depend on the
    // day the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    const std::optional<FileFacts> facts = localFileFacts(path, now);
    QVERIFY(facts);
    QCOMPARE(facts->size, quint64(5));
    // simplified() takes out the column padding, which is not under test here.
    QCOMPARE(facts->date.simplified(), QStringLiteral("Mar 5 2020"));
    QCOMPARE(facts->modified, QDateTime::fromSecsSinceEpoch(1583409600, QTimeZone::utc()));
    // A file that is not there gives no facts at all, rather than a size of 0.
    QVERIFY(!localFileFacts(dir.path() + "/missing.txt", now));
}

QTEST_APPLESS_MAIN(TestQuestionTexts)
#include "tst_questiontexts.moc"
