#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace qf {

// The modal questions, inputs and reports of the main window. The window asks through
// this interface so that tests can answer in place of a person.
class Prompter
{
public:
    virtual ~Prompter() = default;

    // The questions before something is destroyed or replaced name their actions on their
    // buttons, and the answer that changes nothing is the default: Enter, Escape and
    // closing the box all mean it.

    enum class OverwriteAnswer
    {
        Overwrite,
        OverwriteIfNewer, // only the files older than what is copied over them
        SkipExisting,
        Cancel
    };
    // Before a copy whose targets are partly there already: Overwrite, Overwrite if newer,
    // Skip existing and Cancel (the default).
    virtual OverwriteAnswer askOverwrite(QWidget *parent, const QString &text);
    // Before a deletion: Delete and Cancel (the default); true only for Delete.
    virtual bool askDelete(QWidget *parent, const QString &text);
    // Before the window closes while the client runs: Stop and quit, and Keep running (the
    // default); true only for Stop and quit.
    virtual bool askStopRunning(QWidget *parent, const QString &text);

    // A warning with a single OK button.
    virtual void warn(QWidget *parent, const QString &text);
    // A one-line input with OK and Cancel; no value on Cancel.
    virtual std::optional<QString> askText(QWidget *parent, const QString &title,
                                           const QString &prompt, const QString &text);
    // The report of an error that ended a handler: OK goes on, Abort ends the program.
    // True when the person chose Abort.
    virtual bool reportError(QWidget *parent, const QString &text);
    // A warning that ends with commands for the person to run: the commands show in the
    // box's details, a button puts them on the clipboard (the box stays open), OK closes it.
    virtual void warnWithCommands(QWidget *parent, const QString &text, const QString &commands);
};

// Runs the steps of a handler; an error they throw is reported by `prompter`, and Abort
// ends the program once the event loop runs again. Only the program's own errors and
// those of the standard library are caught: anything else is a fault that must not be
// hidden behind a message.
void runReportingErrors(QWidget *parent, Prompter &prompter, const std::function<void()> &steps);

} // namespace qf
