// The connection settings and About dialogs on the offscreen platform: what they show, what
// OK writes to ~/.netrc and to the program's settings file, the keys that close them, and
// their sizes.

#include "aboutdialog.h"
#include "catalogue.h"
#include "error.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "prompter.h"
#include "settingsdialog.h"
#include "testhome.h"
#include "translation.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace qf;
using namespace qf::test;

namespace {

// A missing file, a folder or an unreadable file gives a null array. That compares equal to an
// empty one, so a test that must tell "no file" from "empty file" also asks QFileInfo::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the main window would do around OK, written down in order.
struct Recorder
{
    // Holds "before", "after" and "error" in the order they happened. Its length tells how far OK
    // came: {"before", "error"} is a write that failed, {"before", "after", "error"} a failure
    // after the file was written.
    QStringList steps;
    QString reported;
    // The file's content at the moment afterWrite ran, which shows whether the write was complete
    // before the reconnection would start.
    QByteArray fileWhenWritten;

    // The lambdas keep a pointer to this Recorder, so it has to live as long as OK can still be
    // pressed in the dialog that receives them. The tests declare the Recorder before the dialog
    // for that reason.
    SettingsDialog::Actions actions(const QString &netrc)
    {
        SettingsDialog::Actions a;
        a.beforeWrite = [this] { steps << "before"; };
        a.afterWrite = [this, netrc] {
            steps << "after";
            fileWhenWritten = readAll(netrc);
        };
        // Plays the part of the main window's error handling: an Error thrown inside `run` ends
        // here as a step and a message instead of leaving the click handler. Steps recorded before
        // the throw stay in the list.
        a.runHandler = [this](const std::function<void()> &run) {
            try {
                run();
            } catch (const Error &error) {
                steps << "error";
                reported = error.message();
            }
        };
        return a;
    }
};

// Runs `body` once the next modal dialog is up, and closes whatever is still modal after
// it, so that a failing check inside cannot leave the test waiting for ever.
void whenModal(const std::function<void()> &body)
{
    // Must be called before the function that opens the modal dialog, since that function blocks.
    // The zero timer then fires inside the dialog's own event loop, while the locals that `body`
    // captured by reference are still alive.
    QTimer::singleShot(0, qApp, [body] {
        body();
        // A failing QVERIFY in `body` returns from that lambda alone, so this line is still
        // reached. If `body` has already closed the dialog there is no modal widget left and
        // nothing happens.
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}

// Delivers one bare Escape press or release, so that a test can look at the dialog between the two
// and can mark an event as auto-repeated. Delivery is synchronous: the widget's reaction is
// complete on return. A key event the widget ignores travels on to its parents, which is how one
// sent to a field can reach the dialog.
void sendKey(QWidget *to, QEvent::Type type, bool autoRepeat = false)
{
    QKeyEvent event(type, Qt::Key_Escape, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &event);
}

} // namespace

// Each slot is one test, run once per row where a slot of the same name ending in _data supplies
// rows. init() and cleanup() run around every row, so each starts without a .netrc, without a
// settings folder and without open dialogs. The tests share the home folder and the two paths in
// it, and initTestCase() must set these before anything else runs.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void configStartsEmpty();
    void fieldsComeFromTheFile_data();
    void fieldsComeFromTheFile();
    void okWritesTheFileThenReconnects();
    void enterInAFieldPressesOk();
    void emptyFieldsReadBackEmpty();
    void failedWriteKeepsTheOldFile();
    void okUpdatesTheServersMachineEntry();
    void parallelTransfersComeFromTheFile_data();
    void parallelTransfersComeFromTheFile();
    void okStoresChangedParallelTransfers_data();
    void okStoresChangedParallelTransfers();
    void unfinishedFileIsLeftAlone();
    void addressIsCheckedBeforeWriting_data();
    void addressIsCheckedBeforeWriting();
    void closingWritesNothing_data();
    void closingWritesNothing();
    void escapeClosesOnRelease_data();
    void escapeClosesOnRelease();
    void tabOrder();
    void germanDialogFitsItsTexts();

    void aboutContentAndSize_data();
    void aboutContentAndSize();
    void mainWindowOpensFreshDialogs();
    void messageBoxesShowTextAsWritten_data();
    void messageBoxesShowTextAsWritten();

private:
    TestHome m_home;
    QString m_netrc;
    QString m_conf; // the program's settings file below the test's home
};

void TestDialogs::initTestCase()
{
    // Qt Test skips the remaining tests when a check in initTestCase() fails, so none of them runs
    // without a usable home folder.
    QVERIFY(m_home.isValid());
    m_home.activate();
    m_netrc = m_home.netrcPath();
    m_conf = m_home.path() + QStringLiteral("/.config/quillfold.conf");
}

void TestDialogs::init()
{
    // Tests leave a file, a link or a folder at this path. remove() deals with the first two,
    // taking the link and not its target, and removeRecursively() with the third; the call that
    // does not fit the kind has no effect.
    QFile::remove(m_netrc);
    QDir(m_netrc).removeRecursively();
    const QString configFolder = QFileInfo(m_conf).path();
    // The "blocked" row puts a plain file where the settings folder belongs, so this path too has
    // to be cleared both as a file and as a folder.
    QFile::remove(configFolder);
    QDir(configFolder).removeRecursively();
}

void TestDialogs::cleanup()
{
    // A failed check can leave a dialog open; the next test starts without it.
    QList<QPointer<QDialog>> dialogs;
    // The dialogs are collected first and deleted afterwards, because deleting one changes the set
    // of top-level widgets. The QPointers turn null if a dialog dies along with another, and
    // deleting null does nothing.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialogs << dialog;
    }
    qDeleteAll(dialogs);
}

