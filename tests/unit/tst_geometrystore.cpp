#include "geometry.h"
#include "homefolder.h"
#include "inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace qf;

namespace {

// The lines of the file at `path`, as IniFile reads them.
QStringList linesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<unreadable>")};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

// An IniFile loaded from a file in `dir` that holds `lines`.
IniFile iniFileWith(const QTemporaryDir &dir, const QStringList &lines)
{
    const QString path = dir.filePath(QStringLiteral("test.conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && !lines.isEmpty())
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.close();
    IniFile ini(path);
    ini.load();
    return ini;
}

} // namespace

class TestGeometryStore : public QObject
{
    Q_OBJECT
private slots:
    void valueFromText_data();
    void valueFromText();
    void rewritesKeepingTheRest_data();
    void rewritesKeepingTheRest();
    void readsValues();
    void roundTripsThroughFile();
    void homeFolder_data();
    void homeFolder();
};

void TestGeometryStore::valueFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "500" << 500;
    QTest::newRow("blanks around") << " 40 " << 40;
    QTest::newRow("tab and carriage return") << "\t77\r" << 77;
    QTest::newRow("negative") << "-12" << -12;
    QTest::newRow("letters") << "abc" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("trailing garbage") << "12px" << 0;
    QTest::newRow("inner blank") << "1 2" << 0;
}

void TestGeometryStore::valueFromText()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(geometryValueFromText(text), value);
}

void TestGeometryStore::rewritesKeepingTheRest_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    const QList<QPair<QString, QString>> ours{{"B", "2"}, {"A", "1"}};
    QTest::newRow("new file") << QStringList{} << QStringList{"[S]", "B=2", "A=1"};
    QTest::newRow("other section kept")
        << QStringList{"[Other]", "x=1"} << QStringList{"[Other]", "x=1", "[S]", "B=2", "A=1"};
    QTest::newRow("keys rewritten in order where the first stood")
        << QStringList{"[S]", "z=9", "A=old", "y=8", "b=old"}
        << QStringList{"[S]", "z=9", "B=2", "A=1", "y=8"};
    QTest::newRow("section between others")
        << QStringList{"[P]", "p=1", "", "[S]", "k=v", "", "[Q]", "q=1"}
        << QStringList{"[P]", "p=1", "", "[S]", "k=v", "B=2", "A=1", "", "[Q]", "q=1"};
}

void TestGeometryStore::rewritesKeepingTheRest()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QTemporaryDir dir;
    IniFile ini = iniFileWith(dir, before);
    ini.setValues(QStringLiteral("S"), {{"B", "2"}, {"A", "1"}});
    QVERIFY(ini.save());
    QCOMPARE(linesIn(ini.path()), after);
}

void TestGeometryStore::readsValues()
{
    QTemporaryDir dir;
    const IniFile ini = iniFileWith(dir, {"[Other]", "MainForm_Top=1", "[tapplication.mainform]",
                                          " MainForm_Top = 40 ", "; comment=3", "Panel1_Height="});
    QCOMPARE(ini.value(kGeometrySection, "MainForm_Top").value_or("missing"), " 40 ");
    QCOMPARE(ini.value(kGeometrySection, "Panel1_Height").value_or("missing"), "");
    QVERIFY(!ini.value(kGeometrySection, "MainForm_Width").has_value());
    QVERIFY(!ini.value(kGeometrySection, "; comment").has_value());
}

void TestGeometryStore::roundTripsThroughFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("quillfold.conf");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Mine]\r\nkeep=yes\r\n");
    }
    IniFile ini(path);
    ini.load();
    QList<QPair<QString, QString>> values;
    for (GeometryKey key : kGeometryKeys)
        values.append({geometryKeyName(key), QString::number(int(key))});
    ini.setValues(kGeometrySection, values);
    QVERIFY(ini.save());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("[Mine]\nkeep=yes\n[TApplication.MainForm]\n"
                                        "GroupBox1_Width=0\nPanel1_Height=1\nMainForm_Left=2\n"
                                        "MainForm_Top=3\nMainForm_Width=4\nMainForm_Height=5\n"));
    QVERIFY(!IniFile(dir.filePath("missing/x.conf")).save());
}

void TestGeometryStore::homeFolder_data()
{
    QTest::addColumn<QStringList>("variables");
    QTest::addColumn<QString>("folder");
    QTest::newRow("home") << QStringList{"HOME=/home/user"} << "/home/user/";
    QTest::newRow("home with slash") << QStringList{"HOME=/home/user/"} << "/home/user/";
    QTest::newRow("temp first") << QStringList{"TEMP=/t1", "TMP=/t2", "TMPDIR=/t3"} << "/t1/";
    QTest::newRow("tmpdir last") << QStringList{"TMPDIR=/var/tmp"} << "/var/tmp/";
    QTest::newRow("empty home falls back") << QStringList{"HOME=", "TMP=/t2"} << "/t2/";
    QTest::newRow("nothing") << QStringList{} << "/tmp/";
}

void TestGeometryStore::homeFolder()
{
    QFETCH(QStringList, variables);
    QFETCH(QString, folder);
    QProcessEnvironment env;
    for (const QString &v : variables)
        env.insert(v.section('=', 0, 0), v.section('=', 1));
    QCOMPARE(homeFolderFrom(env), folder);
    QCOMPARE(geometryFilePath(homeFolderFrom(env)), folder + ".config/quillfold.conf");
}

QTEST_APPLESS_MAIN(TestGeometryStore)
#include "tst_geometrystore.moc"
