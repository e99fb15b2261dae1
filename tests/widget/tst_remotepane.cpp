// The remote pane as a person sees it: greyed entries greyed in every column, a folder
// caption that shows its name as written, the exact size in the tooltip, what an upload
// says when the folder's list is missing, and the program's own notes kept within the
// log's line limit.

#include "clientenvironment.h"
#include "listingfixture.h"
#include "localfiles.h"
#include "mainwindow.h"
#include "recordedruns.h"
#include "remotelistdelegate.h"
#include "remotelistmodel.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "runview.h"
#include "scriptedprompter.h"
#include "shelltreeview.h"
#include "spokenlanguage.h"
#include "testhome.h"
#include "translation.h"
#include "windowdriver.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace qf;
using namespace qf::test;

namespace {

const QString kNoClient = QStringLiteral("/nonexistent/cadaver");

// Counts from 1: numbered("old ", 3) gives "old 1", "old 2", "old 3", and a count of 0 gives an
// empty list.
QStringList numbered(const QString &prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << prefix + QString::number(i);
    return lines;
}

// Whether every pixel of `area` that is not the background is the background blended
// with `ink` (antialiased edges included); `inked` counts those pixels.
bool onlyInk(const QImage &image, const QRect &area, QColor background, QColor ink, int *inked)
{
    const int bg[3] = {background.red(), background.green(), background.blue()};
    const int fg[3] = {ink.red(), ink.green(), ink.blue()};
    // The channel in which ink and paper differ most serves as the divisor below, so the two
    // colours must not be equal. Blue on white differs by 255, 255 and 0, and the strict
    // comparison keeps red; green on black picks green.
    int widest = 0;
    for (int c = 1; c < 3; ++c) {
        if (std::abs(fg[c] - bg[c]) > std::abs(fg[widest] - bg[widest]))
            widest = c;
    }
    *inked = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence "<=" in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int px[3] = {pixel.red(), pixel.green(), pixel.blue()};
            // Only an exact match counts as background. A pixel that is off by one is taken as ink
            // and has to pass the blend test.
            if (px[0] == bg[0] && px[1] == bg[1] && px[2] == bg[2])
                continue;
            ++*inked;
            // How far the pixel lies from paper towards ink. With blue on white, (127, 127, 255)
            // gives (127 - 255) / (0 - 255), about 0.5, and all three channels then agree with
            // that share.
            const double share = double(px[widest] - bg[widest]) / (fg[widest] - bg[widest]);
            for (int c = 0; c < 3; ++c) {
                // The tolerance of 8 absorbs rounding in the blend. A half red pixel (255, 127,
                // 127) tested for blue ink has share 0, so 255 is expected in green where 127 is
                // found, and the area is refused.
                if (std::abs(bg[c] + share * (fg[c] - bg[c]) - px[c]) > 8)
                    return false;
            }
        }
    }
    // An area without ink also ends here, so the caller has to look at `inked` to know that
    // something was drawn.
    return true;
}

} // namespace

class TestRemotePane : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void nameTakesTheEntrysColour_data();
    void nameTakesTheEntrysColour();
    void captionShowsFolderAsWritten_data();
    void captionShowsFolderAsWritten();
    void sizeTooltipCountsBytes_data();
    void sizeTooltipCountsBytes();
    void sizeAndDateColumnsFollowTheLanguage_data();
    void sizeAndDateColumnsFollowTheLanguage();
    void tooltipsShowTextAsWritten_data();
    void tooltipsShowTextAsWritten();
    void uploadTellsFailedListingFromPendingOne();
    void notesKeepLogWithinLimit_data();
    void notesKeepLogWithinLimit();
    void listingNotesKeepLogWithinLimit_data();
    void listingNotesKeepLogWithinLimit();

private:
    TestHome m_home;
    StandInClients m_clients;
};

void TestRemotePane::initTestCase()
{
    m_home.activate();
    QVERIFY(m_clients.create());
    // No client at all: listing runs end at once, unlisted.
    setClientProgram(kNoClient);
}

// Runs after every row, also after one that failed half way, so German texts or the silent client
// never reach the next row.
void TestRemotePane::cleanup()
{
    setClientProgram(kNoClient);
    setCatalogue({});
    QLocale::setDefault(QLocale::system());
}