void TestDialogs::configStartsEmpty()
{
    // The dialog frees itself after closing. A QPointer makes that visible by turning null, and
    // the check at the end retries because the deletion may come on a later turn of the event
    // loop.
    QPointer<SettingsDialog> form = new SettingsDialog;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), QStringLiteral("Configuration"));
    QCOMPARE(form->size(), QSize(471, 214));
    QCOMPARE(form->serverField->currentText(), QString());
    QCOMPARE(form->loginField->text(), QString());
    QCOMPARE(form->passwordField->text(), QString());
    QCOMPARE(form->confPath, m_conf);
    // With no settings file the box starts at 4, inside its range of 1 to 8.
    QCOMPARE(form->parallelField->value(), 4);
    QCOMPARE(form->parallelField->minimum(), 1);
    QCOMPARE(form->parallelField->maximum(), 8);
    QCOMPARE(form->parallelLabel->text(), QStringLiteral("Parallel transfers:"));
    QCOMPARE(form->parallelLabel->buddy(), form->parallelField);
    QVERIFY(form->parallelField->toolTip().contains(QLatin1String("client processes at once")));
    // Below the password, in the fields' column, clear of the buttons and inside the dialog.
    const QRect parallel = form->parallelField->geometry();
    // QRect::bottom() and right() name the last pixel inside the rectangle, so a strict comparison
    // means that the two rectangles do not overlap.
    QVERIFY(parallel.top() > form->passwordField->geometry().bottom());
    QCOMPARE(parallel.left(), form->passwordField->geometry().left());
    QVERIFY(form->parallelLabel->geometry().right() < parallel.left());
    QVERIFY(parallel.bottom() < form->okButton->geometry().top());
    QVERIFY(form->okButton->geometry().bottom() < form->height());
    // Two addresses are offered in the list while the edit text, checked above, stays empty:
    // neither is chosen for the person.
    QCOMPARE(form->serverField->count(), 2);
    for (int i = 0; i < 2; ++i)
        QVERIFY(form->serverField->itemText(i).startsWith(QLatin1String("https://")));
    QVERIFY(form->okButton->isDefault());

    form->passwordField->setText(QStringLiteral("abc"));
    // displayText() is what the field paints, one asterisk for each of the three characters;
    // text() would still give "abc".
    QCOMPARE(form->passwordField->displayText(), QStringLiteral("***"));
    form->close();
    QTRY_VERIFY(form.isNull());
}

void TestDialogs::fieldsComeFromTheFile_data()
{
    QTest::addColumn<QString>("kind"); // "file", "link", "folder" or "none"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("server");

    const QByteArray ours =
        "default\nlogin alice\npassword se cret\n#server https://h.example/dav/\n";
    // The password has no quotes, so its value ends at the blank: "se" is read and "cret" is not
    // part of it. The next row has the same password in quotes and gets all of it.
    QTest::newRow("our four lines") << "file" << ours << "alice"
                                    << "se"
                                    << "https://h.example/dav/";
    QTest::newRow("other entries' logins stay out")
        << "file"
        << QByteArray(
               "machine git.example login other password o\n"
               "default\nlogin alice\npassword \"se cret\"\n#server https://h.example/dav/\n")
        << "alice"
        << "se cret"
        << "https://h.example/dav/";
    QTest::newRow("no server line") << "file" << QByteArray("default login a password b\n") << "a"
                                    << "b"
                                    << "";
    // The entry for m does not match the server's host h and there is no default entry to fall
    // back on, so login and password stay empty. The server line is read all the same.
    QTest::newRow("no default entry")
        << "file" << QByteArray("machine m login u password p\n#server https://h\n") << ""
        << ""
        << "https://h";
    // The values the client will send to the server in the file, as it chooses them.
    QTest::newRow("machine entry of the server's host")
        << "file"
        << QByteArray("machine 127.0.0.1 login alice password oldpassword\n"
                      "default\nlogin bob\npassword new\n#server http://127.0.0.1:8080/dav/\n")
        << "alice"
        << "oldpassword"
        << "http://127.0.0.1:8080/dav/";
    QTest::newRow("default before the machine entry")
        << "file"
        << QByteArray("default login bob password first\n"
                      "machine 127.0.0.1 login alice password second\n#server http://127.0.0.1/\n")
        << "bob"
        << "first"
        << "http://127.0.0.1/";
    // The server is h.example and the machine entry is for nas.example, so the search passes over
    // it and takes the default entry.
    QTest::newRow("machine entry of another host")
        << "file"
        << QByteArray("machine nas.example login x password y\ndefault login a password b\n"
                      "#server https://h.example/\n")
        << "a"
        << "b"
        << "https://h.example/";
    // The text "#server" inside the quoted password must neither cut the password short nor be
    // taken for the server line.
    QTest::newRow("password holding the server key")
        << "file"
        << QByteArray("default\nlogin alice\npassword \"pa#server ss\"\n"
                      "#server https://h.example/dav/\n")
        << "alice"
        << "pa#server ss"
        << "https://h.example/dav/";
    QTest::newRow("link to the file")
        << "link" << QByteArray("default login a password b\n#server https://h\n") << "a"
        << "b"
        << "https://h";
    // A folder at the file's path reads like a missing file: the dialog opens with empty fields
    // and reports nothing that would stop the test.
    QTest::newRow("a folder is no file") << "folder" << QByteArray() << ""
                                         << ""
                                         << "";
    QTest::newRow("no file") << "none" << QByteArray() << ""
                             << ""
                             << "";
}

