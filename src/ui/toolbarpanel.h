#pragma once

#include <QWidget>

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

protected:
    void resizeEvent(QResizeEvent *event) override;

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
};

} // namespace qf
