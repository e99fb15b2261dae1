/*
 * Remembers which folders of an upload turned out to exist already, so that the lines below them
 * are held back. lineEnded records a refused folder line under its own index; leftOut goes from a
 * line to the one that makes its folder and copies that record down. A folder's line must
 * therefore have ended, or been looked at itself, before the lines inside it. Both methods touch
 * m_foundIn only under m_mutex.
 */
#include "foldersfoundthere.h"

#include "rawtext.h"
#include "transferqueue.h"
#include "translation.h"

namespace qf {

FoldersFoundThere::FoldersFoundThere(const QList<CopyLine> &lines)
    : m_lines(lines), m_folderLines(folderPrerequisites(lines)), m_foundIn(lines.size(), -1)
{
}

bool folderWasThere(const LineOutcome &outcome)
{
    return outcome.state == LineState::Failed && outcome.reason.startsWith(QLatin1String("405 "));
}

void FoldersFoundThere::lineEnded(int line, const LineOutcome &outcome)
{
    if (line < 0 || line >= m_lines.size() || !m_lines.at(line).folder || !folderWasThere(outcome))
        return;
    std::lock_guard lock(m_mutex);
    m_foundIn[line] = line;
}

std::optional<QString> FoldersFoundThere::leftOut(int line)
{
    if (line < 0 || line >= m_folderLines.size())
        return std::nullopt;
    const int folder = m_folderLines.at(line);
    if (folder < 0)
        return std::nullopt;
    int found = -1;
    {
        std::lock_guard lock(m_mutex);
        found = m_foundIn.at(folder);
        if (found < 0)
            return std::nullopt;
        // What lies below it is held back for the same reason.
        m_foundIn[line] = found;
    }
    return qf::tr("unit1.sinfolderfound",
                  "not sent: its folder %1 was on the server already, though the listing did "
                  "not show it")
        .arg(visibleText(m_lines.at(found).name));
}

LineOutcome FoldersFoundThere::explained(int line, const LineOutcome &outcome) const
{
    if (line < 0 || line >= m_lines.size() || !m_lines.at(line).folder || !folderWasThere(outcome))
        return outcome;
    return LineOutcome::failed(qf::tr("unit1.sfolderfound",
                                      "it was on the server already, though the listing did not "
                                      "show it; nothing was written into it"));
}

} // namespace qf