void TestDialogs::fieldsComeFromTheFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, server);

    // init() does not clear this path, so the test removes the link's target itself at the end.
    const QString elsewhere = m_home.path() + QStringLiteral("/netrc-target");
    if (kind == QLatin1String("file") || kind == QLatin1String("link")) {
        const QString path = kind == QLatin1String("file") ? m_netrc : elsewhere;
        QVERIFY(writeFile(path, content));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(elsewhere, m_netrc));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(m_netrc));
    }

    auto *form = new SettingsDialog;
    form->show();
    QCOMPARE(form->loginField->text(), login);
    QCOMPARE(form->passwordField->text(), password);
    QCOMPARE(form->serverField->currentText(), server);
    delete form;
    QFile::remove(elsewhere);
}

void TestDialogs::okWritesTheFileThenReconnects()
{
    // Entries that OK must carry over byte for byte. The blank line at the end belongs to them: it
    // closes the macro, and without it the default entry that follows would be read as more macro
    // text.
    const QByteArray others = "machine git.example login g password token\n"
                              "macdef init\nbinary\n\n";
    QVERIFY(writeFile(m_netrc, others + "default\nlogin old\npassword old\n"
                                        "#server https://old.example/\n"));
    // Starts the file readable by group and others (0644), so that the later check for 0600 proves
    // that OK tightens the mode and does not merely keep it.
    QVERIFY(QFile::setPermissions(m_netrc, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                               QFile::ReadOther));

    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    QCOMPARE(form->loginField->text(), QStringLiteral("old"));
    form->serverField->setEditText(QString());
    // The blanks around the address are typed on purpose. The stored address must come out without
    // them.
    QTest::keyClicks(form->serverField->lineEdit(), QStringLiteral("  https://h.example/dav/ "));
    form->loginField->clear();
    QTest::keyClicks(form->loginField, QStringLiteral(" alice\t"));
    form->passwordField->clear();
    // Neither kind of quote can hold this password alone, since it contains both. The expected
    // file therefore joins two pieces without a gap: "p#ss w'rd" in double quotes protects the
    // apostrophe, and '"x ' in single quotes protects the double quote and the trailing blank.
    QTest::keyClicks(form->passwordField, QStringLiteral("p#ss w'rd\"x "));
    // Has to be connected before the click, because the dialog finishes during it. The one
    // emission counted below carries the result code as its first argument.
    QSignalSpy finished(form.data(), &QDialog::finished);
    QTest::mouseClick(form->okButton, Qt::LeftButton);

    // The password as typed, its trailing blank too.
    const QByteArray expected = others + "default\nlogin alice\npassword \"p#ss w'rd\"'\"x '\n"
                                         "#server https://h.example/dav/\n";
    QCOMPARE(recorder.steps, (QStringList{"before", "after"}));
    QCOMPARE(recorder.fileWhenWritten, expected); // written before the reconnection
    QCOMPARE(readAll(m_netrc), expected);
    QCOMPARE(modeOf(m_netrc), mode_t(0600));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QTRY_VERIFY(form.isNull());

    // The next opening shows what was stored, trimmed.
    auto *again = new SettingsDialog;
    // Reads back what the first dialog wrote, which shows that the two-piece quoting is understood
    // by the reader as well as produced by the writer.
    again->show();
    QCOMPARE(again->serverField->currentText(), QStringLiteral("https://h.example/dav/"));
    QCOMPARE(again->loginField->text(), QStringLiteral("alice"));
    QCOMPARE(again->passwordField->text(), QStringLiteral("p#ss w'rd\"x "));
    delete again;
}

void TestDialogs::enterInAFieldPressesOk()
{
    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    // Keyboard focus needs an active window, so setFocus() below has its effect after this wait.
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->loginField->setFocus();
    QTest::keyClicks(form->loginField, QStringLiteral("bob"));
    // Return is sent to the field, not to the button. It reaches OK because OK is the dialog's
    // default button.
    QTest::keyClick(form->loginField, Qt::Key_Return);
    QCOMPARE(recorder.steps, (QStringList{"before", "after"}));
    QVERIFY(readAll(m_netrc).contains("login bob\n"));
    QTRY_VERIFY(form.isNull());
}

void TestDialogs::emptyFieldsReadBackEmpty()
{
    // No actions are passed, so OK has to write the file without them. The pointer is not used
    // after the click, since the dialog frees itself once it closes.
    auto *form = new SettingsDialog;
    form->show();
    QTest::mouseClick(form->okButton, Qt::LeftButton);
    // Empty values are written as "" so that no reader takes the next keyword for them.
    QCOMPARE(readAll(m_netrc), QByteArray("default\nlogin \"\"\npassword \"\"\n#server \n"));

    auto *again = new SettingsDialog;
    again->show();
    QCOMPARE(again->serverField->currentText(), QString());
    QCOMPARE(again->loginField->text(), QString());
    QCOMPARE(again->passwordField->text(), QString());
    delete again;
}

