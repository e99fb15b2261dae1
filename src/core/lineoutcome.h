#pragma once

#include <QString>
#include <QStringView>

namespace qf {

// How one line of a command script ended.
enum class LineState
{
    Done,   // the client carried it out
    Failed, // the client or the server refused it; `reason` says why in the client's words
    NotRun  // the run was stopped or cancelled before the line could end
};

struct LineOutcome
{
    LineState state = LineState::NotRun;
    QString reason; // for Failed: "404 Not Found", "redirect to http://…", …

    static LineOutcome done() { return {LineState::Done, {}}; }
    static LineOutcome failed(const QString &why) { return {LineState::Failed, why}; }
    static LineOutcome notRun() { return {}; }
    bool operator==(const LineOutcome &) const = default;
};

// What the client printed for one script line says about it. `output` is what came after
// the client's echo of the line and before its next prompt. Nothing at all means done
// (`unset overwrite`, a `cd` that worked); a result the client ends with "succeeded." is
// done; every known failure gives its reason, and any other text counts as a failure whose
// reason is its last line, so that an outcome is never taken for success by mistake.
LineOutcome classifyLineOutput(QStringView output);

// A line during which the client asked a question that no line may answer (a user name
// after a login demand, a local file name): it has failed, and the client's reason is the
// last line it printed before the question, or the question itself when there is none.
// `output` is what came after the echo and before the question.
LineOutcome questionOutcome(QStringView output, QStringView question);

// A line whose client ended before its prompt came back (killed, or it died): done only
// when the client's last words are its result "succeeded."; a transfer cut short has
// printed its start and some progress dots at most, and has failed for `reason`.
// `output` is what came after the client's echo of the line.
LineOutcome cutShortOutcome(QStringView output, const QString &reason);

} // namespace qf