void TestRemotePane::nameTakesTheEntrysColour_data()
{
    QTest::addColumn<bool>("usable");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QColor>("ink");
    // Text blue, greyed text red, highlighted text green on black (see the test).
    QTest::newRow("usable") << true << false << QColor(0, 0, 255);
    QTest::newRow("unusable is greyed") << false << false << QColor(255, 0, 0);
    QTest::newRow("usable, selected") << true << true << QColor(0, 255, 0);
    QTest::newRow("unusable, selected stays readable") << false << true << QColor(0, 255, 0);
}

void TestRemotePane::nameTakesTheEntrysColour()
{
    QFETCH(bool, usable);
    QFETCH(bool, selected);
    QFETCH(QColor, ink);
    const QPalette before = QGuiApplication::palette();
    // A failing check returns from the function at once; the guard still restores the palette
    // then. It holds `before` by reference and is declared after it, so it runs while that palette
    // still exists.
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
    QPalette palette = before;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, QColor(0, 0, 255));
    // setColor() without a group writes all groups, the disabled one included. This line must
    // follow the one for Text, or blue would replace the red again.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 0, 0));
    palette.setColor(QPalette::Highlight, Qt::black);
    palette.setColor(QPalette::HighlightedText, QColor(0, 255, 0));
    QApplication::setPalette(palette);

    RemoteListModel model;
    RemoteEntry entry;
    entry.name = QStringLiteral("HHHH WWWW");
    entry.date = QStringLiteral("Dec 15 09:36");
    // A reason in `unusable` is the only difference between the usable and the greyed entry.
    if (!usable)
        entry.unusable = QStringLiteral("cannot be told apart");
    model.setEntries({entry});
    RemoteListDelegate delegate{QIcon(), QIcon()};

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 240, RemoteListDelegate::kItemHeight);
    option.palette = palette;
    option.font.setPixelSize(16);
    // The item is enabled in every row, so the grey has to come from the entry and not from a
    // disabled view.
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    QImage image(option.rect.size(), QImage::Format_ARGB32_Premultiplied);
    // Starting transparent shows whether the delegate fills its own background: an untouched pixel
    // has alpha 0 and equals neither opaque white nor opaque black.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        delegate.paint(&painter, option, model.index(0));
    }
    const QColor background = selected ? Qt::black : Qt::white;
    QCOMPARE(image.pixelColor(option.rect.right(), 0), background);
    int inked = 0;
    // Leaves out the 27 pixel columns at the left, so 240 - 27 = 213 columns are searched for
    // foreign colours.
    const QRect name(27, 0, option.rect.width() - 27, option.rect.height());
    QVERIFY2(onlyInk(image, name, background, ink, &inked), qPrintable(ink.name()));
    QVERIFY(inked > 20); // the name was drawn at all
}

void TestRemotePane::captionShowsFolderAsWritten_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("key"); // the key an '&' of the folder would make a mnemonic of
    QTest::newRow("one ampersand") << "./Q&A" << int(Qt::Key_A);
    QTest::newRow("deeper") << "./docs/R&D" << int(Qt::Key_D);
    // Qt draws "&&" as one ampersand and makes a mnemonic of the letter after a single one.
    // Unescaped, this name would lose an ampersand and claim Alt+C.
    QTest::newRow("doubled then single") << "./a&&b&c" << int(Qt::Key_C);
}

void TestRemotePane::captionShowsFolderAsWritten()
{
    QFETCH(QString, folder);
    QFETCH(int, key);
    MainWindow form;
    form.show();
    QApplication::setActiveWindow(&form);
    // Key focus and mnemonics work only in the active window; without this wait the Alt test below
    // could pass for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    form.setCurrentRemoteFolder(folder);
    QCOMPARE(form.remotePane()->currentFolder(), folder);
    // The caption reads as the folder, for eyes and screen readers alike.
    QAccessibleInterface *caption = QAccessible::queryAccessibleInterface(form.remotePane());
    QVERIFY(caption);
    QCOMPARE(caption->text(QAccessible::Name), folder);
    // The folder's name lends no key to the pane: Alt with a letter of it leaves the
    // focus where it is.
    localView(form)->setFocus();
    // The focus must be in the local view before the key is sent, or its being there afterwards
    // would prove nothing.
    QTRY_VERIFY(localView(form)->hasFocus());
    QTest::keyClick(localView(form), Qt::Key(key), Qt::AltModifier);
    QVERIFY(localView(form)->hasFocus());
    QVERIFY(!form.remotePane()->isAncestorOf(QApplication::focusWidget()));
    // Listed, the folder is still the one named, whatever its caption shows.
    form.listingFillList(folder, form.remotePane()->lastListingSerial(), listingOf({}));
    // The empty listing was handed over directly under the pane's latest serial, with no client
    // run. It names the folder as written, so the pane must compare that name and not an escaped
    // caption.
    QVERIFY(form.remotePane()->showsCurrentFolder());
}

