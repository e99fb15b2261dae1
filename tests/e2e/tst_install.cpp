// `cmake --install` of the build into a temporary prefix: every file lands where the
// desktop, the man reader and the catalogue lookup look for it, and the freedesktop
// validators accept the launcher and the metainfo.

#include "catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kAppId = QStringLiteral("org.quillfold.Quillfold");

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of `key` in the [Desktop Entry] group of a launcher; empty when absent.
QString launcherValue(const QString &path, const QString &key)
{
    const QStringList lines = QString::fromUtf8(fileBytes(path)).split(QLatin1Char('\n'));
    bool inEntry = false;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return {};
}

struct ToolResult
{
    bool started = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

ToolResult runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    result.started = process.waitForStarted(-1);
    if (!result.started)
        return result;
    process.waitForFinished(120000);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyFileLands_data();
    void everyFileLands();
    void pngIconIs128Pixels();
    void catalogueIsFoundBesideTheProgram();
    void launcherNamesInstalledProgramAndIcon_data();
    void launcherNamesInstalledProgramAndIcon();
    void validatorsAcceptTheFiles_data();
    void validatorsAcceptTheFiles();
    void manPageFormatsWithoutWarnings();

private:
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    const ToolResult install =
        runTool(QStringLiteral(QUILLFOLD_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(QUILLFOLD_BINARY_DIR),
                 QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY(install.started);
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
}

void TestInstall::everyFileLands_data()
{
    QTest::addColumn<QString>("path");   // below the prefix
    QTest::addColumn<QString>("source"); // below the sources: the same bytes; "" = built
    QTest::newRow("program") << "bin/quillfold" << "";
    QTest::newRow("launcher") << "share/applications/" + kAppId + ".desktop"
                              << "data/" + kAppId + ".desktop";
    QTest::newRow("metainfo") << "share/metainfo/" + kAppId + ".metainfo.xml"
                              << "data/" + kAppId + ".metainfo.xml";
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + kAppId + ".svg"
                                   << "resources/icons/quillfold.svg";
    QTest::newRow("128 pixel icon") << "share/icons/hicolor/128x128/apps/" + kAppId + ".png"
                                    << "resources/icons/quillfold-128.png";
    QTest::newRow("man page") << "share/man/man1/quillfold.1"
                              << "data/quillfold.1";
    QTest::newRow("German catalogue") << "share/locale/de/LC_MESSAGES/quillfold.po"
                                      << "resources/languages/quillfold.de.po";
}

void TestInstall::everyFileLands()
{
    QFETCH(QString, path);
    QFETCH(QString, source);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(file.filePath()));
    if (source.isEmpty()) {
        QVERIFY(file.isExecutable());
        QVERIFY(file.size() > 0);
    } else {
        const QByteArray expected = fileBytes(QStringLiteral(QUILLFOLD_SOURCE_DIR "/") + source);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(fileBytes(file.filePath()), expected);
    }
}

void TestInstall::pngIconIs128Pixels()
{
    QImageReader reader(installed("share/icons/hicolor/128x128/apps/" + kAppId + ".png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(128, 128));
}

void TestInstall::catalogueIsFoundBesideTheProgram()
{
    const QString programFolder = installed(QStringLiteral("bin"));
    const QString found =
        qf::findCatalogue(QStringLiteral("de_DE"), programFolder,
                          qf::defaultLocaleBases(programFolder));
    QVERIFY(!found.isEmpty());
    QCOMPARE(QFileInfo(found).canonicalFilePath(),
             QFileInfo(installed("share/locale/de/LC_MESSAGES/quillfold.po")).canonicalFilePath());
}

void TestInstall::launcherNamesInstalledProgramAndIcon_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("paths"); // each must exist below the prefix; %1 = value
    QTest::newRow("Exec") << "Exec" << QStringList{"bin/%1"};
    QTest::newRow("Icon") << "Icon"
                          << QStringList{"share/icons/hicolor/scalable/apps/%1.svg",
                                         "share/icons/hicolor/128x128/apps/%1.png"};
}

void TestInstall::launcherNamesInstalledProgramAndIcon()
{
    QFETCH(QString, key);
    QFETCH(QStringList, paths);
    const QString value =
        launcherValue(installed("share/applications/" + kAppId + ".desktop"), key);
    QVERIFY(!value.isEmpty());
    QVERIFY2(!value.contains(QLatin1Char('/')), qPrintable(value)); // looked up, not a path
    for (const QString &path : paths)
        QVERIFY2(QFileInfo(installed(path.arg(value))).isFile(), qPrintable(path.arg(value)));
}

void TestInstall::validatorsAcceptTheFiles_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments"); // %1 = the prefix
    // Warnings count as failures: desktop-file-validate prints nothing for a clean file,
    // appstreamcli fails on anything above a pedantic hint with --strict.
    QTest::newRow("launcher") << "desktop-file-validate"
                              << QStringList{"%1/share/applications/" + kAppId + ".desktop"};
    QTest::newRow("metainfo") << "appstreamcli"
                              << QStringList{"validate", "--no-net", "--strict",
                                             "%1/share/metainfo/" + kAppId + ".metainfo.xml"};
    // The tree: the metainfo's launchable and the installed launcher belong together.
    QTest::newRow("installed tree") << "appstreamcli"
                                    << QStringList{"validate-tree", "--no-net", "--strict",
                                                   "%1"};
}

void TestInstall::validatorsAcceptTheFiles()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const QString path = QStandardPaths::findExecutable(program);
    QVERIFY2(!path.isEmpty(),
             qPrintable(program + " is missing; scripts/deps test installs it"));
    for (QString &argument : arguments)
        argument.replace(QLatin1String("%1"), m_prefix.path());
    const ToolResult result = runTool(path, arguments);
    QVERIFY(result.started);
    QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    if (program == QLatin1String("desktop-file-validate"))
        QVERIFY2(result.output.trimmed().isEmpty(), qPrintable(result.output));
}

void TestInstall::manPageFormatsWithoutWarnings()
{
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    if (groff.isEmpty())
        QSKIP("groff is not installed");
    const ToolResult result =
        runTool(groff, {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                        QStringLiteral("-z"), installed(QStringLiteral("share/man/man1/quillfold.1"))});
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.output, QString());
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
