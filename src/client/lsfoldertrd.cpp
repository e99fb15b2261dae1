/*
 * Runs `ls` on one remote folder in a thread of its own and passes the entries to the window.
 * run() collects two streams from the client, its output and the error pieces of the listing line,
 * and readListing() joins them into Result. Problems on the way are gathered as notes and shown
 * together near the end, after the list and before the end step.
 */
#include "lsfoldertrd.h"

#include "argquote.h"
#include "certificaterejection.h"
#include "error.h"
#include "listinganswer.h"
#include "runhub.h"
#include "runview.h"
#include "translation.h"

namespace qf {

StartLSFolder::StartLSFolder(RunHub *hub, std::shared_ptr<RunControl> control, QString folder,
                             QString server, quint64 serial)
    : Folder(std::move(folder)), Server(std::move(server)), Serial(serial), m_hub(hub),
      m_control(std::move(control))
{
}

QString StartLSFolder::listingScript(const QString &folder)
{
    // A single text closed by its own line feed, where listingLines() gives separate lines without
    // one.
    return scriptLine("ls", folder) + QLatin1Char('\n');
}

void StartLSFolder::StartUI()
{
    m_hub->runStep([](RunView &view) { view.listingStartUI(); });
}

void StartLSFolder::FillList()
{
    m_hub->runStep([this](RunView &view) { view.listingFillList(Folder, Serial, Result); });
}

void StartLSFolder::EndUI()
{
    m_hub->runStep([](RunView &view) { view.listingEndUI(); });
}

QStringList StartLSFolder::listingLines(const QString &folder)
{
    return {QLatin1String(kRelayAnswersLine), scriptLine("ls", folder)};
}

void StartLSFolder::run()
{
    QStringList notes;
    const QString failure = failureOf([&] {
        StartUI();
        const QByteArray path = listedPath(Server, Folder);
        ListingAnswer answer(path);
        ClientSession client(Server, listingLines(Folder), false, m_control);
        // Set before start(), so that no early piece is missed. Pieces that belong to other lines
        // are dropped, to keep them out of the answer the listing is read from.
        client.setErrorSink([&answer](int line, QByteArrayView piece) {
            if (line == kListingLine)
                answer.feed(piece);
        });
        QByteArray output;
        if (client.start()) {
            output = client.readAll();
            client.finish();
            if (const auto rejection = findCertificateRejection(output))
                m_hub->runStep([server = Server, r = *rejection](RunView &view) {
                    view.certificateRejected(server, r);
                });
        } else {
            notes << qf::tr("unit1.snoclient",
                            "Quillfold: the client \"cadaver\" could not be started: %1")
                         .arg(client.errorText());
        }
        const bool cancelled = m_control->cancel.load();
        // Reached even when the client did not start: the output is then empty, and the window
        // still gets a result.
        Result = readListing(output, answer, path);
        if (cancelled)
            Result = ListingReport(); // whatever came before the cancel is not the folder
        if (!client.questionNotice().isEmpty())
            notes << client.questionNotice();
        // Empty output leaves nothing to quote, and a cancelled listing is not a failed one, so
        // neither gets this note.
        if (!Result.listed && !output.isEmpty() && !cancelled) {
            notes << qf::tr("unit1.snolisting", "Quillfold: the folder %1 could not be listed:")
                         .arg(Folder);
            notes << Result.errorLines;
        }
        if (!Result.doubt.isEmpty())
            notes << qf::tr("unit1.slistingdoubt",
                            "Quillfold: the list of %1 may be incomplete: %2.")
                         .arg(Folder, Result.doubt);
        // Last inside failureOf(): a failure above skips it, and the window's list is not filled
        // from a half-made result.
        FillList();
    });
    // isNull() and not isEmpty(): a failure with an empty text still gets its note.
    if (!failure.isNull())
        notes << qf::tr("unit1.slistingfailed", "Quillfold: the listing of %1 failed: %2")
                     .arg(Folder, failure);
    if (!notes.isEmpty())
        m_hub->runStep([notes](RunView &view) { view.noteLines(notes); });
    EndUI();
}

} // namespace qf
