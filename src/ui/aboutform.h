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
class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    TopLineBevel *Bevel1 = nullptr;
    QPushButton *OkBtn = nullptr;

    // The seven lines of Label2.
    static QString descriptionText();
    // The application title as set at start-up.
    static QString title();

    void firstShow(); // fits the dialog to its text
    void FormKeyUp(int key);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBevelAndButton();
};

// The dialog created last, while it is open; null otherwise.
extern QPointer<TAboutForm> AboutForm;

} // namespace qf
