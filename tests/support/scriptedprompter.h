#pragma once

#include "prompter.h"

#include <QQueue>
#include <QStringList>

#include <functional>

namespace qf::test {

// Answers the window's questions and inputs from queues, as a person would, and keeps
// every text it was shown. An empty queue gives the answer that changes nothing: No,
// Cancel, Keep running.
class ScriptedPrompter : public Prompter
{
public:
    QQueue<bool> answers;                     // askDelete and askStopRunning
    QQueue<std::optional<QString>> inputs;    // askText; nullopt = Cancel
    QStringList shown;                        // every question, prompt, warning and error
    QStringList commands;                     // the commands of every warnWithCommands
    QQueue<OverwriteAnswer> overwriteAnswers; // askOverwrite; empty = Cancel
    int errorCount = 0;
    // Called as each question opens: a test looks at the window's state at that moment.
    std::function<void()> onQuestion;

    OverwriteAnswer askOverwrite(QWidget *, const QString &text) override
    {
        shown << text;
        if (onQuestion)
            onQuestion();
        return overwriteAnswers.isEmpty() ? OverwriteAnswer::Cancel : overwriteAnswers.dequeue();
    }
    // True: Delete; false: Cancel.
    bool askDelete(QWidget *, const QString &text) override { return answer(text); }
    // True: Stop and quit; false: Keep running.
    bool askStopRunning(QWidget *, const QString &text) override { return answer(text); }
    void warn(QWidget *, const QString &text) override { shown << text; }
    std::optional<QString> askText(QWidget *, const QString &title, const QString &prompt,
                                   const QString &text) override
    {
        shown << title + QLatin1Char('|') + prompt + QLatin1Char('|') + text;
        return inputs.isEmpty() ? std::nullopt : inputs.dequeue();
    }
    bool reportError(QWidget *, const QString &text) override
    {
        shown << text;
        ++errorCount;
        return false;
    }
    void warnWithCommands(QWidget *, const QString &text, const QString &cmds) override
    {
        shown << text;
        commands << cmds;
    }

private:
    bool answer(const QString &text)
    {
        shown << text;
        if (onQuestion)
            onQuestion();
        return !answers.isEmpty() && answers.dequeue();
    }
};

} // namespace qf::test
