// The keyboard: every action of the two toolbars has a key in the pane it acts on,
// following the conventions of two-pane file managers.

#include "mainform.h"

#include "shelltreeview.h"

#include <QKeyEvent>
#include <QTreeView>
#include <QToolButton>

namespace qf {

namespace {

struct PaneKey
{
    int key;
    Qt::KeyboardModifiers modifiers;
    QToolButton *button; // the key does nothing while this button is disabled
    std::function<void()> action;
};

bool matches(const PaneKey &paneKey, const QKeyEvent *event)
{
    // The keypad's own flag is not a modifier a person holds: Enter on the keypad is Enter.
    const Qt::KeyboardModifiers relevant =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                              Qt::MetaModifier);
    return paneKey.key == event->key() && paneKey.modifiers == relevant;
}

} // namespace

bool TMainForm::actionKey(QWidget *target, const QKeyEvent *event)
{
    QList<PaneKey> keys;
    if (target == CompDir) {
        keys = {
            {Qt::Key_F5, Qt::NoModifier, CopyFromPC, [this] { CopyFromPCClick(); }},
            {Qt::Key_F7, Qt::NoModifier, MkPCDirBtn, [this] { MkPCDirBtnClick(); }},
            {Qt::Key_R, Qt::ControlModifier, UpdateBtn, [this] { UpdateBtnClick(); }},
        };
    } else if (target == SDBox) {
        keys = {
            {Qt::Key_F5, Qt::NoModifier, CopyFromBucket, [this] { CopyFromBucketClick(); }},
            {Qt::Key_F7, Qt::NoModifier, AddBtn, [this] { AddBtnClick(); }},
            {Qt::Key_F8, Qt::NoModifier, DelBtn, [this] { DelBtnClick(); }},
            {Qt::Key_Delete, Qt::NoModifier, DelBtn, [this] { DelBtnClick(); }},
            {Qt::Key_F2, Qt::NoModifier, RenameBtn, [this] { RenameBtnClick(); }},
            {Qt::Key_Backspace, Qt::NoModifier, UpBtn, [this] { UpBtnClick(); }},
            {Qt::Key_A, Qt::ControlModifier, SelectAllBtn, [this] { SelectAllBtnClick(); }},
            {Qt::Key_R, Qt::ControlModifier, UpBtn, [this] { StartLS(); }},
            // Entering a folder is the list's own, like its double click: no toolbar.
            {Qt::Key_Return, Qt::NoModifier, nullptr, [this] { SDBoxDblClick(); }},
            {Qt::Key_Enter, Qt::NoModifier, nullptr, [this] { SDBoxDblClick(); }},
        };
    }
    for (const PaneKey &paneKey : std::as_const(keys)) {
        if (!matches(paneKey, event))
            continue;
        if (!paneKey.button || paneKey.button->isEnabled())
            runHandler(paneKey.action);
        return true;
    }
    return false;
}

} // namespace qf
