#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace qf {

// Whole log lines out of the client's output as it arrives in pieces: a line the client
// writes in several goes (the progress dots of a transfer, then its result) is one line.
// A line ends at a line feed, a carriage return, or the pair of both, also when the pair
// is split between two pieces. Lines are shown without the blanks and control characters
// at their end. Blank lines at the start and the end of the output are not shown; those
// between other lines show as empty lines once a line that is not blank follows.
class LogLines
{
public:
    struct Update
    {
        // Lines that ended with this piece. When an unfinished line was shown before, the
        // first of them is that line, whole, to be shown in its place.
        QStringList complete;
        // The line still being written, as far as it goes, when it has changed and has
        // something to show.
        QString open;
        bool openChanged = false;
    };

    Update add(QStringView text);
    // True while an unfinished line is shown.
    bool openShown() const { return m_openShown; }
    // Forgets the unfinished line: its text was left out of the log.
    void reset();

private:
    void endLine(QStringView piece, Update &update);
    void growOpenLine(QStringView piece, Update &update);
    void showHeldBlanks(Update &update);

    QString m_open;     // the unfinished line as the client wrote it so far
    QString m_openText; // the same as last shown
    bool m_openShown = false;
    bool m_afterCarriageReturn = false; // a line feed that comes next ends no line
    bool m_shownAny = false;            // a line has been shown: blank lines may follow
    int m_heldBlanks = 0;               // blank lines waiting for a line that is not blank
};

// A line as the log shows it: without blanks and control characters at its end.
QString shownLogLine(QStringView line);

} // namespace qf
