#include "copyplanrun.h"

#include "argquote.h"
#include "error.h"
#include "listingparse.h"
#include "rawtext.h"
#include "runhub.h"
#include "runview.h"
#include "servedclients.h"
#include "transferqueue.h"
#include "translation.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

namespace qf {

namespace {

// After the server has turned away the last lister: how many more tries, the first after
// kFirstBusyWaitMs and each after twice the wait before. The client does not show the
// Retry-After of a busy answer, so the plan cannot wait as long as the server asks.
constexpr int kBusyTries = 3;
constexpr int kFirstBusyWaitMs = 1000;
// How often a lister looks whether its client has been answered, and whether folders wait.
constexpr auto kAnswerPoll = std::chrono::milliseconds(5);
constexpr auto kIdlePoll = std::chrono::milliseconds(50);

QString remoteFolderPath(const QString &remoteFolder, const QString &relative)
{
    return relative.isEmpty() ? remoteFolder : remoteFolder + QLatin1Char('/') + relative;
}

QString failureNote(const QString &reason)
{
    return qf::tr("unit1.scopyplanfailed", "Quillfold: the copy could not be planned: %1")
        .arg(reason);
}

QString listingFailure(const ListingReport &report)
{
    for (qsizetype i = report.errorLines.size() - 1; i >= 0; --i) {
        if (!report.errorLines.at(i).trimmed().isEmpty())
            return report.errorLines.at(i).trimmed();
    }
    return qf::tr("unit1.scopynotlisted", "the folder could not be listed");
}

} // namespace

CopyPlanRun::CopyPlanRun(RunHub *hub, std::shared_ptr<RunControl> control, CopyRequest request,
                         QString server)
    : m_server(std::move(server)), m_hub(hub), m_control(std::move(control))
{
    m_result.request = std::move(request);
}

// The folders of one plan's listing, shared by the listers' threads.
struct CopyPlanRun::TreeWalk
{
    explicit TreeWalk(Deeper deeperFolders) : deeper(std::move(deeperFolders)) {}

    const Deeper deeper;
    std::mutex mutex;
    std::condition_variable changed;
    QStringList pending; // to be listed, in the order they were found
    int idle = 0;        // listers waiting for a folder
    int busy = 0;        // listers listing one
    int launched = 0;    // listers started, those turned away included
    int alive = 0;       // of them, those that have not ended
    // Listers the plan may still use: those the server turned away are not replaced, as it
    // said it wants fewer, and those not started yet count, so that a busy answer is handled
    // alike however many had started when it came.
    int left = 0;
    bool stop = false; // the plan ends: cancelled, a question, a failure
    QHash<QString, FolderListing> listings;
    std::exception_ptr failure;
    std::vector<Lister *> listers; // by id
    ServedClients served;
    int busyTries = 0;    // made after the server turned away the last lister
    qint64 retryAtMs = 0; // no lister starts before then

