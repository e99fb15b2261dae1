// The questions asked before something is deleted, replaced or stopped: the real boxes
// give the answer that changes nothing to Enter, Escape and closing; through the window,
// the texts name what is acted on, and Skip existing copies only the files that are not
// there yet. The client is a stand-in that records what it is fed.

#include "clientenvironment.h"
#include "listingparse.h"
#include "mainwindow.h"
#include "prompter.h"
#include "recordedruns.h"
#include "scriptedprompter.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

using namespace qf;
using namespace qf::test;

using Answer = Prompter::OverwriteAnswer;

namespace {

const QString kRemote = QStringLiteral("./docs");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// When the server says every file of kRemote was last changed.
const QDateTime kRemoteDate(QDate(2026, 12, 15), QTime(9, 36), QTimeZone::utc());
// A file the server gave no date for.
const QString kUndated = QStringLiteral("undated.txt");

// The listing of kRemote as the client would give it, every file 1234 bytes large.
ListingReport remoteListing(const QStringList &names)
{
    ListingReport report;
    report.listed = true;
    for (const QString &name : names) {
        RemoteEntry entry;
        entry.name = name;
        entry.size = 1234;
        entry.date =
            name == kUndated ? QStringLiteral("(unknown)") : QStringLiteral("Dec 15 09:36");
        if (name != kUndated)
            entry.modified = kRemoteDate;
        report.entries << entry;
    }
    return report;
}

// Sets the local file's modification time an hour after the server's date, or before it.
bool setLocalDate(const QString &path, bool later)
{
    const qint64 seconds = kRemoteDate.toSecsSinceEpoch() + (later ? 3600 : -3600);
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

// What a real box showed and how it ended, seen from inside its modal loop.
struct BoxSeen
{
    bool seen = false;
    QString defaultButton;
    QStringList buttons;
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    bool closedByKey = false;
};

// Presses `how` ("Return", "Escape" or "close") on the next modal box as a person would:
// keys go to the widget that has the focus in it.
void answerNextBox(BoxSeen &seen, const QString &how)
{
    QTimer::singleShot(0, qApp, [&seen, how] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.seen = true;
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        for (QAbstractButton *button : box->buttons())
            seen.buttons << button->text();
        seen.format = box->textFormat();
        seen.text = box->text();
        QWidget *focus = box->focusWidget() ? box->focusWidget() : box;
        if (how == QLatin1String("close"))
            box->close();
        else
            QTest::keyClick(focus,
                            how == QLatin1String("Return") ? Qt::Key_Return : Qt::Key_Escape);
        seen.closedByKey = !box->isVisible();
        // A key that did nothing must not leave the test waiting for ever.
        if (box->isVisible())
            box->done(0);
    });
}

// Plays `steps` on the next modal box, made the active window as a person's would be: a
// key name goes to the widget that has the focus, "focus:<button>" moves the focus onto
// that button as the Tab key would, "click:<button>" clicks it. `leftOpen` tells afterwards
// whether the box was still open when the steps had run.
void playOnNextBox(bool &seen, bool &leftOpen, const QStringList &steps)
{
    QTimer::singleShot(0, qApp, [&seen, &leftOpen, steps] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        QApplication::setActiveWindow(box);
        if (!QTest::qWaitForWindowActive(box)) {
            box->done(0);
            return;
        }
        const auto buttonNamed = [box](const QString &text) -> QAbstractButton * {
            for (QAbstractButton *button : box->buttons()) {
                if (QString(button->text()).remove('&') == text)
                    return button;
            }
            return nullptr;
        };
        for (const QString &step : steps) {
            if (!box->isVisible())
                break;
            if (step.startsWith(QLatin1String("focus:"))) {
                if (QAbstractButton *button = buttonNamed(step.mid(6)))
                    button->setFocus(Qt::TabFocusReason);
            } else if (step.startsWith(QLatin1String("click:"))) {
                if (QAbstractButton *button = buttonNamed(step.mid(6)))
                    QTest::mouseClick(button, Qt::LeftButton);
            } else {
                QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : box;
                QTest::keyClick(focus, QKeySequence::fromString(step)[0].key());
            }
        }
        leftOpen = box->isVisible();
        if (box->isVisible())
            box->done(0); // steps that end nothing must not leave the test waiting
    });
}