void TestDialogs::failedWriteKeepsTheOldFile()
{
    const QByteArray old = "machine m login u password p\n";
    QVERIFY(writeFile(m_netrc, old));
    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    form->loginField->setText(QStringLiteral("alice"));
    form->passwordField->setText(QStringLiteral("hush-hush"));

    // A file size limit stops the write part-way, as a full disk would, even for root.
    struct rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write goes past the limit. Ignored, it lets
    // the write fail with EFBIG instead, which the dialog can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    // Lowers the soft limit alone. The hard limit stays as it was, so the saved value can be put
    // back without special rights. Eight bytes are fewer than the "default\n" and login line that
    // OK has to write.
    tight.rlim_cur = 8;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The limit and the signal handler are put back straight after the click and ahead of the
    // checks: a failed check returns from the function, and the limit would then hold for the
    // tests that follow.
    QTest::mouseClick(form->okButton, Qt::LeftButton);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // No "after": the main window must not reconnect with credentials that were not stored.
    QCOMPARE(recorder.steps, (QStringList{"before", "error"}));
    QVERIFY2(recorder.reported.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(recorder.reported));
    // The message is shown to the person, so it must not carry the password that could not be
    // written.
    QVERIFY(!recorder.reported.contains(QStringLiteral("hush-hush")));
    QCOMPARE(readAll(m_netrc), old);
    // Apart from the old file nothing may be left beside it, such as a half-written temporary
    // copy. The Hidden filter is needed because these names begin with a dot.
    QCOMPARE(QDir(m_home.path()).entryList({QStringLiteral(".netrc*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral(".netrc")});
    QTRY_VERIFY(form.isNull()); // the dialog closes all the same
}

void TestDialogs::okUpdatesTheServersMachineEntry()
{
    // The client prefers this entry to the default one: it must get the typed password.
    const QByteArray before = "# mine\nmachine 127.0.0.1\n  login alice # who\n";
    // Together with the text before it, this surrounds the one value that may change. It brings an
    // account line, a blank line and another machine's entry, and all of them must survive
    // unaltered.
    const QByteArray after = "\n  account acct\n\nmachine nas.example login x password y\n";
    QVERIFY(writeFile(m_netrc, before + "  password oldpassword" + after +
                                   "#server http://127.0.0.1:8080/dav/\n"));
    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    QCOMPARE(form->loginField->text(), QStringLiteral("alice"));
    QCOMPARE(form->passwordField->text(), QStringLiteral("oldpassword"));
    form->passwordField->setText(QStringLiteral("new pass"));
    QTest::mouseClick(form->okButton, Qt::LeftButton);

    QCOMPARE(recorder.steps, (QStringList{"before", "after"}));
    // The new password goes to two places. In the machine entry just the value is exchanged, now
    // in quotes because of its blank, with comments and indentation kept; a default entry with the
    // same login and password is added ahead of the server line.
    QCOMPARE(readAll(m_netrc), before + "  password \"new pass\"" + after +
                                   "default\nlogin alice\npassword \"new pass\"\n"
                                   "#server http://127.0.0.1:8080/dav/\n");
    QTRY_VERIFY(form.isNull());

    auto *again = new SettingsDialog;
    again->show();
    QCOMPARE(again->passwordField->text(), QStringLiteral("new pass"));
    delete again;
}

void TestDialogs::parallelTransfersComeFromTheFile_data()
{
    // A null array means that no file is made, which isNull() tells apart from an empty one.
    QTest::addColumn<QByteArray>("conf"); // null: no settings file
    QTest::addColumn<int>("shown");
    QTest::newRow("no settings file") << QByteArray() << 4;
    QTest::newRow("only the window's geometry")
        << QByteArray("[TApplication.MainForm]\nMainForm_Left=10\n") << 4;
    QTest::newRow("stored") << QByteArray("[TApplication.MainForm]\nMainForm_Left=10\n"
                                          "[Transfers]\nParallelTransfers=2\n")
                            << 2;
    // The stored 20 is beyond the box's maximum of 8, so 8 is shown. The file keeps its 20, as the
    // test checks after closing.
    QTest::newRow("written by hand above the range")
        << QByteArray("[Transfers]\nParallelTransfers=20\n") << 8;
}

void TestDialogs::parallelTransfersComeFromTheFile()
{
    QFETCH(QByteArray, conf);
    QFETCH(int, shown);
    if (!conf.isNull())
        QVERIFY(writeFile(m_conf, conf));
    auto *form = new SettingsDialog;
    form->show();
    // Read while the dialog is still open; it is then deleted without OK, so any change to the
    // file would come from opening it.
    QCOMPARE(form->parallelField->value(), shown);
    delete form;
    // Opening writes nothing.
    QCOMPARE(QFileInfo::exists(m_conf), !conf.isNull());
    QCOMPARE(readAll(m_conf), conf);
}

void TestDialogs::okStoresChangedParallelTransfers_data()
{
    QTest::addColumn<QString>("kind"); // "file", "none", or "blocked" (~/.config is a file)
    QTest::addColumn<QByteArray>("before");
    // 0 can stand for "not touched" because the box does not go below 1.
    QTest::addColumn<int>("chosen"); // 0: left as shown
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QStringList>("steps");

    // Holds a comment and a foreign section besides the window's geometry, to show that saving one
    // number leaves the rest of the file as it was.
    const QByteArray geometry =
        "[TApplication.MainForm]\nMainForm_Left=10\n\n; mine\n[Other]\nk=v\n";
    const QStringList done{"before", "after"};
    QTest::newRow("changed, no file yet")
        << "none" << QByteArray() << 2 << QByteArray("[Transfers]\nParallelTransfers=2\n") << done;
    QTest::newRow("changed, the rest kept")
        << "file" << geometry << 1 << geometry + "[Transfers]\nParallelTransfers=1\n"
        << done;
    // OK stores the credentials but must not create a settings file for a number nobody changed.
    QTest::newRow("unchanged, no file written")
        << "none" << QByteArray() << 0 << QByteArray() << done;
    // Shown as 8, but what was written by hand stays until the person changes it.
    const QByteArray handWritten = geometry + "[Transfers]\nParallelTransfers=20\n";
    QTest::newRow("unchanged, left as written")
        << "file" << handWritten << 0 << handWritten << done;
    // Reported as OK's other failures are, after the credentials were stored and used.
    QTest::newRow("settings file cannot be written")
        << "blocked" << geometry << 6 << geometry << QStringList{"before", "after", "error"};
}

void TestDialogs::okStoresChangedParallelTransfers()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, before);
    QFETCH(int, chosen);
    QFETCH(QByteArray, after);
    QFETCH(QStringList, steps);
    // With ~/.config a file, the settings file cannot be made; its content stands in.
    const QString where = kind == QLatin1String("blocked") ? QFileInfo(m_conf).path() : m_conf;
    // In the "none" row nothing is written, so the path stays absent until OK, if the row expects
    // it, creates the file.
    if (kind != QLatin1String("none"))
        QVERIFY(writeFile(where, before));

    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    form->loginField->setText(QStringLiteral("alice"));
    if (chosen > 0) {
        // Typed, as a person would: select the shown number and replace it.
        form->parallelField->setFocus();
        // Without the selection a typed 2 would join the 4 already shown, and 42 or 24 lies
        // outside the range of 1 to 8. Selected, the 4 is replaced.
        form->parallelField->selectAll();
        QTest::keyClicks(form->parallelField, QString::number(chosen));
        QCOMPARE(form->parallelField->value(), chosen);
    }
    QTest::mouseClick(form->okButton, Qt::LeftButton);

    QCOMPARE(recorder.steps, steps);
    // Holds in the "blocked" row too: the credentials are stored before the settings file is
    // tried, and its failure does not undo them.
    QVERIFY(readAll(m_netrc).contains("login alice\n"));
    // A null `after` stands for "no file may exist". Comparing the content alone would not notice
    // an empty file that was wrongly made.
    QCOMPARE(QFileInfo::exists(where), !after.isNull());
    QCOMPARE(readAll(where), after);
    // The message has to name the path that stands in the way, which here is the file in the place
    // of the settings folder.
    if (kind == QLatin1String("blocked"))
        QVERIFY2(recorder.reported.contains(QFileInfo(m_conf).path()),
                 qPrintable(recorder.reported));
    QTRY_VERIFY(form.isNull());
}

void TestDialogs::unfinishedFileIsLeftAlone()
{
    // Whatever is appended to this file becomes bob's password for other.example.
    const QByteArray old = "default login a password b\nmachine other.example login bob password";
    QVERIFY(writeFile(m_netrc, old));
    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Said as soon as the dialog opens, before anything is typed in vain.
    QVERIFY(form->fileMessage->isVisible());
    const QString message = form->fileMessage->text();
    // The second line ends with the keyword password and no value, so both the line number and the
    // keyword are named.
    QVERIFY2(message.contains(QStringLiteral("Line 2 of ") + m_netrc), qPrintable(message));
    QVERIFY(message.contains(QLatin1String("\"password\"")));
    // The message takes its place between the password field and the buttons, and the dialog must
    // be tall enough to keep OK inside.
    QVERIFY(form->fileMessage->geometry().top() > form->passwordField->geometry().bottom());
    QVERIFY(form->fileMessage->geometry().bottom() < form->okButton->geometry().top());
    QVERIFY(form->okButton->geometry().bottom() < form->height());

    form->passwordField->setText(QStringLiteral("secret1"));
    QTest::mouseClick(form->okButton, Qt::LeftButton);
    // Not even "before" is recorded: the refusal comes ahead of the actions, so the main window is
    // never asked to prepare for a write.
    QVERIFY(recorder.steps.isEmpty());
    QCOMPARE(readAll(m_netrc), old);
    QVERIFY(form->isVisible());
    QVERIFY(form->fileMessage->isVisible());

    // Finished by hand in another program: OK now writes, and the dialog closes.
    QVERIFY(writeFile(m_netrc, old + " hers\n"));
    // The file is read again at this click. The text loaded when the dialog opened still lacks the
    // word "hers" and would be refused a second time.
    QTest::mouseClick(form->okButton, Qt::LeftButton);
    QCOMPARE(recorder.steps, (QStringList{"before", "after"}));
    // The default entry moves from the top to the end. Left in front, it would match every host
    // and hide the entry for other.example from a reader that goes through the file in order. That
    // entry keeps bob's password, now complete.
    QCOMPARE(readAll(m_netrc), QByteArray("machine other.example login bob password hers\n"
                                          "default\nlogin a\npassword secret1\n#server \n"));
    QTRY_VERIFY(form.isNull());
}

void TestDialogs::addressIsCheckedBeforeWriting_data()
{
    QTest::addColumn<QString>("typed");
    // A part of the message that names the actual problem, so that a row does not pass on some
    // other complaint.
    QTest::addColumn<QString>("says");
    // Without a scheme the address cannot be used, and the message must show what to put in front
    // of it.
    QTest::newRow("no scheme") << "nas.example/dav"
                               << "https://";
    QTest::newRow("password in the address") << "https://alice:pw@nas.example/"
                                             << "login";
    // 99999 is above 65535, the highest port number, and the message states that limit.
    QTest::newRow("port out of range") << "https://nas.example:99999/"
                                       << "65535";
    QTest::newRow("blank in the host") << "https://my nas/"
                                       << "blanks";
}

void TestDialogs::addressIsCheckedBeforeWriting()
{
    QFETCH(QString, typed);
    QFETCH(QString, says);
    const QByteArray old = "default\nlogin a\npassword b\n#server https://h/\n";
    QVERIFY(writeFile(m_netrc, old));
    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    // The check that the server field has the focus needs an active window.
    QVERIFY(QTest::qWaitForWindowActive(form));
    QVERIFY(!form->serverMessage->isVisible());
    form->serverField->setEditText(typed);
    QTest::mouseClick(form->okButton, Qt::LeftButton);

    QVERIFY(recorder.steps.isEmpty());
    QCOMPARE(readAll(m_netrc), old);
    QVERIFY(form->isVisible());
    QVERIFY(form->serverMessage->isVisible());
    QVERIFY2(form->serverMessage->text().contains(says), qPrintable(form->serverMessage->text()));
    // Next to the field: under the server box, with the rows below moved out of its way.
    const QRect message = form->serverMessage->geometry();
    // These checks fix the order from top to bottom: server box, message, login field. The OK
    // button must still be inside the dialog after the rows have moved down.
    QVERIFY(message.top() > form->serverField->geometry().bottom());
    QVERIFY(message.bottom() < form->loginField->geometry().top());
    QCOMPARE(message.left(), form->serverField->geometry().left());
    QVERIFY(form->okButton->geometry().bottom() < form->height());
    // The refusal puts the cursor back into the field that has to be corrected, although the click
    // was on OK.
    QVERIFY(form->serverField->lineEdit()->hasFocus());

    // Corrected: the complaint goes, and the address is stored as the client needs it.
    form->serverField->setEditText(QStringLiteral("https://nas.example/My Files/"));
    // Editing the address is enough to hide the message; OK has not been pressed again yet.
    QVERIFY(!form->serverMessage->isVisible());
    QTest::mouseClick(form->okButton, Qt::LeftButton);
    QCOMPARE(recorder.steps, (QStringList{"before", "after"}));
    // A blank in the path is accepted and stored as %20, whereas the blank in the host name of "my
    // nas" was refused.
    QVERIFY(readAll(m_netrc).endsWith("#server https://nas.example/My%20Files/\n"));
    QTRY_VERIFY(form.isNull());
}

void TestDialogs::closingWritesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << "close-button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("window's close box") << "close-box";
}

void TestDialogs::closingWritesNothing()
{
    QFETCH(QString, how);
    const QByteArray old = "default\nlogin a\npassword b\n#server https://h\n";
    QVERIFY(writeFile(m_netrc, old));
    Recorder recorder;
    QPointer<SettingsDialog> form = new SettingsDialog(nullptr, recorder.actions(m_netrc));
    form->show();
    // Leaves an unsaved change in the dialog, so that a write on closing would show up in the
    // file.
    form->loginField->setText(QStringLiteral("changed"));
    QSignalSpy finished(form.data(), &QDialog::finished);
    if (how == QLatin1String("close-button")) {
        QTest::mouseClick(form->closeButton, Qt::LeftButton);
    } else if (how == QLatin1String("escape")) {
        // Both halves of the key are needed, because the dialog closes on the release and not on
        // the press.
        sendKey(form->loginField, QEvent::KeyPress);
        sendKey(form->loginField, QEvent::KeyRelease);
    } else {
        form->close();
    }
    // One emission and no more: closing must not report its result twice, whichever of the three
    // ways was used.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    QVERIFY(recorder.steps.isEmpty());
    QCOMPARE(readAll(m_netrc), old);
    QTRY_VERIFY(form.isNull());
}

void TestDialogs::escapeClosesOnRelease_data()
{
    QTest::addColumn<bool>("about");
    // Empty means that the events go to the dialog itself and not to one of its controls.
    QTest::addColumn<QString>("focus"); // object name of the control that has the keys

    QTest::newRow("settings, server box") << false << "ServerBox";
    QTest::newRow("settings, login") << false << "LoginEdit";
    QTest::newRow("settings, password") << false << "PasswordEdit";
    QTest::newRow("settings, parallel transfers") << false << "ParallelEdit";
    QTest::newRow("settings, OK") << false << "OkBtn";
    QTest::newRow("settings, dialog") << false << "";
    QTest::newRow("about, OK") << true << "OkBtn";
    QTest::newRow("about, dialog") << true << "";
}

void TestDialogs::escapeClosesOnRelease()
{
    QFETCH(bool, about);
    QFETCH(QString, focus);

    // The casts give both branches of the conditional one type; pointers to two sibling classes
    // have no common type without them.
    QPointer<QDialog> dialog = about ? static_cast<QDialog *>(new AboutDialog)
                                     : static_cast<QDialog *>(new SettingsDialog);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QWidget *target = dialog;
    if (!focus.isEmpty()) {
        target = dialog->findChild<QWidget *>(focus);
        QVERIFY(target);
        // In an editable combo box the keys go to the inner text field, so the events have to be
        // sent there to match real typing.
        if (auto *combo = qobject_cast<QComboBox *>(target))
            target = combo->lineEdit();
    }

    // Held down: the press and the auto-repeated pairs close nothing.
    sendKey(target, QEvent::KeyPress);
    QVERIFY(dialog->isVisible());
    // A held key arrives as pairs of release and press, both marked as auto-repeat. A dialog that
    // looked at the release without that mark would close in the first round.
    for (int i = 0; i < 3; ++i) {
        sendKey(target, QEvent::KeyRelease, true);
        sendKey(target, QEvent::KeyPress, true);
    }
    QVERIFY(dialog->isVisible());
    // Let go: closed, and freed.
    sendKey(target, QEvent::KeyRelease);
    // The dialog is hidden as soon as the real release is handled, but the object still exists, so
    // its result can be read before the deferred deletion takes effect.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Rejected));
    QTRY_VERIFY(dialog.isNull());
}

void TestDialogs::tabOrder()
{
    auto *form = new SettingsDialog;
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QList<QWidget *> visited;
    // Six controls take part, and the seventh round shows that Tab leads from OK back to the
    // server box.
    for (int i = 0; i < 7; ++i) {
        QWidget *focused = QApplication::focusWidget();
        // The combo box's text field stands for the combo box.
        if (focused && focused->parentWidget() == form->serverField)
            focused = form->serverField;
        visited << focused;
        // Sent to the widget that really has the focus. `focused` may have been replaced by the
        // combo box, which is recorded in place of its text field.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, (QList<QWidget *>{form->serverField, form->loginField, form->passwordField,
                                        form->parallelField, form->closeButton, form->okButton,
                                        form->serverField}));
    delete form;
}