    bool done() const { return stop || (pending.isEmpty() && busy == 0); }
};

std::unique_ptr<CopyPlanRun::Lister> CopyPlanRun::startLister(QString *failure)
{
    auto lister = std::make_unique<Lister>();
    auto client = std::make_unique<ClientSession>(m_server, false, m_control);
    client->setErrorSink([lister = lister.get()](int line, QByteArrayView piece) {
        std::lock_guard lock(lister->answerMutex);
        if (lister->answer && line == lister->answerLine)
            lister->answer->feed(piece);
    });
    if (!client->start()) {
        *failure = client->startFailureNote();
        return nullptr;
    }
    lister->client = std::move(client);
    return lister;
}

void CopyPlanRun::retireUnserved(TreeWalk &walk)
{
    for (Lister *lister : walk.listers) {
        if (const qint64 at = lister->client->firstAnswerMs(); at >= 0)
            walk.served.answered(lister->id, at);
    }
    int retired = 0;
    for (const int id : walk.served.leftWaiting(steadyMs())) {
        Lister &lister = *walk.listers.at(size_t(id));
        walk.served.left(id);
        if (lister.unserved)
            continue;
        lister.unserved = true;
        lister.client->stop();
        ++retired;
    }
    if (retired == 0)
        return;
    // No more listers than the server serves start after them.
    walk.left = qMax(1, qMin(walk.left - retired, walk.served.served()));
    m_result.notes << (walk.left == 1
                           ? qf::tr("unit1.splanunservedone",
                                    "Quillfold: the server serves only one connection at once "
                                    "and leaves more clients waiting; the plan goes on with one "
                                    "client.")
                           : qf::tr("unit1.splanunserved",
                                    "Quillfold: the server serves only %1 connections at once "
                                    "and leaves more clients waiting; the plan goes on with %1 "
                                    "clients.")
                                 .arg(walk.left));
}

bool CopyPlanRun::gaveUpBusy(bool nothingListed)
{
    if (m_busyToTheEnd.isEmpty() || !nothingListed)
        return false;
    m_result.notes << qf::tr("unit1.splanbusygaveup",
                             "Quillfold: the server still turned every client away (%1) after "
                             "%2 more tries over %3 s; nothing could be planned. Try again "
                             "later.")
                          .arg(m_busyToTheEnd)
                          .arg(kBusyTries)
                          .arg(m_busyWaitedMs / 1000);
    return true;
}

bool CopyPlanRun::tryAgainLater(TreeWalk &walk, const QString &folder, const QString &answer)
{
    if (walk.busyTries >= kBusyTries) {
        m_busyToTheEnd = answer;
        return false;
    }
    const int waitMs = kFirstBusyWaitMs << walk.busyTries;
    ++walk.busyTries;
    m_busyWaitedMs += waitMs;
    walk.retryAtMs = steadyMs() + waitMs;
    walk.pending.prepend(folder);
    m_result.notes << qf::tr("unit1.splanbusywait",
                             "Quillfold: the server turned every client away (%1); the plan "
                             "tries again in %2 s with a new client (try %3 of %4).")
                          .arg(answer)
                          .arg(waitMs / 1000)
                          .arg(walk.busyTries)
                          .arg(kBusyTries);
    return true;
}

void CopyPlanRun::endListers()
{
    if (m_checker) {
        m_checker->client->endInput();
        m_checker->client->finish();
        m_checker.reset();
    }
    for (const std::unique_ptr<Lister> &lister : m_listers)
        lister->client->endInput();
    for (const std::unique_ptr<Lister> &lister : m_listers)
        lister->client->finish();
    m_listers.clear();
}

bool CopyPlanRun::listFolder(Lister &lister, const QString &folder, FolderListing *listing,
                             QString *question)
{
    const QString path = remoteFolderPath(m_result.request.remoteFolder, folder);
    const QByteArray listedAs = listedPath(m_server, path);
    ListingAnswer answer(listedAs, m_server);
    QStringList lines;
    if (lister.linesSent == 0)
        lines << QLatin1String(kRelayAnswersLine);
    {
        std::lock_guard lock(lister.answerMutex);
        lister.answerLine = lister.linesSent + int(lines.size());
        lister.answer = &answer;
    }
    lines << scriptLine("ls", path);
    lister.linesSent += int(lines.size());
    const ClientSession::LinesRun run = lister.client->runLines(lines);
    {
        std::lock_guard lock(lister.answerMutex);
        lister.answer = nullptr;
    }
    if (m_control->cancel.load())
        return false;
    // A question ends the client, and the line it came in may have ended before the output
    // did: either way the client lists nothing more, and its notice says why.
    if (!run.allEnded || !lister.client->questionNotice().isEmpty()) {
        lister.client->finish();
        *question = lister.client->questionNotice();
        return false;
    }
    const ListingReport report = readListing(run.output, answer, listedAs);
    listing->listed = report.listed;
    listing->entries = report.entries;
    listing->doubt = report.doubt;
    if (!report.listed) {
        listing->turnedAway = turnedAwayLine(report.errorLines);
        listing->failure = listing->turnedAway.value_or(listingFailure(report));
    }
    return true;
}

bool CopyPlanRun::settleListing(TreeWalk &walk, const QString &folder, FolderListing listing)
{
    // A lister the server turned away ends, as long as another is left, and its folder goes
    // back to the others. The last one stays: its folder's failure stands, and it lists the
    // rest of the plan, as a single client would.
    if (listing.turnedAway && walk.left > 1) {
        --walk.left;
        walk.pending.prepend(folder);
        m_result.notes << (walk.left == 1
                               ? qf::tr("unit1.splanturnedawayone",
                                        "Quillfold: the server turned a client away (%1); "
                                        "the plan goes on with one client.")
                                     .arg(*listing.turnedAway)
                               : qf::tr("unit1.splanturnedaway",
                                        "Quillfold: the server turned a client away (%1); "
                                        "the plan goes on with %2 clients.")
                                     .arg(*listing.turnedAway)
                                     .arg(walk.left));
        return false;
    }
    // The last lister: a while later a new client tries again, a few times.
    if (listing.turnedAway && tryAgainLater(walk, folder, *listing.turnedAway))
        return false;
    if (listing.listed)
        walk.pending += walk.deeper(folder, listing.entries);
    walk.listings.insert(folder, std::move(listing));
    return true;
}

void CopyPlanRun::walkWith(Lister &lister, TreeWalk &walk)
{
    std::unique_lock lock(walk.mutex);
    // A client the server has not answered yet takes no folder: a server that queues
    // connections may leave it waiting for long, and the others would wait for its folder.
    // One that ended or asked a question at its start takes one, as it always did.
    const auto answered = [&lister] {
        return lister.client->firstAnswerMs() >= 0 || lister.client->outputEnded();
    };
    const auto ready = [&] {
        return walk.done() || lister.unserved || (!walk.pending.isEmpty() && answered());
    };
    // The lister was counted idle when it was launched.
    for (bool goOn = true; goOn;) {
        while (!ready())
            walk.changed.wait_for(lock, answered() ? kIdlePoll : kAnswerPoll);
        --walk.idle;
        if (walk.done() || lister.unserved)
            break;
        const QString folder = walk.pending.takeFirst();
        ++walk.busy;
        lock.unlock();
        try {
            FolderListing listing;
            QString question;
            const bool listed = listFolder(lister, folder, &listing, &question);
            lock.lock();
            --walk.busy;
            walk.served.lineEnded(lister.id, steadyMs());
            if (!listed) {
                if (!question.isEmpty() && !m_result.notes.contains(question))
                    m_result.notes << question;
                walk.stop = true;
                break;
            }
            goOn = settleListing(walk, folder, std::move(listing));
        } catch (...) {
            if (!lock.owns_lock()) {
                lock.lock();
                --walk.busy;
            }
            // What a lister threw ends the plan, and the other listers with it.
            if (!walk.failure)
                walk.failure = std::current_exception();
            m_control->cancel.store(true);
            walk.stop = true;
            break;
        }
        if (goOn)
            ++walk.idle;
        walk.changed.notify_all(); // new folders, or one handed back
    }
    --walk.alive;
    walk.served.left(lister.id);
    // The client leaves its prompt, and the server's worker it holds.
    lister.client->endInput();
    walk.changed.notify_all();
}

std::optional<QHash<QString, CopyPlanRun::FolderListing>>
CopyPlanRun::listTree(const QStringList &roots, const Deeper &deeper)
{
    TreeWalk walk(deeper);
    walk.pending = roots;
    walk.left = m_clients;
    std::vector<std::thread> threads;
    std::unique_lock lock(walk.mutex);
    // A new lister starts whenever more folders wait than listers do, up to the listers the
    // plan may still use; after the server turned the last one away, once it is time to try
    // again.
    const auto wantsLister = [this, &walk] {
        return walk.pending.size() > walk.idle && walk.alive < walk.left && !walk.stop &&
               steadyMs() >= walk.retryAtMs;
    };
    while (!walk.done()) {
        if (m_control->cancel.load()) {
            walk.stop = true;
            break;
        }
        retireUnserved(walk);
        if (!wantsLister()) {
            walk.changed.wait_for(lock, std::chrono::milliseconds(50),
                                  [&] { return walk.done() || wantsLister(); });
            continue;
        }
        lock.unlock();
        QString failure;
        std::unique_ptr<Lister> lister = startLister(&failure);
        lock.lock();
        if (!lister) {
            m_result.notes << failure;
            walk.stop = true;
            break;
        }
        lister->id = walk.launched;
        walk.served.waiting(lister->id, steadyMs());
        walk.listers.push_back(lister.get());
        m_listers.push_back(std::move(lister));
        ++walk.launched;
        ++walk.alive;
        ++walk.idle;
        threads.emplace_back(&CopyPlanRun::walkWith, this, std::ref(*m_listers.back()),
                             std::ref(walk));
    }
    // Every folder was listed unless something stopped the walk; the listers left wait for
    // a folder and end now.
    const bool whole = !walk.stop;
    walk.stop = true;
    walk.changed.notify_all();
    lock.unlock();
    for (std::thread &thread : threads)
        thread.join();
    if (walk.failure)
        std::rethrow_exception(walk.failure);
    if (!whole || m_control->cancel.load())
        return std::nullopt;
    return std::move(walk.listings);
}

void CopyPlanRun::takeListings(CopyPlan &plan, QStringList next,
                               const QHash<QString, FolderListing> &listings, const Deeper &take)
{
    // Level by level, in the order of the folders, however the listers' turns fell: the
    // plan is the same whichever lister listed what.
    while (!next.isEmpty()) {
        QStringList deeper;
        QStringList failed;
        for (const QString &folder : std::as_const(next)) {
            const FolderListing &listing = listings.value(folder);
            if (!listing.doubt.isEmpty())
                plan.doubts.append({folder, listing.doubt});
            if (listing.listed)
                deeper << take(folder, listing.entries);
            else
                failed << folder;
        }
        for (const QString &folder : std::as_const(failed))
            plan.skipTree(folder, listings.value(folder).failure);
        next = deeper;
    }
}

bool CopyPlanRun::planDownload()
{
    CopyPlan &plan = m_result.plan;
    // The selected entries come from the list, which the client made moments ago; a folder
    // gone since then fails its listing and is reported, a file gone fails its download.
    QStringList next = addRemoteListing(plan, QString(), m_result.request.remoteEntries);
    const auto listings = listTree(next, remoteFoldersToDownload);
    if (!listings)
        return false;
    takeListings(plan, next, *listings,
                 [&plan](const QString &folder, const QList<RemoteEntry> &entries) {
                     return addRemoteListing(plan, folder, entries);
                 });
    if (gaveUpBusy(plan.items.isEmpty()))
        return false;
    markLocalTargets(plan, m_result.request.localFolder);
    return true;
}

bool CopyPlanRun::planUpload()
{
    CopyPlan &plan = m_result.plan;
    for (const QString &path : m_result.request.localPaths) {
        addLocalTree(plan, path, QFileInfo(path).fileName(), &m_control->cancel);
        if (m_control->cancel.load())
            return false;
    }
    const RemoteFoldersToList foldersToList(plan);
    const auto listings = listTree({QString()}, foldersToList);
    if (!listings)
        return false;
    const FolderListing &top = listings->value(QString());
    if (!top.doubt.isEmpty())
        plan.doubts.append({m_result.request.remoteFolder, top.doubt});
    if (gaveUpBusy(!top.listed))
        return false;
    if (!top.listed) {
        m_result.notes << qf::tr("unit1.snolisting",
                                 "Quillfold: the folder %1 could not be listed:")
                              .arg(visibleText(m_result.request.remoteFolder));
        m_result.notes << top.failure;
        return false;
    }
    QHash<QString, QList<RemoteEntry>> remote{{QString(), top.entries}};
    takeListings(plan, foldersToList(QString(), top.entries), *listings,
                 [&](const QString &folder, const QList<RemoteEntry> &entries) {
                     remote.insert(folder, entries);
                     return foldersToList(folder, entries);
                 });
    if (!checkUnseenTargets(remote, foldersToList))
        return false;
    markRemoteTargets(plan, remote);
    return true;
}

std::optional<TargetCheck> CopyPlanRun::checkTarget(const QString &relative)
{
    if (!m_checker) {
        QString failure;
        m_checker = startLister(&failure);
        if (!m_checker) {
            m_result.notes << failure;
            return std::nullopt;
        }
    }
    const QString path = remoteFolderPath(m_result.request.remoteFolder, relative);
    const ClientSession::LinesRun run = m_checker->client->runLines({scriptLine("propget", path)});
    if (m_control->cancel.load())
        return std::nullopt;
    if (!run.allEnded || !m_checker->client->questionNotice().isEmpty()) {
        m_checker->client->finish();
        const QString question = m_checker->client->questionNotice();
        if (!question.isEmpty() && !m_result.notes.contains(question))
            m_result.notes << question;
        return std::nullopt;
    }
    return readTargetCheck(decodeRaw(run.output), path);
}

bool CopyPlanRun::checkUnseenTargets(QHash<QString, QList<RemoteEntry>> &remote,
                                     const RemoteFoldersToList &foldersToList)
{
    CopyPlan &plan = m_result.plan;
    QSet<QString> checked;
    for (;;) {
        const QStringList unseen = unseenRemoteTargets(plan, remote, checked);
        if (unseen.isEmpty())
            return true;
        QStringList folders;
        for (const QString &relative : unseen) {
            checked.insert(relative);
            const std::optional<TargetCheck> check = checkTarget(relative);
            if (!check)
                return false;
            switch (check->found) {
            case TargetCheck::Found::Nothing:
                break;
            case TargetCheck::Found::File:
                addCheckedTarget(remote, relative, false, check->modified);
                break;
            case TargetCheck::Found::Folder:
                addCheckedTarget(remote, relative, true);
                folders << relative;
                break;
            case TargetCheck::Found::Unknown:
                plan.skipTree(relative, qf::tr("unit1.scopyunchecked",
                                               "not in the server's listing, and the server's "
                                               "answer about it is not known (%1)")
                                            .arg(check->reason));
                break;
            }
        }
        // A folder the listing left out is listed itself: what it holds is then known.
        QStringList toList;
        for (const QString &folder : std::as_const(folders)) {
            if (!expandsAsPattern(folder))
                toList << folder;
        }
        if (toList.isEmpty())
            continue;
        const auto listings = listTree(toList, foldersToList);
        if (!listings)
            return false;
        takeListings(plan, toList, *listings,
                     [&](const QString &folder, const QList<RemoteEntry> &entries) {
                         remote.insert(folder, entries);
                         return foldersToList(folder, entries);
                     });
    }
}

void CopyPlanRun::run()
{
    const QString failure = failureOf([this] {
        m_hub->runStep([](RunView &view) { view.copyPlanStartUI(); });
        m_result.complete = m_result.request.download ? planDownload() : planUpload();
    });
    if (!failure.isNull()) {
        m_result.complete = false;
        m_result.notes << failureNote(failure);
    }
    endListers();
    m_hub->runStep([this](RunView &view) { view.copyPlanned(m_result); });
}

} // namespace qf