// Selects exactly these local files, after the tree has been read afresh.
bool selectLocalFiles(MainWindow &form, const QString &folder, const QStringList &names)
{
    form.refreshLocalTree();
    QList<QModelIndex> nodes;
    for (const QString &name : names) {
        nodes << localNode(form, folder + '/' + name);
        if (!nodes.last().isValid())
            return false;
    }
    form.localPane()->selectAlone(nodes.first());
    for (qsizetype i = 1; i < nodes.size(); ++i)
        form.localPane()->addToSelection(nodes.at(i));
    return true;
}

} // namespace

class TestQuestions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void realBoxesChangeNothingOnEnterEscapeOrClose_data();
    void realBoxesChangeNothingOnEnterEscapeOrClose();
    void enterAfterMovingTheFocusStaysSafe_data();
    void enterAfterMovingTheFocusStaysSafe();
    void deleteQuestionNamesTheItems_data();
    void deleteQuestionNamesTheItems();
    void overwriteQuestionSaysWhereAndWhich_data();
    void overwriteQuestionSaysWhereAndWhich();
    void skipExistingCopiesOnlyTheRest_data();
    void skipExistingCopiesOnlyTheRest();
    void closingDuringRunKeepsItRunningUnlessStopped();

private:
    void openForm(MainWindow &form, const QStringList &remoteNames);
    QString newFolder(const QStringList &files);

    TestHome m_home;
    StandInClients m_clients;
    int m_serial = 0;
};

void TestQuestions::initTestCase()
{
    QVERIFY(m_home.isValid());
    QVERIFY(m_clients.create());
    m_home.activate();
    setClientProgram(m_clients.recorder());
}

void TestQuestions::cleanupTestCase()
{
    setClientProgram(QStringLiteral("cadaver"));
}

void TestQuestions::cleanup()
{
    setClientProgram(m_clients.recorder());
    m_clients.clearRecords();
}

// Shown, its first listing ended, the remote folder kRemote listed with these names.
void TestQuestions::openForm(MainWindow &form, const QStringList &remoteNames)
{
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    m_clients.clearRecords();
    form.setCurrentRemoteFolder(kRemote);
    form.listingFillList(kRemote, form.remotePane()->lastListingSerial(),
                         remoteListing(remoteNames));
    QVERIFY(form.remotePane()->showsCurrentFolder());
}

// A new folder of the home folder holding these files, each with its name as its bytes.
QString TestQuestions::newFolder(const QStringList &files)
{
    const QString folder = m_home.path() + QStringLiteral("/row%1").arg(++m_serial);
    if (!QDir().mkpath(folder))
        return {};
    for (const QString &name : files) {
        if (!writeFile(folder + '/' + name, "local " + name.toUtf8()))
            return {};
    }
    return folder;
}

void TestQuestions::realBoxesChangeNothingOnEnterEscapeOrClose_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("safe");   // the default button
    QTest::addColumn<QString>("action"); // a button that acts
    for (const char *how : {"Return", "Escape", "close"}) {
        QTest::addRow("delete, %s", how) << "delete" << how << "&Cancel"
                                         << "Delete";
        QTest::addRow("overwrite, %s", how) << "overwrite" << how << "&Cancel"
                                            << "Overwrite";
        QTest::addRow("overwrite if newer, %s", how) << "overwrite" << how << "&Cancel"
                                                     << "Overwrite if newer";
        QTest::addRow("stop running, %s", how) << "stop" << how << "Keep running"
                                               << "Stop and quit";
    }
}

// Enter presses the default button of the box however it was reached; an answer that
// acted there would delete, replace or stop at a key pressed by habit.
void TestQuestions::realBoxesChangeNothingOnEnterEscapeOrClose()
{
    QFETCH(QString, question);
    QFETCH(QString, how);
    QFETCH(QString, safe);
    QFETCH(QString, action);
    // Names come from the server and the disk: never read as markup.
    const QString text = QStringLiteral("Question?\n<b>notes</b>.txt &amp;");
    BoxSeen seen;
    answerNextBox(seen, how);
    Prompter prompter;
    bool acted = true;
    if (question == QLatin1String("delete")) {
        acted = prompter.askDelete(nullptr, text);
    } else if (question == QLatin1String("overwrite")) {
        const Answer answer = prompter.askOverwrite(nullptr, text);
        QVERIFY(answer != Answer::SkipExisting);
        acted = answer != Answer::Cancel;
    } else {
        acted = prompter.askStopRunning(nullptr, text);
    }
    QVERIFY(seen.seen);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.text, text);
    QVERIFY2(seen.closedByKey, "the box stayed open");
    QVERIFY(!acted);
    // Qt's own Cancel carries its mnemonic; the program's buttons have none.
    QCOMPARE(QString(seen.defaultButton).remove('&'), QString(safe).remove('&'));
    QVERIFY2(seen.buttons.contains(action), qPrintable(seen.buttons.join(" | ")));
}

