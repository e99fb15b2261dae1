#include "aboutdialog.h"

#include "appinfo.h"
#include "settingsdialog.h"
#include "translation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <qdrawutil.h>

// The resources live in a static library, whose registration the linker drops unless
// something names it; the dialog needs its picture, so it names it.
static void registerResources()
{
    Q_INIT_RESOURCE(quillfold);
}

namespace qf {

QPointer<AboutDialog> shownAboutDialog;

namespace {

constexpr int kMargin = 8;
constexpr int kPictureSize = 128;

} // namespace

TopLineBevel::TopLineBevel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::HLine);
    setFrameShadow(QFrame::Sunken);
}

void TopLineBevel::paintEvent(QPaintEvent *)
{
    // QFrame centres its line; the dialog's design has it along the top edge.
    QPainter painter(this);
    qDrawShadeLine(&painter, 0, 0, width() - 1, 0, palette(), true, 1, 0);
}

AboutDialog::AboutDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qf::tr("taboutform.caption", "About"));

    registerResources();
    pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture(QStringLiteral(":/icons/about-picture.png"));
    pictureLabel->setPixmap(picture);
    // Without its picture the dialog keeps the picture's place, so the text does not jump.
    pictureLabel->setGeometry(kMargin, kMargin, picture.isNull() ? kPictureSize : picture.width(),
                              picture.isNull() ? kPictureSize : picture.height());

    titleLabel = new QLabel(this);
    titleLabel->setObjectName(QStringLiteral("Label1"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont(QStringLiteral("Sans"));
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    titleLabel->move(pictureLabel->x() + pictureLabel->width() + 20, 8);

    descriptionLabel = new QLabel(descriptionText(), this);
    descriptionLabel->setObjectName(QStringLiteral("Label2"));
    descriptionLabel->setTextFormat(Qt::PlainText);
    descriptionLabel->move(titleLabel->x(), 43);
    descriptionLabel->adjustSize();

    separator = new TopLineBevel(this);
    separator->setObjectName(QStringLiteral("Bevel1"));

    okButton = makeStandardButton(QDialogButtonBox::Ok, this);
    okButton->setObjectName(QStringLiteral("OkBtn"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    new EscapeOnRelease(this, [this](int key) { handleKeyRelease(key); });
    resize(432, 244);
    placeSeparatorAndButton();
    okButton->setFocus();
}

QString AboutDialog::descriptionText()
{
    const QString blanks = QStringLiteral("  ");
    return QStringList{
        qf::tr("taboutform.sdescription", "GUI for Command Line Client cadaver"),
        blanks,
        qf::tr("taboutform.slicense", "License: GNU General Public License, version 3 or later"),
        qf::tr("taboutform.sbuiltwith", "Built with Qt %1").arg(QString::fromLatin1(qVersion())),
        qf::tr("taboutform.sauthor", "© 2026 The Quillfold developers"),
        blanks,
        qf::tr("taboutform.sforum", "Linux.org forums: https://www.linux.org/forums/"),
    }
        .join(QLatin1Char('\n'));
}

QString AboutDialog::title()
{
    // The display name is the title set at start-up; when nobody set one, Qt hands back the
    // bare application name instead.
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || name == QCoreApplication::applicationName())
        return applicationTitle();
    return name;
}

void AboutDialog::placeSeparatorAndButton()
{
    const int separatorTop = descriptionLabel->y() + descriptionLabel->height() + 30;
    separator->setGeometry(kMargin, separatorTop, std::max(0, width() - 2 * kMargin), 8);
    okButton->setGeometry(separator->x() + (separator->width() - 96) / 2, separatorTop + 10, 96,
                          35);
}

void AboutDialog::fillAndFit()
{
    titleLabel->setText(title());
    titleLabel->adjustSize();
    descriptionLabel->adjustSize();
    placeSeparatorAndButton();
    // Only the descriptive text decides the width; a longer title may be cut.
    resize(descriptionLabel->x() + descriptionLabel->width() + 20,
           okButton->y() + okButton->height() + 8);
}

void AboutDialog::handleKeyRelease(int key)
{
    if (key == Qt::Key_Escape)
        close();
}

void AboutDialog::showEvent(QShowEvent *event)
{
    // Sized before QDialog centres it over the main window.
    if (!event->spontaneous())
        fillAndFit();
    QDialog::showEvent(event);
}

void AboutDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeSeparatorAndButton();
}

} // namespace qf
