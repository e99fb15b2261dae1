#include "runpanel.h"

#include "colourcontrast.h"
#include "copyprogress.h"
#include "paneparts.h"
#include "runview.h"
#include "textutil.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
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

QColor failureColour(const QColor &background)
{
    // Dark red on light bars, light red on dark ones; on a grey between, where neither red
    // reaches the 4.5 to 1 that text needs, black or white, and the icon says "failure".
    const QColor darkRed(0x7a, 0x00, 0x16);
    const QColor lightRed(0xff, 0xd6, 0xd1);
    const QColor red = contrastRatio(darkRed, background) >= contrastRatio(lightRed, background)
                           ? darkRed
                           : lightRed;
    if (contrastRatio(red, background) >= 4.5)
        return red;
    return contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

RunPanel::RunPanel(QStatusBar *statusBar, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Panel1"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(0);
    buildLog();
    buildBusyBar();
    layout->addWidget(m_log);
    m_barRow = new QHBoxLayout;
    m_barRow->setContentsMargins(0, 0, 0, 0);
    m_barRow->setSpacing(4);
    m_transfer = new QLabel(this);
    m_transfer->setObjectName(QStringLiteral("TransferLabel"));
    m_transfer->setTextFormat(Qt::PlainText); // a file name is never markup
    m_transfer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_transfer->setFont(sansFont());
    m_transfer->hide();
    m_barRow->addWidget(m_transfer, 1, Qt::AlignVCenter);
    m_barRow->addWidget(m_bar, 1, Qt::AlignVCenter);
    layout->addLayout(m_barRow);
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
    // Tab goes from pane to pane only; the log is reached with the mouse or its key.
    m_log->setFocusPolicy(Qt::ClickFocus);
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
    m_statusIcon = new QLabel(statusBar);
    m_statusIcon->setObjectName(QStringLiteral("StatusIcon"));
    m_statusIcon->hide();
    statusBar->addWidget(m_statusIcon);
    statusBar->addWidget(m_status, 1);
}

void RunPanel::setStopAction(QAction *stop)
{
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("StopButton"));
    button->setDefaultAction(stop);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    m_barRow->addWidget(button, 0, Qt::AlignVCenter);
}

void RunPanel::focusLog()
{
    m_log->setFocus(Qt::ShortcutFocusReason);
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
    showStatus(QString());
    m_transfer->hide();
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

void RunPanel::showSummary(const QString &line, bool failed)
{
    // After everything else of the run, so that the log's last line always tells what
    // became of it.
    m_openLogLine = -1;
    appendClosingLine(line);
    m_log->moveCursor(QTextCursor::End);
    showStatus(line, failed);
}

void RunPanel::showStatus(const QString &text, bool failed)
{
    m_status->setText(text);
    m_status->setToolTip(plainToolTip(text)); // names entries and the server's reasons
    m_statusFailed = failed;
    QPalette colours = m_status->parentWidget()->palette();
    if (failed)
        colours.setColor(QPalette::WindowText,
                         failureColour(colours.color(QPalette::Active, QPalette::Window)));
    m_status->setPalette(colours);
    if (failed) {
        const int size = m_status->fontMetrics().height();
        m_statusIcon->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(QSize(size, size)));
    }
    m_statusIcon->setVisible(failed);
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
    m_transfer->hide();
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

// --- a copy's progress ---------------------------------------------------------------

void RunPanel::showCopyProgress(const CopyProgress &progress)
{
    m_jobs.update(progress);
    const CopyProgress total = m_jobs.total();
    showProgress(progressPosition(total, kProgressScale), kProgressScale);
    showStatus(progressText(total));
    const QString files = fileProgressText(total.files);
    m_transfer->setText(files);
    m_transfer->setToolTip(plainToolTip(files));
    m_transfer->setVisible(!files.isEmpty());
}

QString RunPanel::transferText() const
{
    return m_transfer->isHidden() ? QString() : m_transfer->text();
}

} // namespace qf
