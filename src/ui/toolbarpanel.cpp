#include "toolbarpanel.h"

#include <QAction>
#include <QEvent>
#include <QLabel>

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
}

void ToolbarPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_caption->setGeometry(rect());
    placeAnchored();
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
    for (const Anchor &a : std::as_const(m_anchors)) {
        const int rightEdge = a.anchor ? a.anchor->x() : width();
        a.widget->move(rightEdge - a.margin - a.widget->width(), a.widget->y());
    }
}

} // namespace qf
