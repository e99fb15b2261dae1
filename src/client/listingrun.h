#pragma once

#include "clientsession.h"
#include "listingparse.h"

#include <QString>
#include <QThread>

#include <memory>

namespace qf {

class RunHub;

// A listing run: lists one remote folder through a client of its own and hands the
// entries to the window.
class ListingRun : public QThread
{
    Q_OBJECT
public:
    ListingRun(RunHub *hub, std::shared_ptr<RunControl> control, QString folder, QString server,
               quint64 serial);

    // The lines a listing run gives its client: the listing line after the line that has
    // the client relay the server's own answer, which the entries are read from. The folder
    // is listed by its path: that works where changing into it does not (names with "(",
    // "'", "&" and the like on servers that leave them unescaped), and the listing's header
    // names the folder listed.
    static QStringList listingLines(const QString &folder);
    static constexpr int kListingLine = 1;

protected:
    void run() override;

private:
    const QString m_folder; // the remote folder, copied when the run was started
    const QString m_server; // the server address, copied at the same moment
    const quint64 m_serial; // counts the window's listing runs: a later run has a larger one
    ListingReport m_listing;

    void showStart();
    void showListing();
    void showEnd();

    RunHub *m_hub;
    std::shared_ptr<RunControl> m_control;
};

} // namespace qf
