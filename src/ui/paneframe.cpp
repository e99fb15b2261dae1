/*
 * Stacks the activity strip, the toolbar and, once setView supplies it, the view in one column,
 * and passes enabling and active marking on to them. Marking touches the view as well as the
 * strip, so setView has to come before any setActive.
 */
#include "paneframe.h"

#include "paneparts.h"
#include "toolbarpanel.h"

#include <QAbstractItemView>
#include <QVBoxLayout>

namespace qf {

PaneFrame::PaneFrame(const QString &caption, const QString &toolbarName, QWidget *parent)
    : QGroupBox(caption, parent)
{
    setFont(sansFont(true));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_layout->setSpacing(0);
    m_activeStrip = makeActiveStrip(this);
    m_layout->addWidget(m_activeStrip);
    m_toolbar = new ToolbarPanel(this);
    m_toolbar->setObjectName(toolbarName);
    // Set explicitly, since the toolbar would otherwise inherit the frame's bold caption font.
    m_toolbar->setFont(sansFont());
    m_toolbar->setFixedHeight(kToolbarHeight);
    m_layout->addWidget(m_toolbar);
}

void PaneFrame::setView(QAbstractItemView *view)
{
    m_view = view;
    m_layout->addWidget(view);
    setFocusProxy(view);
    // Has to follow the steps above: marking reads the palette of the view's parent, which
    // addWidget has made this frame.
    setActive(false);
}

void PaneFrame::setActive(bool active)
{
    m_active = active;
    showPaneActive(m_activeStrip, m_view, active);
}

void PaneFrame::setToolbarEnabled(bool enabled)
{
    m_toolbar->setEnabled(enabled);
}

bool PaneFrame::toolbarEnabled() const
{
    return m_toolbar->isEnabled();
}

void PaneFrame::fitToolbar()
{
    m_toolbar->setFixedHeight(kButtonSize + 14);
}

} // namespace qf
