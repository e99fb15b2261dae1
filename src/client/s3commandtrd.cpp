#include "s3commandtrd.h"

#include "runhub.h"
#include "runview.h"
#include "textutil.h"
#include "translation.h"

#include <QStringDecoder>

namespace qf {

StartS3Command::StartS3Command(RunHub *hub, std::shared_ptr<RunControl> control, QString script,
                               QString server)
    : Script(std::move(script)), Server(std::move(server)), m_hub(hub),
      m_control(std::move(control))
{
}

QByteArray StartS3Command::logTail(const QByteArray &batch)
{
    // Bytes below 33 are the same characters in UTF-8 as in the text: the trimming and
    // the line breaks can be found before the batch is decoded.
    qsizetype end = batch.size();
    while (end > 0 && static_cast<unsigned char>(batch.at(end - 1)) < 33)
        --end;
    int breaks = 0;
    for (qsizetype i = end - 1; i >= 0; --i) {
        const char c = batch.at(i);
        if (c != '\n' && c != '\r')
            continue;
        if (++breaks > kLogLineLimit)
            return batch.mid(i + 1);
        if (c == '\n' && i > 0 && batch.at(i - 1) == '\r')
            --i; // a carriage return and line feed end one line
    }
    return batch;
}

QStringList StartS3Command::batchLines(const QString &batch)
{
    const QString text = trimControl(batch);
    if (text.isEmpty())
        return {};
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i; // a carriage return and line feed end one line
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

void StartS3Command::StartUI()
{
    m_hub->runStep([](RunView &view) { view.commandStartUI(); });
}

void StartS3Command::AppendLog()
{
    m_hub->runStep([this](RunView &view) { view.commandAppendLog(OutputLines); });
}

void StartS3Command::EndUI()
{
    m_hub->runStep([](RunView &view) { view.commandEndUI(); });
}

void StartS3Command::run()
{
    QStringList notes;
    bool uiStarted = false;
    try {
        ClientSession client(Server, Script, true, m_control);
        // The client starts up, a good part of a short run, while the window shows that
        // the run has begun; its output is read only after that.
        const bool started = client.start();
        StartUI();
        uiStarted = true;
        if (started) {
            // One decoder for the whole run, so a character split between two batches
            // is still read whole.
            QStringDecoder decoder(QStringDecoder::Utf8);
            for (;;) {
                const QByteArray batch = client.readBatch();
                if (batch.isEmpty())
                    break;
                const QByteArray tail = logTail(batch);
                if (tail.size() != batch.size())
                    decoder.resetState(); // what it carried belongs to the part left out
                OutputLines = batchLines(decoder.decode(tail));
                if (!OutputLines.isEmpty())
                    AppendLog();
            }
            client.finish();
            if (!client.questionNotice().isEmpty())
                notes << client.questionNotice();
        } else {
            notes << qf::tr("unit1.snoclient",
                            "Quillfold: the client \"cadaver\" could not be started: %1")
                         .arg(client.errorText());
        }
    } catch (...) {
        // The run ends quietly; its end step below still brings the window back.
    }
    if (!uiStarted)
        StartUI(); // the end step undoes what the start step did
    if (!notes.isEmpty())
        m_hub->runStep([notes](RunView &view) { view.noteLines(notes); });
    EndUI();
}

} // namespace qf
