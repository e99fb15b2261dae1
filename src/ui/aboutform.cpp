#include "aboutform.h"

#include "appinfo.h"
#include "configform.h"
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

QPointer<TAboutForm> AboutForm;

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

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(qf::tr("taboutform.caption", "About"));

    registerResources();
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    const QPixmap picture(QStringLiteral(":/icons/about-picture.png"));
    Image1->setPixmap(picture);
    // Without its picture the dialog keeps the picture's place, so the text does not jump.
    Image1->setGeometry(kMargin, kMargin, picture.isNull() ? kPictureSize : picture.width(),
                        picture.isNull() ? kPictureSize : picture.height());

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    QFont titleFont(QStringLiteral("Sans"));
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    Label1->setFont(titleFont);
    Label1->move(Image1->x() + Image1->width() + 20, 8);

    Label2 = new QLabel(descriptionText(), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->move(Label1->x(), 43);
    Label2->adjustSize();

    Bevel1 = new TopLineBevel(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));

    OkBtn = makeStandardButton(QDialogButtonBox::Ok, this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);

    new EscapeOnRelease(this, [this](int key) { FormKeyUp(key); });
    resize(432, 244);
    placeBevelAndButton();
    OkBtn->setFocus();
}

QString TAboutForm::descriptionText()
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

QString TAboutForm::title()
{
    // The display name is the title set at start-up; when nobody set one, Qt hands back the
    // bare application name instead.
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || name == QCoreApplication::applicationName())
        return applicationTitle();
    return name;
}

void TAboutForm::placeBevelAndButton()
{
    const int bevelTop = Label2->y() + Label2->height() + 30;
    Bevel1->setGeometry(kMargin, bevelTop, std::max(0, width() - 2 * kMargin), 8);
    OkBtn->setGeometry(Bevel1->x() + (Bevel1->width() - 96) / 2, bevelTop + 10, 96, 35);
}

void TAboutForm::firstShow()
{
    Label1->setText(title());
    Label1->adjustSize();
    Label2->adjustSize();
    placeBevelAndButton();
    // Only the descriptive text decides the width; a longer title may be cut.
    resize(Label2->x() + Label2->width() + 20, OkBtn->y() + OkBtn->height() + 8);
}

void TAboutForm::FormKeyUp(int key)
{
    if (key == Qt::Key_Escape)
        close();
}

void TAboutForm::showEvent(QShowEvent *event)
{
    // Sized before QDialog centres it over the main window.
    if (!event->spontaneous())
        firstShow();
    QDialog::showEvent(event);
}

void TAboutForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeBevelAndButton();
}

} // namespace qf
