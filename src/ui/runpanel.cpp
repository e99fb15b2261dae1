#include "runpanel.h"

#include "paneparts.h"
#include "runview.h"
#include "textutil.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace qf {

namespace {

constexpr int kLogRepaintMs = 40;

int lineCount(const QPlainTextEdit *log)
{
    return log->document()->isEmpty() ? 0 : log->document()->blockCount();
}

// The log's line `number`; invalid when there is none (-1, or the log was emptied since).
QTextBlock logBlock(const QPlainTextEdit *log, int number)
{
    if (number < 0 || number >= lineCount(log))
        return {};
    return log->document()->findBlockByNumber(number);
}

void replaceBlock(const QTextBlock &block, const QString &text)
{
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
}

void removeBlock(const QTextBlock &block)
{
    const bool first = block.blockNumber() == 0;
    const bool last = !block.next().isValid();
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (!first)
        cursor.deletePreviousChar(); // the line break before it
    else if (!last)
        cursor.deleteChar(); // the line break after it
}

} // namespace

RunPanel::RunPanel(QStatusBar *statusBar, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(0);
    buildLog();
    buildBusyBar();
    layout->addWidget(m_log);
    layout->addWidget(m_bar);
    buildStatusLine(statusBar);
    // The pane takes the focus, and a place in the tab order, through its view.
    setFocusProxy(m_log);
}

void RunPanel::buildLog()
{
    m_log = new QPlainTextEdit(this);
    m_log->setObjectName(QStringLiteral("LogMemo"));
    m_log->setReadOnly(true);
    m_log->setFrameShape(QFrame::NoFrame);
    m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_log->setTabChangesFocus(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    m_log->setFont(mono);
    m_log->setMinimumHeight(1); // the panel may be dragged down to the busy bar
}

void RunPanel::buildBusyBar()
{
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setFixedHeight(10);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
}

void RunPanel::buildStatusLine(QStatusBar *statusBar)
{
    // One line, cut at the window's edge; the whole text shows as its tooltip. Plain
    // text: a file name must never be read as markup.
    m_status = new QLabel(statusBar);
    m_status->setObjectName(QStringLiteral("StatusLabel"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setFont(sansFont());
    statusBar->addWidget(m_status, 1);
}

// --- the log -----------------------------------------------------------------------

QString RunPanel::logText() const
{
    return m_log->toPlainText();
}

int RunPanel::logLineCount() const
{
    return lineCount(m_log);
}

QString RunPanel::lastLogLine() const
{
    return m_log->document()->lastBlock().text();
}

void RunPanel::startRunReport()
{
    m_log->clear();
    m_openLogLine = -1;
    m_status->clear();
    m_status->setToolTip(QString());
}

bool RunPanel::emptyLogPastLimit(int linesAdded)
{
    // More than the limit empties the log, the new lines included: a batch that would
    // pass it need not be laid out first.
    const int linesBefore = lineCount(m_log);
    if (linesBefore + linesAdded <= kLogLineLimit)
        return false;
    if (linesBefore > 0) // emptying an empty log still lays it out again
        m_log->clear();
    m_openLogLine = -1;
    return true;
}

void RunPanel::appendOutput(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const bool finishesOpenLine = logBlock(m_log, m_openLogLine).isValid();
    const qsizetype added = lines.size() - (finishesOpenLine ? 1 : 0);
    if (emptyLogPastLimit(int(added)))
        return;
    // One append per batch: a long output must not cost a layout per line. The log is
    // drawn at most every few frames, not once per batch: a chatty client would
    // otherwise keep a core busy repainting while it works.
    holdLogRepaints();
    if (finishesOpenLine)
        replaceBlock(logBlock(m_log, m_openLogLine), lines.first());
    m_openLogLine = -1;
    if (added > 0)
        m_log->appendPlainText(lines.sliced(lines.size() - added).join(QLatin1Char('\n')));
    m_log->moveCursor(QTextCursor::End);
}

void RunPanel::showOpenLine(const QString &text)
{
    const QTextBlock shown = logBlock(m_log, m_openLogLine);
    if (text.isEmpty()) {
        if (shown.isValid())
            removeBlock(shown);
        m_openLogLine = -1;
        return;
    }
    holdLogRepaints();
    if (shown.isValid()) {
        replaceBlock(shown, text); // the line grows in its place
    } else {
        if (emptyLogPastLimit(1))
            return;
        m_log->appendPlainText(text);
        m_openLogLine = m_log->document()->blockCount() - 1;
    }
    m_log->moveCursor(QTextCursor::End);
}

void RunPanel::forgetOpenLine()
{
    m_openLogLine = -1;
}

void RunPanel::appendNotes(const QStringList &lines)
{
    // A broken server answers every listing with notes, and browsing it must not grow the
    // log for ever. Counted as the log's lines: a line break inside a note makes a line of
    // its own.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2029}]"));
    QStringList shown;
    for (const QString &line : lines)
        shown << line.split(lineBreak);
    if (shown.isEmpty())
        return;
    // Past the limit the log is emptied first, so that the newest note is the last line;
    // of more notes than the log holds, the newest are kept.
    if (shown.size() > kLogLineLimit)
        shown = shown.sliced(shown.size() - kLogLineLimit);
    emptyLogPastLimit(int(shown.size()));
    appendClosingLine(shown.join(QLatin1Char('\n')));
}

void RunPanel::appendClosingLine(const QString &line)
{
    m_log->appendPlainText(line);
}

void RunPanel::holdLogRepaints()
{
    if (!m_log->updatesEnabled())
        return;
    m_log->setUpdatesEnabled(false);
    QTimer::singleShot(kLogRepaintMs, m_log, [log = m_log] { log->setUpdatesEnabled(true); });
}

// --- the summary line --------------------------------------------------------------

void RunPanel::showSummary(const QString &line)
{
    // After everything else of the run, so that the log's last line always tells what
    // became of it.
    m_openLogLine = -1;
    appendClosingLine(line);
    m_log->moveCursor(QTextCursor::End);
    showStatus(line);
}

void RunPanel::showStatus(const QString &text)
{
    m_status->setText(text);
    m_status->setToolTip(plainToolTip(text)); // names entries and the server's reasons
}

QString RunPanel::statusText() const
{
    return m_status->text();
}

QString RunPanel::statusToolTip() const
{
    return m_status->toolTip();
}

// --- the busy bar ------------------------------------------------------------------

void RunPanel::startMarquee()
{
    m_bar->setRange(0, 0);
    m_bar->repaint();
}

void RunPanel::stopMarquee()
{
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->repaint();
}

void RunPanel::showProgress(int position, int scale)
{
    if (m_bar->maximum() != scale)
        m_bar->setRange(0, scale);
    m_bar->setValue(position);
}

int RunPanel::barMaximum() const
{
    return m_bar->maximum();
}

int RunPanel::barValue() const
{
    return m_bar->value();
}

} // namespace qf
