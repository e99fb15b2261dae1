#pragma once

#include <QDialog>
#include <QFrame>
#include <QPointer>

class QLabel;
class QPushButton;

namespace qf {

// A horizontal line drawn at the top edge of the frame, whatever its height.
class TopLineBevel : public QFrame
{
    Q_OBJECT
public:
    explicit TopLineBevel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The About dialog: the program's picture, its title and a few lines about it.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);

    QLabel *pictureLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QLabel *descriptionLabel = nullptr;
    TopLineBevel *separator = nullptr; // the line between the text and OK
    QPushButton *okButton = nullptr;

    // The seven lines under the title.
    static QString descriptionText();
    // The application title as set at start-up.
    static QString title();

    void fillAndFit(); // shows the title and fits the dialog to its text
    void handleKeyRelease(int key);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeSeparatorAndButton();
};

// The dialog created last, while it is open; null otherwise.
extern QPointer<AboutDialog> shownAboutDialog;

} // namespace qf