void TestDialogs::germanDialogFitsItsTexts()
{
    const QString base = m_home.path() + QStringLiteral("/locale");
    QVERIFY(QDir().mkpath(base + QStringLiteral("/de/LC_MESSAGES")));
    // QFile::copy() refuses to overwrite, so a copy left by an earlier run has to go first.
    QFile::remove(base + QStringLiteral("/de/LC_MESSAGES/quillfold.po"));
    QVERIFY(QFile::copy(QStringLiteral(QUILLFOLD_SOURCE_DIR "/resources/languages/quillfold.de.po"),
                        base + QStringLiteral("/de/LC_MESSAGES/quillfold.po")));
    // The language is set through program arguments and the environment is passed empty, so the
    // language of the machine running the test does not decide the result.
    const TranslationSetup setup = installTranslations(
        *qApp, {QStringLiteral("quillfold"), QStringLiteral("-l"), QStringLiteral("de")},
        QProcessEnvironment(), {base});
    QVERIFY(!setup.catalogue.isEmpty());

    auto *form = new SettingsDialog;
    form->show();
    QCOMPARE(form->windowTitle(), QStringLiteral("Konfiguration"));
    QCOMPARE(form->loginLabel->text(), QStringLiteral("Benutzername:"));
    // The text of the Close button is checked when Qt's own German catalogue was found, as it may
    // not be installed. The ampersand marks the shortcut letter and is removed before comparing.
    if (!setup.qtCatalogue.isEmpty())
        QCOMPARE(form->closeButton->text().remove(QLatin1Char('&')), QStringLiteral("Schließen"));
    // The fields start right of the longest label and end 8 from the right edge.
    for (QWidget *field :
         {static_cast<QWidget *>(form->serverField), static_cast<QWidget *>(form->loginField),
          static_cast<QWidget *>(form->passwordField)}) {
        QVERIFY(field->x() >= form->loginLabel->geometry().right() + 5);
        QVERIFY(field->x() >= form->parallelLabel->geometry().right() + 5);
        // right() is the last pixel inside, so one is added to get the edge. In a dialog 500 wide
        // the field ends at 492 and right() gives 491.
        QCOMPARE(field->geometry().right() + 1, form->width() - 8);
    }
    QCOMPARE(form->parallelLabel->text(), QStringLiteral("Parallele Übertragungen:"));
    QVERIFY(form->parallelField->toolTip().startsWith(QLatin1String("Kopien mehrerer Dateien")));
    QCOMPARE(form->parallelField->x(), form->loginField->x());
    // The number box starts in the same column as the fields but stays short of their right edge,
    // so it is left out of the loop above.
    QVERIFY(form->parallelField->geometry().right() < form->width() - 8);
    delete form;

    // Translations belong to the whole process. The tests that follow compare English texts, so
    // the catalogue is emptied and the translators, which are children of the application, are
    // deleted.
    setCatalogue({});
    for (QTranslator *translator : qApp->findChildren<QTranslator *>())
        delete translator;
}

