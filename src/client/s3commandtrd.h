#pragma once

#include "clientsession.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace qf {

class RunHub;

// A command run: carries out one command script through a client of its own and passes
// the client's output to the log, batch by batch.
class StartS3Command : public QThread
{
    Q_OBJECT
public:
    StartS3Command(RunHub *hub, std::shared_ptr<RunControl> control, QString script,
                   QString server);

    const QString Script; // copy of the command script, taken when the run was started
    const QString Server; // copy of the server address, taken at the same moment
    QStringList OutputLines;

    // The log lines of one batch of output: control characters and blanks trimmed off both
    // ends, then split at line feeds, carriage returns and their pairs.
    static QStringList batchLines(const QString &batch);
    // The part of a batch that can show in the log: of a batch of more lines than the log
    // keeps, its last lines just past the limit, which empty the log as the whole batch
    // would, without decoding and splitting the rest. Otherwise the whole batch.
    static QByteArray logTail(const QByteArray &batch);

protected:
    void run() override;

private:
    void StartUI();
    void AppendLog();
    void EndUI();

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
};

} // namespace qf
