#pragma once

#include "lineoutcome.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qf {

// The entry a script line acts on, for the run's summary: the last path segment of the
// remote argument of get, delete, rmcol, mkcol and move, and of the local path of put.
// Nothing for lines that act on no entry (`unset overwrite`, the text line a download
// writes for a folder). `words` as scriptWords() gives them.
std::optional<QString> lineEntry(const QStringList &words);

// The last segment of a path, trailing "/" not counted: "./docs/photos/" gives "photos".
QString lastPathSegment(const QString &path);

struct LineReport
{
    std::optional<QString> entry; // nothing: the line is not counted
    LineOutcome outcome;
};

// A folder deleted by an "rmcol" line followed by a "delete" line with the same path (see
// deleteLine) is one deletion: the first report gets the pair's outcome, done when either
// line is done, and the second one no longer counts. `words` as scriptWords() gives them,
// one list per report.
void mergeFolderDeletePairs(QList<LineReport> &reports, const QList<QStringList> &words);

// How many entries a summary names; the rest are only counted, so that a run with
// thousands of failures still gives a line a person can read.
inline constexpr int kSummaryNamed = 20;

// The first kSummaryNamed of `items` joined with ", ", followed by how many more there are
// ("… and 19980 more").
QString summaryList(const QStringList &items);

// The run's closing line: "Quillfold: 3 of 4 done; failed: z_locked.txt (403 Forbidden)",
// "Quillfold: 4 of 4 done", or "Quillfold: cancelled after 2 of 5", the failures as
// summaryList gives them. Only lines that act on an entry count.
QString runSummary(const QList<LineReport> &lines, bool cancelled);

} // namespace qf
