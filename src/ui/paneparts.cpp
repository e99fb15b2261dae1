#include "paneparts.h"

#include "toolbarpanel.h"

#include <QAction>
#include <QIcon>
#include <QToolButton>

namespace qf {

QFont sansFont(bool bold)
{
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

QAction *makeAction(QObject *owner, const char *name, const QString &text, const QString &hint,
                    const QString &icon, const QList<QKeySequence> &keys)
{
    auto *action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    if (!icon.isEmpty())
        action->setIcon(QIcon(icon));
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setToolTip(keys.isEmpty() ? hint
                                      : hint + QStringLiteral(" (") +
                                            keys.first().toString(QKeySequence::NativeText) +
                                            QLatin1Char(')'));
    action->setStatusTip(hint);
    return action;
}

QToolButton *addButton(ToolbarPanel *toolbar, const char *name, QAction *action)
{
    auto *button = new QToolButton(toolbar);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(32, 32));
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefaultAction(action);
    // The bare hint, which the action keeps as its status tip; the tooltip adds the key.
    button->setAccessibleName(action->statusTip());
    return button;
}

void bindToView(QWidget *view, ToolbarPanel *toolbar, const QList<QAction *> &actions,
                const QList<QAction *> &alwaysEnabled)
{
    for (QAction *action : actions) {
        if (!action) {
            auto *separator = new QAction(view);
            separator->setSeparator(true);
            view->addAction(separator);
            continue;
        }
        view->addAction(action);
        if (!alwaysEnabled.contains(action))
            toolbar->bindAction(action);
    }
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace qf
