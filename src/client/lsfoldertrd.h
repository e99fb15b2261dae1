#pragma once

#include "clientsession.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace qf {

class RunHub;

// A listing run: lists one remote folder through a client of its own and hands the
// entries to the window.
class StartLSFolder : public QThread
{
    Q_OBJECT
public:
    StartLSFolder(RunHub *hub, std::shared_ptr<RunControl> control, QString folder,
                  QString server);

    const QString Folder; // the remote folder, copied when the run was started
    const QString Server; // the server address, copied at the same moment
    QStringList ResultLines;

    // The two lines the client is given: change to the folder, list it.
    static QString listingScript(const QString &folder);

protected:
    void run() override;

private:
    void StartUI();
    void FillList();
    void EndUI();

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
};

} // namespace qf
