#pragma once

#include "clientsession.h"
#include "copyplan.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

namespace qf {

class RunHub;

// What a copy starts from: the remote folder R, and for a download the selected remote
// entries with the local target folder L, for an upload the selected local paths.
struct CopyRequest
{
    bool download = false;
    QString remoteFolder; // R: "." or "./docs"
    QString localFolder;  // L, ending in "/" (download)
    // The selected remote entries as the list holds them, sizes included (download).
    QList<RemoteEntry> remoteEntries;
    QStringList localPaths; // absolute, no trailing "/" (upload)
};

struct CopyPlanResult
{
    CopyRequest request;
    CopyPlan plan;
    bool complete = false; // every folder was listed; false when cancelled or failed
    QStringList notes;     // why the plan could not be made
};

// The planning run of a copy: walks the local side (upload) and lists the remote folders
// concerned with `ls`, folder by folder as the listing run does, a whole level of the tree
// through one client, until the plan holds every file with its size and knows which
// targets are there already. Nothing is sent that changes anything.
class StartCopyPlan : public QThread
{
    Q_OBJECT
public:
    StartCopyPlan(RunHub *hub, std::shared_ptr<RunControl> control, CopyRequest request,
                  QString server);

    const QString Server;

    // The remote folders are listed this many to a client: enough to save the client's
    // start-up for most of a level, few enough that reading the output stays cheap.
    static constexpr int kFoldersPerClient = 64;

protected:
    void run() override;

private:
    // Lists `folders` (relative to R); returns the entries of those that were listed.
    // Nothing when the run was cancelled or the client could not be started.
    std::optional<QHash<QString, QList<RemoteEntry>>> listFolders(const QStringList &folders,
                                                                  QStringList *failed);
    bool planDownload();
    bool planUpload();

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
    CopyPlanResult m_result;
};

} // namespace qf
