#include "copyplanrun.h"

#include "argquote.h"
#include "error.h"
#include "listingparse.h"
#include "runhub.h"
#include "runview.h"
#include "translation.h"

#include <QFileInfo>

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

ClientSession *CopyPlanRun::lister()
{
    if (m_lister)
        return m_lister.get();
    auto client = std::make_unique<ClientSession>(m_server, false, m_control);
    client->setErrorSink([this](int line, QByteArrayView piece) {
        std::lock_guard lock(m_answersMutex);
        if (ListingAnswer *answer = m_answers.value(line))
            answer->feed(piece);
    });
    if (!client->start()) {
        m_result.notes << qf::tr("unit1.snoclient",
                                 "Quillfold: the client \"cadaver\" could not be started: %1")
                              .arg(client->errorText());
        return nullptr;
    }
    m_lister = std::move(client);
    return m_lister.get();
}

void CopyPlanRun::endLister()
{
    if (!m_lister)
        return;
    m_lister->endInput();
    m_lister->finish();
    m_lister.reset();
}

std::optional<QHash<QString, QList<RemoteEntry>>>
CopyPlanRun::listFolders(const QStringList &folders, QStringList *failed)
{
    QHash<QString, QList<RemoteEntry>> listed;
    const QString &remote = m_result.request.remoteFolder;
    for (qsizetype first = 0; first < folders.size(); first += kFoldersPerRound) {
        const QStringList part = folders.mid(first, kFoldersPerRound);
        ClientSession *client = lister();
        if (!client)
            return std::nullopt;
        QStringList lines;
        if (m_linesSent == 0)
            lines << QLatin1String(kRelayAnswersLine);
        std::vector<std::unique_ptr<ListingAnswer>> answers;
        {
            std::lock_guard lock(m_answersMutex);
            m_answers.clear();
            for (const QString &folder : part) {
                const QString path = remoteFolderPath(remote, folder);
                answers.push_back(std::make_unique<ListingAnswer>(listedPath(m_server, path)));
                m_answers.insert(m_linesSent + int(lines.size()), answers.back().get());
                lines << scriptLine("ls", path);
            }
        }
        m_linesSent += int(lines.size());
        const ClientSession::LinesRun run = client->runLines(lines);
        {
            std::lock_guard lock(m_answersMutex);
            m_answers.clear();
        }
        if (m_control->cancel.load())
            return std::nullopt;
        if (!run.allEnded) {
            client->finish();
            if (!client->questionNotice().isEmpty()) {
                m_result.notes << client->questionNotice();
                return std::nullopt;
            }
        }
        // Each folder's part of the output begins with a header that names it: the
        // output can be read once for each.
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QString &folder = part.at(i);
            const QByteArray path = listedPath(m_server, remoteFolderPath(remote, folder));
            const ListingReport report = readListing(run.output, *answers.at(i), path);
            if (!report.doubt.isEmpty())
                m_result.plan.doubts.append({folder.isEmpty() ? remote : folder, report.doubt});
            if (report.listed)
                listed.insert(folder, report.entries);
            else
                failed->append(folder + QLatin1Char('\n') + listingFailure(report));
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
    endLister();
    m_hub->runStep([this](RunView &view) { view.copyPlanned(m_result); });
}

} // namespace qf