void TestQuestions::enterAfterMovingTheFocusStaysSafe_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("acted");
    const QList<std::pair<const char *, const char *>> questions{
        {"delete", "Delete"},
        {"overwrite", "Overwrite"},
        {"overwrite if newer", "Overwrite if newer"},
        {"stop", "Stop and quit"}};
    for (const auto &[question, action] : questions) {
        const QString button = QString::fromLatin1(action);
        // Keys meant for the list behind the box: Enter must still give the safe answer.
        for (const char *keys : {"Down,Return", "Up,Return", "Left,Return", "Right,Return",
                                 "Down,Down,Return", "Tab,Return", "Backtab,Return"})
            QTest::addRow("%s, %s", question, keys)
                << question << QString::fromLatin1(keys).split(',') << false;
        QTest::addRow("%s, focus on it, Return", question)
            << question << QStringList{"focus:" + button, "Return"} << false;
        // What does press it: a click, or Space on the button that has the focus.
        QTest::addRow("%s, click", question) << question << QStringList{"click:" + button} << true;
        QTest::addRow("%s, focus on it, Space", question)
            << question << QStringList{"focus:" + button, "Space"} << true;
    }
}

// Qt makes a focused push button the default: an arrow key moved the focus, and with it
// Enter, onto Delete or Overwrite.
void TestQuestions::enterAfterMovingTheFocusStaysSafe()
{
    QFETCH(QString, question);
    QFETCH(QStringList, steps);
    QFETCH(bool, acted);
    bool seen = false;
    bool leftOpen = true;
    playOnNextBox(seen, leftOpen, steps);
    Prompter prompter;
    bool answer = false;
    if (question == QLatin1String("delete")) {
        answer = prompter.askDelete(nullptr, QStringLiteral("Delete?"));
    } else if (question.startsWith(QLatin1String("overwrite"))) {
        const Answer chosen = prompter.askOverwrite(nullptr, QStringLiteral("Overwrite?"));
        const Answer meant =
            question == QLatin1String("overwrite") ? Answer::Overwrite : Answer::OverwriteIfNewer;
        QVERIFY(chosen == Answer::Cancel || chosen == meant);
        answer = chosen != Answer::Cancel;
    } else {
        answer = prompter.askStopRunning(nullptr, QStringLiteral("Stop?"));
    }
    QVERIFY(seen);
    QVERIFY2(!leftOpen, "the box stayed open");
    QCOMPARE(answer, acted);
}

void TestQuestions::deleteQuestionNamesTheItems_data()
{
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QString>("text");
    const QString first = QStringLiteral("Delete selected objects?\n");
    QTest::newRow("one file") << QStringList{"notes.txt"} << first + "notes.txt";
    QTest::newRow("one folder") << QStringList{"/Photos"}
                                << first + "Photos (folder, with everything in it)";
    QTest::newRow("3 items with a folder")
        << QStringList{"/Photos", "a.txt", "notes.txt"}
        << first + "3 items, including 1 folder with everything in it:\n"
                   "Photos (folder, with everything in it)\na.txt\nnotes.txt";
}

void TestQuestions::deleteQuestionNamesTheItems()
{
    QFETCH(QStringList, selected);
    QFETCH(QString, text);
    ScriptedPrompter prompter; // no answer: Cancel
    MainWindow form(nullptr, &prompter);
    openForm(form, {"/Photos", "a.txt", "notes.txt", "z.txt"});
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(selectRemote(form, selected));
    form.deleteSelection();
    QCOMPARE(prompter.shown, QStringList{text});
    QVERIFY(idle(form));
    QCOMPARE(m_clients.recordedRuns(), QStringList());
}

