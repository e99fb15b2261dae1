/*
 * Lays out toolbar buttons by hand, without a Qt layout. The widgets at the right edge are placed
 * first and the left buttons share the width that remains, so placeLeft() has to follow
 * placeAnchored() whenever the right side moves. Left buttons that find no room are hidden, and
 * their default actions go into a menu. Bound actions follow the panel's enabled state.
 */
#include "toolbarpanel.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace qf {

ToolbarPanel::ToolbarPanel(QWidget *parent) : QWidget(parent), m_caption(new QLabel(this))
{
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_caption->setContentsMargins(0, 0, 8, 0);
    m_caption->lower();
}

void ToolbarPanel::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QString ToolbarPanel::caption() const
{
    return m_caption->text();
}

void ToolbarPanel::anchorRight(QWidget *widget, QWidget *anchor, int margin)
{
    m_anchors.append({widget, anchor, margin});
    placeAnchored();
    placeLeft();
}

void ToolbarPanel::addLeftButton(QToolButton *button, int x)
{
    m_left.append({button, x});
    button->move(x, button->y());
    placeLeft();
}

QList<QAction *> ToolbarPanel::overflowActions() const
{
    // isVisibleTo() asks whether the button would show if the panel did, so the answer also holds
    // while the window is hidden.
    return m_overflowMenu && m_overflow->isVisibleTo(this) ? m_overflowMenu->actions()
                                                           : QList<QAction *>();
}

void ToolbarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_caption->setGeometry(rect());
    placeAnchored();
    placeLeft();
}

void ToolbarPanel::placeLeft()
{
    if (m_left.isEmpty())
        return;
    int limit = width();
    for (const Anchor &a : std::as_const(m_anchors))
        limit = qMin(limit, a.widget->x());
    limit -= 4;
    // The button added last stands for the whole row, so buttons have to be added in rising `x`.
    // With the nearest right-hand widget at 300, `limit` is 296: a last button at 270, 24 wide,
    // ends at 294 and fits.
    const LeftButton &last = m_left.last();
    const bool allFit = last.x + last.button->width() <= limit;
    // Once the overflow button exists, the steps below run even when all fit, to show hidden
    // buttons again and empty the menu.
    if (!m_overflow && allFit)
        return;
    if (!m_overflow) {
        m_overflow = new QToolButton(this);
        m_overflow->setObjectName(QStringLiteral("OverflowButton"));
        m_overflow->setAutoRaise(true);
        m_overflow->setFocusPolicy(Qt::NoFocus);
        m_overflow->setArrowType(Qt::DownArrow);
        m_overflow->setToolButtonStyle(Qt::ToolButtonIconOnly);
        m_overflow->setPopupMode(QToolButton::InstantPopup);
        m_overflow->setFixedSize(24, last.button->height());
        m_overflowMenu = new QMenu(m_overflow);
        m_overflow->setMenu(m_overflowMenu);
    }
    m_overflowMenu->clear();
    const int room = allFit ? limit : limit - m_overflow->width() - 4;
    int overflowX = -1;
    for (const LeftButton &left : std::as_const(m_left)) {
        // One button left out sends the later ones to the menu too, even a narrower one, which
        // keeps their order.
        const bool fits = overflowX < 0 && left.x + left.button->width() <= room;
        left.button->setVisible(fits);
        if (fits)
            continue;
        if (overflowX < 0)
            overflowX = left.x;
        m_overflowMenu->addAction(left.button->defaultAction());
    }
    m_overflow->setVisible(overflowX >= 0);
    if (overflowX >= 0)
        m_overflow->move(overflowX, last.button->y());
}

void ToolbarPanel::bindAction(QAction *action)
{
    m_actions.append(action);
    action->setEnabled(isEnabled());
}

void ToolbarPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(isEnabled());
}

void ToolbarPanel::placeAnchored()
{
    // List order counts: an anchor that is itself in the list must come before the widgets that
    // hang on it, or they are placed by its old position.
    for (const Anchor &a : std::as_const(m_anchors)) {
        const int rightEdge = a.anchor ? a.anchor->x() : width();
        a.widget->move(rightEdge - a.margin - a.widget->width(), a.widget->y());
    }
}

} // namespace qf