void TestDialogs::aboutContentAndSize_data()
{
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("title");
    // With no display name set, the dialog must still show the program's name and version.
    QTest::newRow("title set at start-up") << QString() << "Quillfold v1.0";
    QTest::newRow("title longer than the text")
        << "Quillfold v1.0 with a title far wider than any line of the descriptive text below it"
        << "Quillfold v1.0 with a title far wider than any line of the descriptive text below it";
}

void TestDialogs::aboutContentAndSize()
{
    QFETCH(QString, displayName);
    QFETCH(QString, title);
    // Set before the dialog is made, because the title is taken from it.
    QGuiApplication::setApplicationDisplayName(displayName);

    auto *form = new AboutDialog;
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Put back ahead of the checks, so that a failed one cannot pass the long title on to later
    // tests. The label must already hold its text by then.
    QGuiApplication::setApplicationDisplayName(QString());

    QCOMPARE(form->windowTitle(), QStringLiteral("About"));
    QCOMPARE(form->titleLabel->text(), title);
    QVERIFY(form->titleLabel->font().bold());
    QCOMPARE(form->titleLabel->font().pixelSize(), 19);
    QCOMPARE(form->titleLabel->font().family(), QStringLiteral("Sans"));
    QVERIFY(!form->pictureLabel->pixmap().isNull());
    QCOMPARE(form->pictureLabel->geometry(), QRect(8, 8, 128, 128));
    // The picture ends at 8 + 128 = 136, and the title starts 20 to the right of that.
    QCOMPARE(form->titleLabel->pos(), QPoint(156, 8));

    const QStringList lines = form->descriptionLabel->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[0], QStringLiteral("GUI for Command Line Client cadaver"));
    // The separating lines consist of two blanks and are not empty.
    QCOMPARE(lines[1], QStringLiteral("  "));
    QVERIFY(lines[2].contains(QLatin1String("General Public License")));
    // qVersion() is the version of the Qt library running now, which can differ from the one the
    // test was compiled with.
    QCOMPARE(lines[3], QStringLiteral("Built with Qt ") + QString::fromLatin1(qVersion()));
    QVERIFY(lines[4].contains(QLatin1String("2026")));
    QCOMPARE(lines[5], QStringLiteral("  "));
    QVERIFY(lines[6].contains(QLatin1String("https://")));
    QCOMPARE(form->descriptionLabel->pos(), QPoint(156, 43));

    // The sizing rule of the show handler, and the anchors that follow from it.
    const QRect text = form->descriptionLabel->geometry();
    const QRect bevel = form->separator->geometry();
    const QRect ok = form->okButton->geometry();
    // The width follows from the description label, also in the row with the long title. A
    // description 300 wide gives 156 + 300 + 20 = 476.
    QCOMPARE(form->width(), text.x() + text.width() + 20);
    QCOMPARE(form->height(), ok.y() + ok.height() + 8);
    QCOMPARE(bevel.top(), text.y() + text.height() + 30);
    QCOMPARE(bevel.left(), 8);
    // A margin of 8 on each side makes the 16.
    QCOMPARE(bevel.width(), form->width() - 16);
    QCOMPARE(ok.size(), QSize(96, 35));
    QCOMPARE(ok.top(), bevel.top() + 10);
    // QRect::center() rounds to whole pixels, so two rectangles with the same middle can differ by
    // one when one width is even and the other odd.
    QVERIFY(qAbs(ok.center().x() - bevel.center().x()) <= 1);
    QVERIFY(form->okButton->isDefault());
    QCOMPARE(QApplication::focusWidget(), form->okButton);
    delete form;
}

