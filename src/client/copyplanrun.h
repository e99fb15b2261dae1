#pragma once

#include "clientsession.h"
#include "copyplan.h"
#include "listinganswer.h"
#include "targetcheck.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
// every file with its size and knows which targets are there already. The folders are
// shared out among up to as many clients as the copy may use: each takes the next folder
// to list as soon as it is back at its prompt, and the folders a listing shows join the
// queue at once. Nothing is sent that changes anything.
class CopyPlanRun : public QThread
{
    Q_OBJECT
public:
    CopyPlanRun(RunHub *hub, std::shared_ptr<RunControl> control, CopyRequest request,
                QString server);
    // How many clients may list at once; 1 unless set before the run starts.
    void setParallelClients(int clients) { m_clients = qMax(1, clients); }

protected:
    void run() override;

private:
    // One client that lists folders, with the server's answer to the listing line under
    // way: the client's thread feeds it.
    struct Lister
    {
        std::unique_ptr<ClientSession> client;
        std::mutex answerMutex;
        int answerLine = -1;
        ListingAnswer *answer = nullptr;
        int linesSent = 0;     // lines given to the client so far
        int id = 0;            // among the listers of one walk
        bool unserved = false; // ended: the server left it waiting (under the walk's lock)
    };
    // What the listing of one folder gave.
    struct FolderListing
    {
        bool listed = false;
        QList<RemoteEntry> entries;
        QString failure; // the client's or the server's words when it was not listed
        QString doubt;   // why entries may be missing from a folder that was listed
        std::optional<QString> turnedAway; // the server's answer when it turned the client away
    };
    // The folders a listed folder leads to, to be listed too.
    using Deeper = std::function<QStringList(const QString &, const QList<RemoteEntry> &)>;
    struct TreeWalk;

    const QString m_server;

    // Lists `roots` (relative to R) and the folders `deeper` finds in each listing; returns
    // the listing of every folder that was tried. Nothing when the run was cancelled, the
    // client asked a question or could not be started.
    std::optional<QHash<QString, FolderListing>> listTree(const QStringList &roots,
                                                          const Deeper &deeper);
    // One lister's work on its own thread: folder after folder until none is left.
    void walkWith(Lister &lister, TreeWalk &walk);
    // Settles what the listing of `folder` gave, under the walk's lock; false when the
    // lister lists no more.
    bool settleListing(TreeWalk &walk, const QString &folder, FolderListing listing);
    // Lists one folder; false when the plan cannot go on: cancelled, or the client asked a
    // question (`question` receives its notice).
    bool listFolder(Lister &lister, const QString &folder, FolderListing *listing,
                    QString *question);
    // Takes the listings of `next` and of the folders below them into the plan: `take`
    // adds a listed folder's entries and returns its folders that were listed too; a
    // folder that could not be listed is skipped with all it holds.
    static void takeListings(CopyPlan &plan, QStringList next,
                             const QHash<QString, FolderListing> &listings, const Deeper &take);
    bool planDownload();
    bool planUpload();
    // Asks the server about each target of the upload that its listings may have left out
    // (unseenRemoteTargets), and lists the folders it finds, until every target is known or
    // skipped: `remote` gains what the server holds. False when the plan cannot go on.
    bool checkUnseenTargets(QHash<QString, QList<RemoteEntry>> &remote,
                            const RemoteFoldersToList &foldersToList);
    // What the server holds at `relative`; nothing when the plan cannot go on.
    std::optional<TargetCheck> checkTarget(const QString &relative);
    // A new lister, its client started; null when it could not be (`failure` says why).
    std::unique_ptr<Lister> startLister(QString *failure);
    void endListers();
    // Ends the listers the server leaves waiting while it serves the others (ServedClients);
    // their folders go to the others. Called under the walk's lock.
    void retireUnserved(TreeWalk &walk);
    // When the server has turned away the last lister: true, having put `folder` back,
    // when the plan is to try again after a while with a new one.
    bool tryAgainLater(TreeWalk &walk, const QString &folder, const QString &answer);
    // True, with a note that says why, when the server turned every lister away to the end
    // and so nothing of the copy was listed (`nothingListed`): then the copy does not
    // start, rather than copy 0 of 0 files.
    bool gaveUpBusy(bool nothingListed);

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
    CopyPlanResult m_result;
    int m_clients = 1;
    std::vector<std::unique_ptr<Lister>> m_listers;
    std::unique_ptr<Lister> m_checker; // the client that asks about single targets
    // The server's busy answer when it still turned every lister away after the last try.
    QString m_busyToTheEnd;
    int m_busyWaitedMs = 0; // waited for the server to be less busy, in all
};

} // namespace qf