void TestRemotePane::sizeTooltipCountsBytes_data()
{
    QTest::addColumn<bool>("german");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("tooltip");
    // Digit grouping follows the machine's locale, so the expected text is built with the same
    // locale and not written as "1,234,567".
    const QString thousands = QLocale::system().toString(quint64(1234567));
    QTest::newRow("none") << false << quint64(0) << "0 bytes";
    QTest::newRow("one") << false << quint64(1) << "1 byte";
    QTest::newRow("two") << false << quint64(2) << "2 bytes";
    QTest::newRow("many") << false << quint64(1234567) << thousands + " bytes";
    QTest::newRow("one, German") << true << quint64(1) << "1 Byte";
    QTest::newRow("two, German") << true << quint64(2) << "2 Bytes";
}

void TestRemotePane::sizeTooltipCountsBytes()
{
    QFETCH(bool, german);
    QFETCH(quint64, size);
    QFETCH(QString, tooltip);
    if (german) {
        speakLanguage(QStringLiteral("de"));
        // Makes sure the German catalogue is in force, so that a missing one is reported here and
        // not as a wrong tooltip.
        QVERIFY(qf::tr("unit1.sbytes", "") == QStringLiteral("%1 Bytes"));
    }
    RemoteListModel model;
    RemoteEntry file;
    file.name = QStringLiteral("a.txt");
    file.size = size;
    // The folder keeps the file's size and differs only in its name, which begins with "/". An
    // empty tooltip therefore comes from its being a folder, not from a size of zero.
    RemoteEntry folder = file;
    folder.name = QStringLiteral("/docs");
    model.setEntries({folder, file});
    QCOMPARE(model.index(1, RemoteListModel::SizeColumn).data(Qt::ToolTipRole).toString(), tooltip);
    QVERIFY(model.index(0, RemoteListModel::SizeColumn).data(Qt::ToolTipRole).isNull());
}

// The size and date columns speak the language of the texts around them: the German
// catalogue with German decimal commas and month names, English without the plural on one.
void TestRemotePane::sizeAndDateColumnsFollowTheLanguage_data()
{
    QTest::addColumn<bool>("german");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<QString>("clientDate");
    QTest::addColumn<QString>("shownSize");
    QTest::addColumn<QString>("shownDate");
    QTest::newRow("one byte") << false << quint64(1) << "Dec 15 09:36"
                              << "1 byte"
                              << "Dec 15 09:36";
    // 1536 / 1024 = 1.5. The English rows pass the client's date through unchanged, double blanks
    // included, while the German rows rebuild it.
    QTest::newRow("1.5 KiB") << false << quint64(1536) << "Mar  5  2020"
                             << "1.5 kB"
                             << "Mar  5  2020";
    QTest::newRow("one byte, German") << true << quint64(1) << "Dec 15 09:36"
                                      << "1 Byte"
                                      << "15. Dez. 09:36";
    QTest::newRow("1.5 KiB, German") << true << quint64(1536) << "Mar  5  2020"
                                     << "1,5 kB"
                                     << "5. März 2020";
    QTest::newRow("no date, German") << true << quint64(2) << "(unknown)"
                                     << "2 Bytes"
                                     << "(unbekannt)";
}

void TestRemotePane::sizeAndDateColumnsFollowTheLanguage()
{
    QFETCH(bool, german);
    QFETCH(quint64, size);
    QFETCH(QString, clientDate);
    QFETCH(QString, shownSize);
    QFETCH(QString, shownDate);
    // English is asked for by name too, so "1.5 kB" has its decimal point on a machine with any
    // locale.
    QLocale::setDefault(speakLanguage(german ? QStringLiteral("de") : QStringLiteral("en")));
    RemoteListModel model;
    RemoteEntry file;
    file.name = QStringLiteral("a.txt");
    file.size = size;
    file.date = clientDate;
    model.setEntries({file});
    QCOMPARE(model.index(0, RemoteListModel::SizeColumn).data().toString(), shownSize);
    QCOMPARE(model.index(0, RemoteListModel::DateColumn).data().toString(), shownDate);
}