void TestDialogs::mainWindowOpensFreshDialogs()
{
    MainWindow main;
    QPointer<AboutDialog> first;
    // Queued before showAbout(), which does not return until the dialog is closed. The checks
    // therefore run while that call is still in progress.
    whenModal([&] {
        first = shownAboutDialog;
        QVERIFY(first);
        QVERIFY(first->isModal());
        QCOMPARE(first->parentWidget(), &main);
        // Spoils the text of the first dialog. If the second opening showed the same object again,
        // the comparison further down would find "changed".
        first->descriptionLabel->setText(QStringLiteral("changed"));
    });
    main.showAbout();
    QVERIFY(first.isNull()); // freed when it closed
    QVERIFY(shownAboutDialog.isNull());

    whenModal([&] {
        QVERIFY(shownAboutDialog);
        QCOMPARE(shownAboutDialog->descriptionLabel->text(), AboutDialog::descriptionText());
    });
    main.showAbout();

    // The settings: a typed value that was not confirmed is gone at the next opening.
    whenModal([&] {
        QVERIFY(shownSettingsDialog);
        shownSettingsDialog->loginField->setText(QStringLiteral("typed"));
        // Closes the dialog from inside the body, so whenModal() finds nothing left to close.
        QTest::mouseClick(shownSettingsDialog->closeButton, Qt::LeftButton);
    });
    main.showSettings();
    QVERIFY(shownSettingsDialog.isNull());
    QVERIFY(!QFileInfo::exists(m_netrc));

    whenModal([&] {
        QVERIFY(shownSettingsDialog);
        // The name typed in the previous dialog was dropped with it, and no file was written that
        // could bring it back.
        QCOMPARE(shownSettingsDialog->loginField->text(), QString());
    });
    main.showSettings();
}

