#include "copyplanrun.h"

#include "argquote.h"
#include "error.h"
#include "listingparse.h"
#include "runhub.h"
#include "runview.h"
#include "transferqueue.h"
#include "translation.h"

#include <QFileInfo>

#include <algorithm>
#include <thread>

namespace qf {

namespace {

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

CopyPlanRun::Lister *CopyPlanRun::newLister()
{
    auto lister = std::make_unique<Lister>();
    auto client = std::make_unique<ClientSession>(m_server, false, m_control);
    client->setErrorSink([answers = lister.get()](int line, QByteArrayView piece) {
        std::lock_guard lock(answers->answersMutex);
        if (ListingAnswer *answer = answers->answers.value(line))
            answer->feed(piece);
    });
    if (!client->start()) {
        m_result.notes << qf::tr("unit1.snoclient",
                                 "Quillfold: the client \"cadaver\" could not be started: %1")
                              .arg(client->errorText());
        return nullptr;
    }
    lister->client = std::move(client);
    m_listers.push_back(std::move(lister));
    return m_listers.back().get();
}

std::vector<CopyPlanRun::Lister *> CopyPlanRun::listersFor(qsizetype folders)
{
    std::vector<Lister *> listers;
    for (const std::unique_ptr<Lister> &lister : m_listers) {
        if (!lister->turnedAway && qsizetype(listers.size()) < folders)
            listers.push_back(lister.get());
    }
    // A lister the server turned away is not replaced: the server said it wants fewer.
    while (int(m_listers.size()) < m_clients && qsizetype(listers.size()) < folders) {
        Lister *lister = newLister();
        if (!lister)
            return {};
        listers.push_back(lister);
    }
    return listers;
}

void CopyPlanRun::endListers()
{
    for (const std::unique_ptr<Lister> &lister : m_listers)
        lister->client->endInput();
    for (const std::unique_ptr<Lister> &lister : m_listers)
        lister->client->finish();
    m_listers.clear();
}

void CopyPlanRun::listShare(Lister &lister, ListedShare &share)
{
    const QString &remote = m_result.request.remoteFolder;
    QStringList lines;
    if (lister.linesSent == 0)
        lines << QLatin1String(kRelayAnswersLine);
    {
        std::lock_guard lock(lister.answersMutex);
        lister.answers.clear();
        for (const QString &folder : share.folders) {
            const QString path = remoteFolderPath(remote, folder);
            share.answers.push_back(std::make_unique<ListingAnswer>(listedPath(m_server, path)));
            lister.answers.insert(lister.linesSent + int(lines.size()), share.answers.back().get());
            lines << scriptLine("ls", path);
        }
    }
    lister.linesSent += int(lines.size());
    share.lister = &lister;
    share.run = lister.client->runLines(lines);
    std::lock_guard lock(lister.answersMutex);
    lister.answers.clear();
}

bool CopyPlanRun::readShare(ListedShare &share, QHash<QString, QList<RemoteEntry>> &listed,
                            QStringList *failed, QStringList *retry)
{
    if (m_control->cancel.load())
        return false;
    ClientSession &client = *share.lister->client;
    if (!share.run.allEnded) {
        client.finish();
        if (!client.questionNotice().isEmpty()) {
            if (!m_result.notes.contains(client.questionNotice()))
                m_result.notes << client.questionNotice();
            return false;
        }
    }
    // Each folder's part of the output begins with a header that names it: the output can
    // be read once for each.
    const QString &remote = m_result.request.remoteFolder;
    for (qsizetype i = 0; i < share.folders.size(); ++i) {
        const QString &folder = share.folders.at(i);
        const QByteArray path = listedPath(m_server, remoteFolderPath(remote, folder));
        const ListingReport report = readListing(share.run.output, *share.answers.at(i), path);
        if (!report.doubt.isEmpty())
            m_result.plan.doubts.append({folder.isEmpty() ? remote : folder, report.doubt});
        if (report.listed) {
            listed.insert(folder, report.entries);
        } else if (const std::optional<QString> why = turnedAwayLine(report.errorLines)) {
            retry->append(folder + QLatin1Char('\n') + *why);
        } else {
            failed->append(folder + QLatin1Char('\n') + listingFailure(report));
        }
    }
    return true;
}

std::optional<QHash<QString, QList<RemoteEntry>>>
CopyPlanRun::listFolders(const QStringList &folders, QStringList *failed)
{
    QHash<QString, QList<RemoteEntry>> listed;
    QStringList pending = folders;
    while (!pending.isEmpty()) {
        const QStringList round = pending.mid(0, qsizetype(kFoldersPerRound) * m_clients);
        pending.remove(0, round.size());
        const std::vector<Lister *> listers = listersFor(round.size());
        if (listers.empty())
            return std::nullopt;
        // The round is shared out evenly, each lister's share in the order of the folders.
        const qsizetype each =
            (round.size() + qsizetype(listers.size()) - 1) / qsizetype(listers.size());
        std::vector<ListedShare> shares(listers.size());
        for (size_t i = 0; i < listers.size(); ++i)
            shares[i].folders = round.mid(qsizetype(i) * each, each);
        listShares(listers, shares);
        QStringList retry;
        std::vector<Lister *> away; // turned away in this round
        for (ListedShare &share : shares) {
            const qsizetype before = retry.size();
            if (share.lister && !readShare(share, listed, failed, &retry))
                return std::nullopt;
            if (retry.size() > before)
                away.push_back(share.lister);
        }
        if (retry.isEmpty())
            continue;
        // A lister the server turned away ends, as long as another is left, and the folders
        // go to the listers left. The last one stays: its folders' failure stands, and it
        // lists the rest of the plan, as a single client would.
        int left = int(std::count_if(m_listers.cbegin(), m_listers.cend(),
                                     [](const auto &lister) { return !lister->turnedAway; }));
        int ended = 0;
        for (Lister *lister : away) {
            if (left > 1) {
                lister->turnedAway = true;
                --left;
                ++ended;
            }
        }
        if (ended == 0) {
            *failed += retry;
            continue;
        }
        const QString reason = retry.first().section(QLatin1Char('\n'), 1);
        m_result.notes << (left == 1 ? qf::tr("unit1.splanturnedawayone",
                                              "Quillfold: the server turned a client away (%1); "
                                              "the plan goes on with one client.")
                                           .arg(reason)
                                     : qf::tr("unit1.splanturnedaway",
                                              "Quillfold: the server turned a client away (%1); "
                                              "the plan goes on with %2 clients.")
                                           .arg(reason)
                                           .arg(left));
        for (const QString &folder : std::as_const(retry))
            pending.prepend(folder.section(QLatin1Char('\n'), 0, 0));
    }
    return listed;
}

void CopyPlanRun::listShares(const std::vector<Lister *> &listers, std::vector<ListedShare> &shares)
{
    // What a lister's share threw ends the plan, and the other listers with it.
    std::vector<std::exception_ptr> failures(listers.size());
    const auto listOne = [this, &listers, &shares, &failures](size_t i) {
        try {
            listShare(*listers.at(i), shares.at(i));
        } catch (...) {
            failures.at(i) = std::current_exception();
            m_control->cancel.store(true);
        }
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < listers.size(); ++i) {
        if (!shares.at(i).folders.isEmpty())
            helpers.emplace_back(listOne, i);
    }
    listOne(0); // the first share on this thread
    for (std::thread &helper : helpers)
        helper.join();
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
}

bool CopyPlanRun::planDownload()
{
    CopyPlan &plan = m_result.plan;
    // The selected entries come from the list, which the client made moments ago; a folder
    // gone since then fails its listing and is reported, a file gone fails its download.
    QStringList next = addRemoteListing(plan, QString(), m_result.request.remoteEntries);
    QStringList failed;
    while (!next.isEmpty()) {
        failed.clear();
        const auto listed = listFolders(next, &failed);
        if (!listed)
            return false;
        QStringList deeper;
        for (const QString &folder : next) {
            if (listed->contains(folder))
                deeper << addRemoteListing(plan, folder, listed->value(folder));
        }
        for (const QString &failure : failed)
            plan.skipTree(failure.section(QLatin1Char('\n'), 0, 0),
                          failure.section(QLatin1Char('\n'), 1));
        next = deeper;
    }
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
    QStringList failed;
    auto listed = listFolders({QString()}, &failed);
    if (!listed)
        return false;
    if (!listed->contains(QString())) {
        m_result.notes << qf::tr("unit1.snolisting",
                                 "Quillfold: the folder %1 could not be listed:")
                              .arg(m_result.request.remoteFolder);
        m_result.notes << failed.value(0).section(QLatin1Char('\n'), 1);
        return false;
    }
    QHash<QString, QList<RemoteEntry>> listings = *listed;
    for (;;) {
        const QStringList next = remoteFoldersToList(plan, listings);
        if (next.isEmpty())
            break;
        failed.clear();
        listed = listFolders(next, &failed);
        if (!listed)
            return false;
        listings.insert(*listed);
        for (const QString &failure : failed) {
            const QString folder = failure.section(QLatin1Char('\n'), 0, 0);
            plan.skipTree(folder, failure.section(QLatin1Char('\n'), 1));
        }
    }
    markRemoteTargets(plan, listings);
    return true;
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