void TestQuestions::overwriteQuestionSaysWhereAndWhich_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("header"); // "@" stands for the local folder
    QTest::addColumn<QString>("dates");
    QTest::newRow("download") << false << "1 file on this computer in @ would be replaced:"
                              << "The existing file is not older here.";
    QTest::newRow("upload") << true << "1 file on the share in ./docs would be replaced:"
                            << "The existing file is older on the share.";
}

// Which side a copy replaces, and what both sides hold of b.txt, the one file there: the
// remote list's size and date, the local file's. The upload selects a.txt and b.txt, the
// download both remote entries.
void TestQuestions::overwriteQuestionSaysWhereAndWhich()
{
    QFETCH(bool, upload);
    QFETCH(QString, header);
    QFETCH(QString, dates); // the local file is newer than the server's date
    const QString folder = newFolder(upload ? QStringList{"a.txt", "b.txt"} : QStringList{"b.txt"});
    QVERIFY(!folder.isEmpty());
    ScriptedPrompter prompter; // no answer: Cancel
    MainWindow form(nullptr, &prompter);
    openForm(form, upload ? QStringList{"b.txt", "c.txt"} : QStringList{"a.txt", "b.txt"});
    QVERIFY(!QTest::currentTestFailed());
    if (upload) {
        QVERIFY(selectLocalFiles(form, folder, {"a.txt", "b.txt"}));
        form.uploadSelection();
    } else {
        QVERIFY(selectLocalNode(form, folder));
        QVERIFY(selectRemote(form, {"a.txt", "b.txt"}));
        form.downloadSelection();
    }
    QCOMPARE(prompter.shown.size(), 1);
    const QStringList lines = prompter.shown.first().split('\n');
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.value(0), QStringLiteral("Overwrite existing objects?"));
    QCOMPARE(lines.value(1), QString(header).replace('@', folder));
    // The local date is written as the remote list writes dates: "Mar 5 14:02".
    static const QRegularExpression sides(
        QStringLiteral(R"(^b\.txt \(on the share: 1\.2 kB, Dec 15 09:36; on this computer: 11 B, )"
                       R"([A-Z][a-z]{2} \d{1,2} \d\d:\d\d\)$)"));
    QVERIFY2(sides.match(lines.value(2)).hasMatch(), qPrintable(lines.value(2)));
    QCOMPARE(lines.value(3), dates);
    QVERIFY(idle(form));
    QCOMPARE(m_clients.recordedRuns(), QStringList());
}

void TestQuestions::skipExistingCopiesOnlyTheRest_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QStringList>("selected");
    QTest::addColumn<QStringList>("there");      // on the side the copy writes to
    QTest::addColumn<QStringList>("localLater"); // local files later than the server's date
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("copied");
    QTest::addColumn<QString>("summary"); // when nothing runs
    const QStringList both{"a.txt", "b.txt"};
    const QStringList a{"a.txt"};
    const QStringList b{"b.txt"};
    const QStringList none;
    for (const bool upload : {false, true}) {
        const char *way = upload ? "upload" : "download";
        QTest::addRow("%s, Skip existing: the other is copied", way)
            << upload << both << a << none << Answer::SkipExisting << b << QString();
        QTest::addRow("%s, Overwrite: both are copied", way)
            << upload << both << a << none << Answer::Overwrite << both << QString();
        QTest::addRow("%s, Cancel: nothing is copied", way)
            << upload << both << a << none << Answer::Cancel << QStringList() << QString();
        QTest::addRow("%s, Skip existing with both there: nothing runs", way)
            << upload << both << both << none << Answer::SkipExisting << QStringList()
            << "Quillfold: nothing was copied; all 2 files exist already.";
        QTest::addRow("%s, Skip existing with the one there: nothing runs", way)
            << upload << a << a << none << Answer::SkipExisting << QStringList()
            << "Quillfold: nothing was copied; the file exists already.";
        // The source must be the later one: the share's file for a download, the local
        // one for an upload.
        QTest::addRow("%s, Overwrite if newer: only the older one is replaced", way)
            << upload << both << both << a << Answer::OverwriteIfNewer << (upload ? a : b)
            << QString();
        QTest::addRow("%s, Overwrite if newer: a new file is copied, a later one kept", way)
            << upload << both << a << (upload ? none : a) << Answer::OverwriteIfNewer << b
            << QString();
        QTest::addRow("%s, Overwrite if newer: a file without a date is kept", way)
            << upload << QStringList{"b.txt", kUndated} << QStringList{"b.txt", kUndated}
            << (upload ? QStringList{"b.txt", kUndated} : none) << Answer::OverwriteIfNewer << b
            << QString();
        QTest::addRow("%s, Overwrite if newer with none older: nothing runs", way)
            << upload << both << both << (upload ? none : both) << Answer::OverwriteIfNewer
            << QStringList()
            << "Quillfold: nothing was copied; none of the existing files is known to be older "
               "than the file that would replace it.";
    }
}

