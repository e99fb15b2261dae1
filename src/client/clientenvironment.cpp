/*
 * Settles how the client process is launched: its program, its arguments and its environment.
 * clientEnvironment() first asks clientInputrc() for a settings file, which is either the last one
 * written or a new one from writeClientInputrc(). A failure travels back as an empty path, then as
 * nullopt, and becomes a thrown Error only in the overload without a parameter. The program name
 * and the file's state are shared by the whole process, each behind its own mutex.
 */
#include "clientenvironment.h"

#include "error.h"
#include "translation.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace qf {

namespace {

// Guards the string behind programSlot(), which hands out a bare reference: use that reference
// only while holding this lock.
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
    // The copy returned is made before the lock is released.
    return programSlot();
}

void setClientProgram(const QString &program)
{
    QMutexLocker lock(&programMutex);
    programSlot() = program;
}

QStringList clientArguments(const QString &server)
{
    // Without this check an empty address would still be passed, as one empty argument.
    if (server.isEmpty())
        return {};
    return {server};
}

namespace {

constexpr char kInputrc[] = "set disable-completion on\n"
                            "set input-meta on\n"
                            "set convert-meta off\n"
                            "set output-meta on\n";
// Leaves out the literal's terminating null byte, so it is neither written nor expected when the
// file is read back.
constexpr qint64 kInputrcSize = sizeof(kInputrc) - 1;

QString inputrcFailure(const QString &where, const QString &why)
{
    return qf::tr("unit1.sinputrcfailed",
                  "the client's line-editor settings could not be written to %1: %2")
        .arg(where, why);
}

// The file written last, and every private folder made so far: a folder is never removed
// while the program runs, since a client started a moment ago may not have read its file yet.
struct InputrcState
{
    QMutex mutex;
    QString tempRoot; // the temporary folder the file was written below
    QString file;
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
};

InputrcState &inputrcState()
{
    static InputrcState state;
    return state;
}

bool fileIsComplete(const QString &file)
{
    QFile in(file);
    // The size is compared first, so a file of another length is turned down without being read.
    return in.open(QIODevice::ReadOnly) && in.size() == kInputrcSize &&
           in.readAll() == QByteArrayView(kInputrc, kInputrcSize);
}

} // namespace

bool writeClientInputrc(const QString &file, QString *error)
{
    QFile out(file);
    const auto fail = [&](const QString &why) {
        if (error)
            *error = inputrcFailure(file, why);
        return false;
    };
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(out.errorString());
    // QFile buffers what it is given, so a full disk may show only at the flush.
    if (out.write(kInputrc, kInputrcSize) != kInputrcSize || !out.flush())
        return fail(out.errorString());
    out.close();
    if (out.error() != QFileDevice::NoError)
        return fail(out.errorString());
    return true;
}

QString clientInputrc(QString *error)
{
    InputrcState &state = inputrcState();
    // Held through the write as well, so two runs starting together share one file.
    QMutexLocker lock(&state.mutex);
    const QString tempRoot = QDir::tempPath();
    if (!state.file.isEmpty() && state.tempRoot == tempRoot && fileIsComplete(state.file))
        return state.file;
    // Qt names no temporary folder when the one TMPDIR names is not there; the file then
    // goes nowhere else.
    if (tempRoot.isEmpty()) {
        if (error)
            *error = inputrcFailure(qEnvironmentVariable("TMPDIR"),
                                    QString::fromLocal8Bit(std::strerror(ENOENT)));
        return QString();
    }
    auto folder = std::make_unique<QTemporaryDir>(tempRoot + QStringLiteral("/quillfold-XXXXXX"));
    if (!folder->isValid()) {
        if (error)
            *error = inputrcFailure(tempRoot, folder->errorString());
        return QString();
    }
    const QString file = folder->filePath(QStringLiteral("inputrc"));
    if (!writeClientInputrc(file, error))
        return QString(); // the folder goes with it
    // The state changes only after a complete write; a failed attempt leaves the earlier entry as
    // it was.
    state.folders.push_back(std::move(folder));
    state.tempRoot = tempRoot;
    state.file = file;
    return file;
}

std::optional<QProcessEnvironment> clientEnvironment(QString *error)
{
    const QString inputrc = clientInputrc(error);
    if (inputrc.isEmpty())
        return std::nullopt;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    env.insert(QStringLiteral("COLUMNS"), QStringLiteral("100000"));
    env.insert(QStringLiteral("INPUTRC"), inputrc);
    return env;
}

QProcessEnvironment clientEnvironment()
{
    QString error;
    std::optional<QProcessEnvironment> env = clientEnvironment(&error);
    if (!env)
        throw Error(error);
    return *env;
}

} // namespace qf
