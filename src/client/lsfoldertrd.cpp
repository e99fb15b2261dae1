#include "lsfoldertrd.h"

#include "argquote.h"
#include "listingparse.h"
#include "runhub.h"
#include "runview.h"
#include "translation.h"

namespace qf {

StartLSFolder::StartLSFolder(RunHub *hub, std::shared_ptr<RunControl> control, QString folder,
                             QString server)
    : Folder(std::move(folder)), Server(std::move(server)), m_hub(hub),
      m_control(std::move(control))
{
}

QString StartLSFolder::listingScript(const QString &folder)
{
    return QStringLiteral("cd ") + quoteArgument(folder) + QStringLiteral("\nls\n");
}

void StartLSFolder::StartUI()
{
    m_hub->runStep([](RunView &view) { view.listingStartUI(); });
}

void StartLSFolder::FillList()
{
    m_hub->runStep([this](RunView &view) { view.listingFillList(Folder, ResultLines); });
}

void StartLSFolder::EndUI()
{
    m_hub->runStep([](RunView &view) { view.listingEndUI(); });
}

void StartLSFolder::run()
{
    QStringList notes;
    try {
        StartUI();
        ClientSession client(Server, listingScript(Folder), false, m_control);
        QByteArray output;
        if (client.start()) {
            output = client.readAll();
            client.finish();
        } else {
            notes << qf::tr("unit1.snoclient", "Quillfold: the client \"cadaver\" could not be started: %1")
                         .arg(client.errorText());
        }
        const ListingReport report = readListingOutput(output);
        ResultLines = report.entries;
        if (!client.questionNotice().isEmpty())
            notes << client.questionNotice();
        if (!report.listed && !output.isEmpty() && !m_control->cancel.load()) {
            notes << qf::tr("unit1.snolisting", "Quillfold: the folder %1 could not be listed:").arg(Folder);
            notes << report.errorLines;
        }
        FillList();
    } catch (...) {
        // The run ends quietly; its end step below still brings the window back.
    }
    if (!notes.isEmpty())
        m_hub->runStep([notes](RunView &view) { view.noteLines(notes); });
    EndUI();
}

} // namespace qf
