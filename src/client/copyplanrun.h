#pragma once

#include "clientsession.h"
#include "copyplan.h"
#include "listinganswer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>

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
// concerned with `ls`, folder by folder as the listing run does, until the plan holds
// every file with its size and knows which targets are there already. The folders of one
// level are shared out among up to as many clients as the copy may use; each waits at its
// prompt while the folders of the next level are found in the output of the last. Nothing
// is sent that changes anything.
class CopyPlanRun : public QThread
{
    Q_OBJECT
public:
    CopyPlanRun(RunHub *hub, std::shared_ptr<RunControl> control, CopyRequest request,
                QString server);
    // How many clients may list at once; 1 unless set before the run starts.
    void setParallelClients(int clients) { m_clients = qMax(1, clients); }

    // The remote folders are listed this many at a time: each one's listing is looked for
    // in the output of all of them, which stays cheap for a few dozen.
    static constexpr int kFoldersPerRound = 64;

protected:
    void run() override;

private:
    // One client that lists folders, with the server's answers to the listing lines of the
    // round under way, by line: the client's thread feeds them, so they outlive it.
    struct Lister
    {
        std::unique_ptr<ClientSession> client;
        std::mutex answersMutex;
        QHash<int, ListingAnswer *> answers;
        int linesSent = 0;       // lines given to the client so far
        bool turnedAway = false; // the server turned it away: it lists nothing more
    };
    // What one lister made of its share of a round.
    struct ListedShare
    {
        QStringList folders;
        std::vector<std::unique_ptr<ListingAnswer>> answers; // one per folder
        ClientSession::LinesRun run;
        Lister *lister = nullptr;
    };

    const QString m_server;

    // Lists `folders` (relative to R); returns the entries of those that were listed.
    // Nothing when the run was cancelled or a client could not be started.
    std::optional<QHash<QString, QList<RemoteEntry>>> listFolders(const QStringList &folders,
                                                                  QStringList *failed);
    // Lists each lister's share at the same time, on threads of their own.
    void listShares(const std::vector<Lister *> &listers, std::vector<ListedShare> &shares);
    // Lists `share.folders` through `lister`.
    void listShare(Lister &lister, ListedShare &share);
    // Reads one lister's share of a round into `listed` and `failed`, and the folders the
    // server turned the lister away from into `retry`; false when the plan cannot go on
    // (cancelled, the client asked a question).
    bool readShare(ListedShare &share, QHash<QString, QList<RemoteEntry>> &listed,
                   QStringList *failed, QStringList *retry);
    // The listers for a round of `folders` folders: those the server has not turned away,
    // and new ones up to the copy's number of clients. Empty when one could not be started.
    std::vector<Lister *> listersFor(qsizetype folders);
    bool planDownload();
    bool planUpload();
    // A new lister, its client started; null when it could not be (a note says why).
    Lister *newLister();
    void endListers();

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
    CopyPlanResult m_result;
    int m_clients = 1;
    std::vector<std::unique_ptr<Lister>> m_listers;
};

} // namespace qf
