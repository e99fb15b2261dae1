#pragma once

#include "copyplan.h"
#include "lineoutcome.h"

#include <QList>

#include <mutex>
#include <optional>

namespace qf {

// An upload makes the folders its plan did not find on the server. When such a folder's
// `mkcol` is answered "405 Method Not Allowed", the folder is there after all: its listing
// left the name out, or it was made since the plan was made. Nobody was asked about what it
// holds, so nothing is written into it: every line below it is left out and named instead.
// The lines' clients share it: each line is looked at just before it is written, and every
// line it depends on has ended by then.
class FoldersFoundThere
{
public:
    explicit FoldersFoundThere(const QList<CopyLine> &lines);

    // Line `line` has ended with `outcome`.
    void lineEnded(int line, const LineOutcome &outcome);
    // Why line `line` is not to be written: the folder it goes into was found on the server,
    // or lies in one that was. Nothing when it may go.
    std::optional<QString> leftOut(int line);
    // `outcome` of line `line`, with the reason said in the person's words when the line is
    // a folder that was found on the server.
    LineOutcome explained(int line, const LineOutcome &outcome) const;

private:
    const QList<CopyLine> m_lines;
    const QList<int> m_folderLines; // by line: the line that makes its folder, or -1

    mutable std::mutex m_mutex;
    QList<int> m_foundIn; // by line: the folder line found there that holds it back, or -1
};

// A folder line's outcome saying that the server holds something of that name already.
bool folderWasThere(const LineOutcome &outcome);

} // namespace qf
