#pragma once

#include "copyprogress.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QStatusBar;

namespace qf {

// The colour of a failure's text on a bar of colour `background`.
QColor failureColour(const QColor &background);

// The strip under the panes where runs report: the log of the client's lines and the
// program's notes, the busy bar, and the summary line in the window's status bar. It keeps
// the log within its line limit and shows the line the client is still writing in place.
class RunPanel : public QWidget
{
    Q_OBJECT
public:
    // The summary line goes into `statusBar`, where the window keeps it.
    RunPanel(QStatusBar *statusBar, QWidget *parent);

    void focusLog();
    // The button beside the busy bar that ends the run under way.
    void setStopAction(QAction *stop);

    // --- the log -------------------------------------------------------------------
    QString logText() const;
    int logLineCount() const;
    QString lastLogLine() const;
    // Empties the log and the summary line: a new run starts with a clean slate.
    void startRunReport();
    // The client's whole lines; when an unfinished line is shown, the first of them is
    // that line, whole, and takes its place.
    void appendOutput(const QStringList &lines);
    // The line the client is still writing; later calls replace it in place and an empty
    // text removes it.
    void showOpenLine(const QString &text);
    void forgetOpenLine();
    // The program's own lines, counted toward the log's limit like the client's.
    void appendNotes(const QStringList &lines);
    // A line that ends a run (its summary, a failed refresh after it): appended past the
    // limit, since nothing may push it out.
    void appendClosingLine(const QString &line);

    // --- the summary line ------------------------------------------------------------
    // The run's closing line, in the log and the status bar; `failed` draws it as a
    // failure: a warning icon, and text in a colour that stands out from the bar.
    void showSummary(const QString &line, bool failed = false);
    // A line in the status bar only: how far a copy has got, or why a listing failed.
    void showStatus(const QString &text, bool failed = false);
    bool statusShowsFailure() const { return m_statusFailed; }
    QString statusText() const;
    QString statusToolTip() const;

    // --- the busy bar -----------------------------------------------------------------
    void startMarquee();
    void stopMarquee();
    // A determinate bar: `position` of `scale`.
    void showProgress(int position, int scale);
    int barMaximum() const;
    int barValue() const;

    // --- a copy's progress ---------------------------------------------------------------
    // The bar counts in steps this fine: a copy of a few large files still moves smoothly.
    static constexpr int kProgressScale = 1000;
    // The latest figures of one job: the bar and the status line show the sum over the
    // jobs, the line beside the bar the files under way.
    void showCopyProgress(const CopyProgress &progress);
    // The line beside the bar: the file under way; empty when none is.
    QString transferText() const;

private:
    void buildLog();
    void buildBusyBar();
    void buildStatusLine(QStatusBar *statusBar);
    // Empties the log when `linesAdded` would take it past its limit; true when it did.
    bool emptyLogPastLimit(int linesAdded);
    // The log is drawn at most every few frames while lines pour in.
    void holdLogRepaints();

    QPlainTextEdit *m_log = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_statusIcon = nullptr;
    QLabel *m_transfer = nullptr; // the file under way, beside the bar
    QueueProgress m_jobs;
    bool m_statusFailed = false;
    QHBoxLayout *m_barRow = nullptr;
    int m_openLogLine = -1; // the log's line the client is still writing; -1 when none
};

} // namespace qf