// What a tooltip shows: Qt takes it as rich text when Qt::mightBeRichText says so.
static QString tooltipShows(const QString &tooltip)
{
    // Text that Qt would not take as rich text is shown as it stands, so it is returned untouched.
    if (!Qt::mightBeRichText(tooltip))
        return tooltip;
    QTextDocument document;
    document.setHtml(tooltip);
    // toPlainText() gives non-breaking spaces back as ordinary ones and a line break tag as a
    // newline. Blanks kept by escaping thus still match, while an unescaped "a<br>b" comes out on
    // two lines and fails.
    return document.toPlainText();
}

void TestRemotePane::tooltipsShowTextAsWritten_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("font tag") << "<font color=red size=7>x</font>";
    QTest::newRow("entities") << "&lt;b&gt; &amp; co";
    // HTML folds a run of blanks into one, so escaping the angle brackets alone would not keep
    // this name whole.
    QTest::newRow("bold, two blanks") << "<b>a</b>  b";
    QTest::newRow("line break tag") << "a<br>b";
}

void TestRemotePane::tooltipsShowTextAsWritten()
{
    QFETCH(QString, name);
    RemoteListModel model;
    RemoteEntry entry;
    entry.name = name;
    entry.unusable = QStringLiteral("The name \"%1\" cannot be written in a script.").arg(name);
    model.setEntries({entry});
    // The reason an entry is unusable is expected in every column, also where a usable entry would
    // have the size tooltip.
    for (int column = 0; column < RemoteListModel::ColumnCount; ++column) {
        const QString tooltip = model.index(0, column).data(Qt::ToolTipRole).toString();
        QCOMPARE(tooltipShows(tooltip), entry.unusable);
    }

    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    const QString line = QStringLiteral("Deleting %1 failed: 403 <i>Forbidden</i>").arg(name);
    form.commandSummary(line);
    // A label left to detect the format itself could render the tags of the line.
    QCOMPARE(statusLine(form)->textFormat(), Qt::PlainText);
    QCOMPARE(form.runPanel()->statusText(), line);
    QCOMPARE(tooltipShows(form.runPanel()->statusToolTip()), line);
    // Lets the window's own runs end before the window is destroyed.
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
}

void TestRemotePane::uploadTellsFailedListingFromPendingOne()
{
    QTemporaryDir local;
    QVERIFY(writeFile(local.filePath("up.txt"), "bytes"));
    const QList<UploadNode> upload{{local.filePath("up.txt"), QStringLiteral("up.txt")}};
    const QString folder = QStringLiteral("./docs");
    const QString failed = "The folder ./docs could not be listed, so what the upload would "
                           "replace there is not known. Refresh the list and copy again.";
    const QString pending =
        "The folder ./docs is still being listed. Copy again when its list shows.";
    // Declared before the window that holds a pointer to it, so it is destroyed after the window.
    ScriptedPrompter prompter;
    MainWindow form(nullptr, &prompter);
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);

    // The client could not list the folder: nothing is under way that could show it.
    form.setCurrentRemoteFolder(folder);
    form.listRemoteFolder();
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    form.uploadNodes(upload);
    QCOMPARE(prompter.shown, QStringList{failed});

    // A listing under way after the failed one may still show the folder.
    setClientProgram(m_clients.silent());
    form.listRemoteFolder();
    // The silent client has to be still running here, or the next upload would meet a finished
    // listing and get the other message.
    QCOMPARE(form.runHub()->liveRuns(), 1);
    form.uploadNodes(upload);
    // `shown` gathers every message, so comparing the whole list also proves that no further
    // prompt appeared.
    QCOMPARE(prompter.shown, (QStringList{failed, pending}));

    // Ended with Escape, that listing showed nothing either.
    form.handleWindowKey(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    form.uploadNodes(upload);
    QCOMPARE(prompter.shown, (QStringList{failed, pending, failed}));

    // Another folder entered, its listing not yet begun: the failure was the other's.
    form.setCurrentRemoteFolder(QStringLiteral("./other"));
    form.uploadNodes(upload);
    QCOMPARE(prompter.shown.last(),
             QStringLiteral("The folder ./other is still being listed. Copy again when its "
                            "list shows."));
    // None of the refused uploads left a command behind or started a run.
    QVERIFY(form.commandScript.isEmpty());
    QCOMPARE(form.runHub()->liveRuns(), 0);
}

