#pragma once

#include <QGroupBox>

class QAbstractItemView;
class QVBoxLayout;

namespace qf {

class ToolbarPanel;

// What both panes are made of: a captioned frame, the strip that marks the pane the keys
// act in, a toolbar of fixed buttons and the view a person works in below it.
class PaneFrame : public QGroupBox
{
    Q_OBJECT
public:
    // Marks the pane as the one the keys act in, or as resting.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setToolbarEnabled(bool enabled);
    bool toolbarEnabled() const;
    // Gives the toolbar the height of its buttons and their margins.
    void fitToolbar();

protected:
    // `toolbarName` names the toolbar for the window's tests and stored layouts.
    PaneFrame(const QString &caption, const QString &toolbarName, QWidget *parent);
    ToolbarPanel *toolbar() const { return m_toolbar; }
    // Puts `view` under the toolbar; the pane takes the focus, and its place in the tab
    // order, through it.
    void setView(QAbstractItemView *view);

private:
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_activeStrip = nullptr;
    ToolbarPanel *m_toolbar = nullptr;
    QAbstractItemView *m_view = nullptr;
    bool m_active = false;
};

} // namespace qf