void TestDialogs::messageBoxesShowTextAsWritten_data()
{
    QTest::addColumn<QString>("kind");
    // The name of each Prompter method serves as row name and as data, and the test picks the call
    // from it.
    for (const char *kind :
         {"askOverwrite", "askDelete", "askStopRunning", "warn", "reportError", "warnWithCommands"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

// A remote name or the client's reason is shown as written, never as markup.
void TestDialogs::messageBoxesShowTextAsWritten()
{
    QFETCH(QString, kind);
    // Holds a tag as well as entities. Taken as rich text, the x would appear large and red and
    // &lt;b&gt; would turn into <b>, so the person would read a different name from the real one.
    const QString text =
        QStringLiteral("\"<font color=red size=7>x</font>\" could not be deleted: &lt;b&gt;");
    bool seen = false;
    // Starts with a value the test does not accept, so the format check cannot pass unless the box
    // was really looked at.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    whenModal([&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        seen = true;
        // Copied out while the box is open, since the checks are made after the prompter's call
        // has returned.
        format = box->textFormat();
        shown = box->text();
        // Ends the box without agreeing to anything, so that the waiting call returns.
        box->reject();
    });
    Prompter prompter;
    if (kind == QLatin1String("askDelete"))
        prompter.askDelete(nullptr, text);
    else if (kind == QLatin1String("askStopRunning"))
        prompter.askStopRunning(nullptr, text);
    else if (kind == QLatin1String("askOverwrite"))
        prompter.askOverwrite(nullptr, text);
    else if (kind == QLatin1String("warn"))
        prompter.warn(nullptr, text);
    else if (kind == QLatin1String("reportError"))
        prompter.reportError(nullptr, text);
    else
        prompter.warnWithCommands(nullptr, text, QStringLiteral("update-ca-certificates"));
    // Fails when no message box came up at all, in which case the values below were never filled
    // in.
    QVERIFY(seen);
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
}

// Supplies main() with a QApplication, which the widgets need. The class is declared in a source
// file and not in a header, so the generated moc code has to be included below it.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