void TestQuestions::skipExistingCopiesOnlyTheRest()
{
    QFETCH(bool, upload);
    QFETCH(QStringList, selected);
    QFETCH(QStringList, there);
    QFETCH(QStringList, localLater);
    QFETCH(Answer, answer);
    QFETCH(QStringList, copied);
    QFETCH(QString, summary);
    const QStringList local = upload ? selected : there;
    const QString folder = newFolder(local);
    QVERIFY(!folder.isEmpty());
    for (const QString &name : local)
        QVERIFY(setLocalDate(folder + '/' + name, localLater.contains(name)));
    ScriptedPrompter prompter;
    prompter.overwriteAnswers << answer;
    MainWindow form(nullptr, &prompter);
    openForm(form, upload ? there : selected);
    QVERIFY(!QTest::currentTestFailed());
    if (upload) {
        QVERIFY(selectLocalFiles(form, folder, selected));
        form.uploadSelection();
    } else {
        QVERIFY(selectLocalNode(form, folder));
        QVERIFY(selectRemote(form, selected));
        form.downloadSelection();
    }
    QCOMPARE(prompter.shown.size(), 1);
    QVERIFY(prompter.overwriteAnswers.isEmpty());
    if (copied.isEmpty()) {
        QVERIFY(idle(form));
        QCOMPARE(m_clients.recordedRuns(), QStringList());
        QCOMPARE(summaryOf(form), summary);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!m_clients.recordedRuns().isEmpty() && idle(form), 20000);
        const QString runs = m_clients.recordedRuns().join('\n');
        for (const QString &name : selected) {
            const QString line =
                (upload ? "put '" + folder + '/' + name + "' '" : QStringLiteral("get '")) +
                kRemote + '/' + name + '\'';
            QVERIFY2(runs.contains(line) == copied.contains(name), qPrintable(name + '\n' + runs));
        }
    }
    // Unless replaced, the files that were there keep their bytes.
    if (!upload && answer != Answer::Overwrite) {
        for (const QString &name : there) {
            if (!copied.contains(name))
                QCOMPARE(readFile(folder + '/' + name), "local " + name.toUtf8());
        }
    }
}

void TestQuestions::closingDuringRunKeepsItRunningUnlessStopped()
{
    ScriptedPrompter prompter; // no answer: Keep running
    auto *form = new MainWindow(nullptr, &prompter);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<MainWindow> alive(form);
    openForm(*form, {"a.txt"});
    QVERIFY(!QTest::currentTestFailed());
    setClientProgram(m_clients.silent());
    form->commandScript = QStringLiteral("ls");
    form->startCommandRun();
    QTRY_COMPARE(form->commandRunsUnderWay(), 1);

    QVERIFY(!form->close());
    QCOMPARE(prompter.shown.size(), 1);
    const QStringList lines = prompter.shown.first().split('\n');
    QCOMPARE(lines.value(0), QStringLiteral("Cadaver is active! Finish the process?"));
    QVERIFY2(lines.value(1).contains("files not yet copied are not copied"),
             qPrintable(lines.value(1)));
    QVERIFY(form->isVisible());
    QCOMPARE(form->commandRunsUnderWay(), 1);
    QCOMPARE(form->commandScript, QStringLiteral("ls"));

    prompter.answers << true; // Stop and quit
    QVERIFY(form->close());
    QTRY_VERIFY(alive.isNull());
}

QTEST_MAIN(TestQuestions)
#include "tst_questions.moc"
