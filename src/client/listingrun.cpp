/*
 * Lists one remote folder on a worker thread and shows the result through window steps. run()
 * gives a client session the lines of listingLines(), gathers the client's output and, through the
 * error sink, the pieces for the listing line, and has readListing() make m_listing from both. The
 * steps go out in a fixed order: start, list, notes, end. The hub is not owned and must outlive
 * the run.
 */
#include "listingrun.h"

#include "argquote.h"
#include "certificaterejection.h"
#include "error.h"
#include "listinganswer.h"
#include "rawtext.h"
#include "runhub.h"
#include "runview.h"
#include "translation.h"

namespace qf {

ListingRun::ListingRun(RunHub *hub, std::shared_ptr<RunControl> control, QString folder,
                       QString server, quint64 serial)
    : m_folder(std::move(folder)), m_server(std::move(server)), m_serial(serial), m_hub(hub),
      m_control(std::move(control))
{
}

void ListingRun::showStart()
{
    m_hub->runStep([](RunView &view) { view.listingStartUI(); });
}

void ListingRun::showListing()
{
    // runStep() holds the worker until the step has run, so the window can read m_listing by
    // reference without it changing.
    m_hub->runStep([this](RunView &view) { view.listingFillList(m_folder, m_serial, m_listing); });
}

void ListingRun::showEnd()
{
    m_hub->runStep([](RunView &view) { view.listingEndUI(); });
}

QStringList ListingRun::listingLines(const QString &folder)
{
    // kListingLine is the place of the `ls` line in this list, counted from 0; the two must change
    // together.
    return {QLatin1String(kRelayAnswersLine), scriptLine("ls", folder)};
}

void ListingRun::run()
{
    QStringList notes;
    const QString failure = failureOf([&] {
        showStart();
        const QByteArray path = listedPath(m_server, m_folder);
        // Declared before the client, so it is destroyed after it: the client's error sink holds a
        // reference to it.
        ListingAnswer answer(path, m_server);
        ClientSession client(m_server, listingLines(m_folder), false, m_control);
        client.setErrorSink([&answer](int line, QByteArrayView piece) {
            if (line == kListingLine)
                answer.feed(piece);
        });
        QByteArray output;
        if (client.start()) {
            output = client.readAll();
            client.finish();
            if (const auto rejection = findCertificateRejection(output))
                m_hub->runStep([server = m_server, r = *rejection](RunView &view) {
                    view.certificateRejected(server, r);
                });
        } else {
            notes << client.startFailureNote();
        }
        // Read once, so that the decisions below agree even if a cancel comes in meanwhile.
        const bool cancelled = m_control->cancel.load();
        m_listing = readListing(output, answer, path);
        if (cancelled)
            m_listing = ListingReport(); // whatever came before the cancel is not the folder
        if (!client.questionNotice().isEmpty())
            notes << client.questionNotice();
        if (!m_listing.listed && !output.isEmpty() && !cancelled) {
            notes << qf::tr("unit1.snolisting", "Quillfold: the folder %1 could not be listed:")
                         .arg(visibleText(m_folder));
            notes << m_listing.errorLines;
        }
        if (!m_listing.doubt.isEmpty())
            notes << qf::tr("unit1.slistingdoubt",
                            "Quillfold: the list of %1 may be incomplete: %2.")
                         .arg(visibleText(m_folder), m_listing.doubt);
        showListing();
    });
    if (!failure.isNull())
        notes << qf::tr("unit1.slistingfailed", "Quillfold: the listing of %1 failed: %2")
                     .arg(visibleText(m_folder), failure);
    if (!notes.isEmpty())
        m_hub->runStep([notes](RunView &view) { view.noteLines(notes); });
    // Outside failureOf(), so the window gets its end step after a failure too.
    showEnd();
}

} // namespace qf
