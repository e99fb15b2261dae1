#include "clientenvironment.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <memory>

namespace qf {

namespace {

QMutex programMutex;
QString &programSlot()
{
    static QString program = QStringLiteral("cadaver");
    return program;
}

} // namespace

QString clientProgram()
{
    QMutexLocker lock(&programMutex);
    return programSlot();
}

void setClientProgram(const QString &program)
{
    QMutexLocker lock(&programMutex);
    programSlot() = program;
}

QStringList clientArguments(const QString &server)
{
    if (server.isEmpty())
        return {};
    return {server};
}

QString clientInputrc()
{
    static const QString path = [] {
        static std::unique_ptr<QTemporaryDir> folder =
            std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/quillfold-XXXXXX"));
        if (!folder->isValid())
            return QString();
        const QString file = folder->filePath(QStringLiteral("inputrc"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return QString();
        out.write("set disable-completion on\n"
                  "set input-meta on\n"
                  "set convert-meta off\n"
                  "set output-meta on\n");
        return file;
    }();
    return path;
}

QProcessEnvironment clientEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("COLUMNS"), QStringLiteral("100000"));
    const QString inputrc = clientInputrc();
    // Without our file the client must at least not read the user's key bindings.
    env.insert(QStringLiteral("INPUTRC"), inputrc.isEmpty() ? QStringLiteral("/dev/null") : inputrc);
    return env;
}

} // namespace qf
