// Checks the icons and pictures that the program loads from its resources.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QtTest>

class TstIcons : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void svgIsValid_data();
    void svgIsValid();
    void svgDrawsOnTransparentBackground_data();
    void svgDrawsOnTransparentBackground();
    void pngLoads_data();
    void pngLoads();
    void everyIconFileIsInTheResource();
};

namespace {

void addSvgRows()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    const QSize toolbar(32, 32);
    const QSize list(22, 22);
    const QSize picture(128, 128);

    QTest::newRow("copy-to-cloud") << QStringLiteral(":/icons/copy-to-cloud.svg") << toolbar;
    QTest::newRow("new-local-folder") << QStringLiteral(":/icons/new-local-folder.svg") << toolbar;
    QTest::newRow("update") << QStringLiteral(":/icons/update.svg") << toolbar;
    QTest::newRow("copy-to-computer") << QStringLiteral(":/icons/copy-to-computer.svg") << toolbar;
    QTest::newRow("upper-level") << QStringLiteral(":/icons/upper-level.svg") << toolbar;
    QTest::newRow("select-all") << QStringLiteral(":/icons/select-all.svg") << toolbar;
    QTest::newRow("delete") << QStringLiteral(":/icons/delete.svg") << toolbar;
    QTest::newRow("new-remote-folder") << QStringLiteral(":/icons/new-remote-folder.svg") << toolbar;
    QTest::newRow("rename") << QStringLiteral(":/icons/rename.svg") << toolbar;
    QTest::newRow("about") << QStringLiteral(":/icons/about.svg") << toolbar;
    QTest::newRow("settings") << QStringLiteral(":/icons/settings.svg") << toolbar;
    QTest::newRow("folder") << QStringLiteral(":/icons/folder.svg") << list;
    QTest::newRow("file") << QStringLiteral(":/icons/file.svg") << list;
    QTest::newRow("about-picture") << QStringLiteral(":/icons/about-picture.svg") << picture;
    QTest::newRow("quillfold") << QStringLiteral(":/icons/quillfold.svg") << picture;
}

} // namespace

void TstIcons::init()
{
    // Qt SVG warns about elements and attributes it cannot draw; such an icon
    // would look different in the program than in the editor that made it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void TstIcons::svgIsValid_data()
{
    addSvgRows();
}

void TstIcons::svgIsValid()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QVERIFY2(QFileInfo::exists(path), qPrintable(path + QStringLiteral(" is not in the resource")));
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), size);
    QCOMPARE(renderer.viewBoxF(), QRectF(QPointF(0, 0), QSizeF(size)));
}

void TstIcons::svgDrawsOnTransparentBackground_data()
{
    addSvgRows();
}

void TstIcons::svgDrawsOnTransparentBackground()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }

    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                ++painted;
        }
    }
    QVERIFY2(painted > 0, "the icon draws nothing");
    QVERIFY2(painted < image.width() * image.height(), "the icon has no transparent background");
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TstIcons::pngLoads_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("about-picture") << QStringLiteral(":/icons/about-picture.png");
    QTest::newRow("quillfold-128")
        << QStringLiteral(QUILLFOLD_SOURCE_DIR "/resources/icons/quillfold-128.png");
}

void TstIcons::pngLoads()
{
    QFETCH(QString, path);

    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), QSize(128, 128));
    QVERIFY(image.hasAlphaChannel());
    // Rendered without a background: the corner stays see-through.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
}

void TstIcons::everyIconFileIsInTheResource()
{
    const QDir dir(QStringLiteral(QUILLFOLD_SOURCE_DIR "/resources/icons"));
    const QStringList files = dir.entryList({QStringLiteral("*.svg")}, QDir::Files);
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        const QString path = QStringLiteral(":/icons/") + name;
        QVERIFY2(QFileInfo::exists(path), qPrintable(name + QStringLiteral(" is missing from quillfold.qrc")));
    }
}

QTEST_MAIN(TstIcons)
#include "tst_icons.moc"