void TestRemotePane::notesKeepLogWithinLimit_data()
{
    QTest::addColumn<int>("before"); // lines in the log
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<QStringList>("log"); // what it holds afterwards
    const int limit = kLogLineLimit;
    const QStringList two = numbered("note ", 2);
    QTest::newRow("up to the limit they are added")
        << limit - 2 << two << numbered("old ", limit - 2) + two;
    // limit - 1 lines and two more make limit + 1, one too many. The old lines then go altogether
    // instead of one dropping off the top.
    QTest::newRow("past the limit the log is emptied first") << limit - 1 << two << two;
    QTest::newRow("a full log, one note") << limit << numbered("note ", 1) << numbered("note ", 1);
    // limit + 2 notes cannot fit even in an empty log; sliced(2) leaves out "note 1" and "note 2"
    // and keeps exactly the limit.
    QTest::newRow("more than the limit at once: the newest")
        << 3 << numbered("note ", limit + 2) << numbered("note ", limit + 2).sliced(2);
    // Counted as one line, this note would just fit and the old lines would stay. Counted as the
    // two lines it makes, it empties the log.
    QTest::newRow("a line break in a note makes a line")
        << limit - 1 << QStringList{"note 1\nnote 2"} << two;
    // CR LF is one break: limit - 2 and two lines reach the limit exactly. Taken as two breaks it
    // would make three lines and empty the log.
    QTest::newRow("a CR LF makes one line")
        << limit - 2 << QStringList{"note 1\r\nnote 2"} << numbered("old ", limit - 2) + two;
}

void TestRemotePane::notesKeepLogWithinLimit()
{
    QFETCH(int, before);
    QFETCH(QStringList, notes);
    QFETCH(QStringList, log);
    MainWindow form;
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    fillLog(form, numbered("old ", before).join('\n'));
    // Confirms the starting count, since each row depends on how close the log is to its limit.
    QCOMPARE(form.runPanel()->logLineCount(), before);
    form.noteLines(notes);
    QCOMPARE(form.runPanel()->logLineCount(), log.size());
    QCOMPARE(form.runPanel()->logText(), log.join('\n'));
}

void TestRemotePane::listingNotesKeepLogWithinLimit_data()
{
    QTest::addColumn<bool>("cancel"); // with the silent stand-in, ended by Escape
    QTest::addColumn<QString>("note");
    QTest::newRow("no client") << false << "Quillfold: the client \"cadaver\" could not be started";
    QTest::newRow("listing ended by Escape")
        << true << "Quillfold: Esc - the listing of ./broken was cancelled.";
}

void TestRemotePane::listingNotesKeepLogWithinLimit()
{
    QFETCH(bool, cancel);
    QFETCH(QString, note);
    MainWindow form;
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    form.setCurrentRemoteFolder(QStringLiteral("./broken"));
    // Browsing a broken server: the log already holds all it may.
    fillLog(form, numbered("old ", kLogLineLimit).join('\n'));
    // The client is changed only once the window is idle, so that the silent one serves just the
    // listing begun below.
    if (cancel)
        setClientProgram(m_clients.silent());
    form.listRemoteFolder();
    if (cancel) {
        // Escape needs a live listing to cancel, so the run is confirmed first.
        QCOMPARE(form.runHub()->liveRuns(), 1);
        form.handleWindowKey(Qt::Key_Escape);
    }
    QTRY_VERIFY_WITH_TIMEOUT(idle(form), 20000);
    // The number of lines a failed run writes is not fixed here, only that it stays within the
    // limit; likewise the last line need only begin with the note.
    QVERIFY(form.runPanel()->logLineCount() <= kLogLineLimit);
    QVERIFY2(form.runPanel()->lastLogLine().startsWith(note),
             qPrintable(form.runPanel()->lastLogLine()));
    QVERIFY(!form.runPanel()->logText().contains(QStringLiteral("old "))); // emptied first
}

// Supplies main() with an application object. The class is defined in a .cpp file, so its moc
// output is included after it.
QTEST_MAIN(TestRemotePane)
#include "tst_remotepane.moc"
