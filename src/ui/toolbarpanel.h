#pragma once

#include <QWidget>

class QAction;
class QLabel;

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

    QLabel *m_caption;
    QList<Anchor> m_anchors;
    QList<QAction *> m_actions;
};

} // namespace qf
