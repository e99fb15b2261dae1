#pragma once

// Reads a client session of the tests the way a run does, batch by batch.

#include "clientsession.h"

#include <QByteArray>

namespace qf::test {

// Reads the session's batches until its output ends and returns all of it; once the
// output shows the download of slow.bin under way (its progress dots), the run is
// cancelled through `control`.
inline QByteArray readCancellingDuringSlowDownload(ClientSession &client, RunControl &control)
{
    QByteArray output;
    for (;;) {
        const ClientSession::Batch batch = client.nextBatch();
        output += batch.output;
        if (output.contains("slow.bin") && output.contains("[."))
            control.cancel.store(true);
        if (batch.finished)
            return output;
    }
}

} // namespace qf::test
