/*
 * Builds the pieces that panes share and wires them together. An action from makeAction goes onto
 * a toolbar through addButton and into a view through bindToView, which gives its keys a widget to
 * work in and fills the context menu. Separately, showPaneActive recolours a strip and a view as
 * the pane becomes active or rests.
 */
#include "paneparts.h"

#include "toolbarpanel.h"

#include <QAbstractItemView>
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
    // Comes after the shortcuts, because the tooltip takes its key from the action: the hint
    // "Upload" with F5 as first key gives "Upload (F5)".
    setActionHint(action, hint);
    return action;
}

void setActionHint(QAction *action, const QString &hint)
{
    const QList<QKeySequence> keys = action->shortcuts();
    action->setToolTip(keys.isEmpty() ? hint
                                      : hint + QStringLiteral(" (") +
                                            keys.first().toString(QKeySequence::NativeText) +
                                            QLatin1Char(')'));
    action->setStatusTip(hint);
}

QWidget *makeActiveStrip(QWidget *pane)
{
    auto *strip = new QWidget(pane);
    strip->setObjectName(QStringLiteral("ActiveStrip"));
    strip->setFixedHeight(3);
    // A plain child widget paints its palette's Window brush only with this set.
    strip->setAutoFillBackground(true);
    return strip;
}

void showPaneActive(QWidget *strip, QAbstractItemView *view, bool active)
{
    QPalette stripColours = strip->palette();
    stripColours.setBrush(QPalette::Window, active ? view->palette().brush(QPalette::Highlight)
                                                   : QBrush(Qt::transparent));
    strip->setPalette(stripColours);
    // The resting pane's selection: the highlight blended into the background, its text in
    // the text colour, which keeps the contrast of plain text on a light background.
    QPalette colours = view->parentWidget()->palette();
    // The view's colours start from its parent's palette on each call, so repeated calls do not
    // mute an already muted highlight, and an active view simply gets the parent's colours back.
    if (!active) {
        const QColor highlight = colours.color(QPalette::Active, QPalette::Highlight);
        const QColor base = colours.color(QPalette::Active, QPalette::Base);
        // Seven parts background to three parts highlight: a channel at 1.0 in the base and 0.0 in
        // the highlight comes out at 0.7.
        const QColor muted = QColor::fromRgbF(base.redF() * 0.7f + highlight.redF() * 0.3f,
                                              base.greenF() * 0.7f + highlight.greenF() * 0.3f,
                                              base.blueF() * 0.7f + highlight.blueF() * 0.3f);
        // Both groups get the same shade, so a resting selection keeps its colour when the window
        // itself gains or loses activation.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            colours.setColor(group, QPalette::Highlight, muted);
            colours.setColor(group, QPalette::HighlightedText,
                             colours.color(group, QPalette::Text));
        }
    }
    view->setPalette(colours);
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
        // The separator belongs to the view, and the null entry never reaches the binding below.
        if (!action) {
            auto *separator = new QAction(view);
            separator->setSeparator(true);
            view->addAction(separator);
            continue;
        }
        view->addAction(action);
        // An action left unbound here does not follow the toolbar's enabled state.
        if (!alwaysEnabled.contains(action))
            toolbar->bindAction(action);
    }
    // Makes Qt build the context menu from the view's own actions, in the order they were added
    // above.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace qf
