#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace qf {

// A toolbar whose buttons stand at fixed positions: some from its left edge, some
// anchored to its right edge. Its caption is drawn right-aligned behind the buttons.
class ToolbarPanel : public QWidget
{
    Q_OBJECT
public:
    explicit ToolbarPanel(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;

    // Keeps `widget` at `margin` pixels from the right edge of `anchor`, or of the
    // toolbar when `anchor` is null.
    void anchorRight(QWidget *widget, QWidget *anchor, int margin);
    // Places `button` at `x` from the left edge while it fits before the buttons at the
    // right edge; the buttons that do not fit go, in order, into the menu of an overflow
    // button that takes the place of the first of them.
    void addLeftButton(QToolButton *button, int x);
    // The buttons shown in the overflow menu now, in order; empty when all fit.
    QList<QAction *> overflowActions() const;

    // `action` is enabled exactly while this toolbar is, so that its keys and menu
    // entries rest together with the buttons.
    void bindAction(QAction *action);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Anchor
    {
        QWidget *widget;
        QWidget *anchor;
        int margin;
    };
    void placeAnchored();
    void placeLeft();
    struct LeftButton
    {
        QToolButton *button;
        int x;
    };
    QList<LeftButton> m_left;
    QToolButton *m_overflow = nullptr;
    QMenu *m_overflowMenu = nullptr;

    QLabel *m_caption;
    QList<Anchor> m_anchors;
    QList<QAction *> m_actions;
};

} // namespace qf
