#include "copyplanrun.h"

#include "argquote.h"
#include "error.h"
#include "listingparse.h"
#include "runhub.h"
#include "runview.h"
#include "translation.h"

#include <QFileInfo>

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

CopyPlanRun::Lister *CopyPlanRun::lister(int index)
{
    if (index < int(m_listers.size()))
        return m_listers.at(size_t(index)).get();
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
                            QStringList *failed)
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
        if (report.listed)
            listed.insert(folder, report.entries);
        else
            failed->append(folder + QLatin1Char('\n') + listingFailure(report));
    }
    return true;
}

std::optional<QHash<QString, QList<RemoteEntry>>>
CopyPlanRun::listFolders(const QStringList &folders, QStringList *failed)
{
    QHash<QString, QList<RemoteEntry>> listed;
    const qsizetype perRound = qsizetype(kFoldersPerRound) * m_clients;
    for (qsizetype first = 0; first < folders.size(); first += perRound) {
        const QStringList round = folders.mid(first, perRound);
        // The round is shared out evenly, each lister's share in the order of the folders.
        const int listers = int(qMin<qsizetype>(m_clients, round.size()));
        const qsizetype each = (round.size() + listers - 1) / listers;
        std::vector<ListedShare> shares(static_cast<size_t>(listers));
        for (int i = 0; i < listers; ++i) {
            shares[size_t(i)].folders = round.mid(i * each, each);
            if (!shares[size_t(i)].folders.isEmpty() && !lister(i))
                return std::nullopt;
        }
        // What a lister's share threw ends the plan, and the other listers with it.
        std::vector<std::exception_ptr> failures(static_cast<size_t>(listers));
        const auto listOne = [this, &shares, &failures](int i) {
            try {
                listShare(*m_listers.at(size_t(i)), shares[size_t(i)]);
            } catch (...) {
                failures[size_t(i)] = std::current_exception();
                m_control->cancel.store(true);
            }
        };
        std::vector<std::thread> helpers;
        for (int i = 1; i < listers; ++i) {
            if (!shares[size_t(i)].folders.isEmpty())
                helpers.emplace_back(listOne, i);
        }
        listOne(0); // the first share on this thread
        for (std::thread &helper : helpers)
            helper.join();
        for (const std::exception_ptr &failure : failures) {
            if (failure)
                std::rethrow_exception(failure);
        }
        for (ListedShare &share : shares) {
            if (share.lister && !readShare(share, listed, failed))
                return std::nullopt;
        }
    }
    return listed;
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
