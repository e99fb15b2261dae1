// Lists a folder of many files on a private WebDAV share, through the main window's
// listing run (from listRemoteFolder to the end of its last window step) and through the bare
// client given the plain `ls` line of the same folder, and prints medians, the ratio, the
// processor time of the program and the client, and the peak memory. Two folders hold the
// same files:
//   "big"                    a plain name;
//   "Tom & Jerry's (2023)"   a name with characters the client escapes and the server does
//                            not, where the window reads the server's own answer. The bare
//                            client's `ls` drops nothing there (the file names are longer
//                            than what it drops). Also timed: the bare client told to relay
//                            the answer as the window tells it (its error output thrown
//                            away), which splits the client's own share of the extra time.
//
//   bench_listing [--files N] [--runs R]      (defaults: 30000 files, 5 runs)
//
// It also prints the peak memory of a window that holds 100,000 entries: a process of
// its own (this program with --memory-entries N) takes the client's output and error
// output of a listing of such a folder as the window's listing run takes them (the error
// output in pieces as the client session hands them on), and fills and draws the list.
// The client itself needs minutes for that many entries, so its output is made here, line
// for line in the client's format, and its error output as Apache answers and the client
// relays it, made piece by piece while it is read so that it never stands whole.

#include "argquote.h"
#include "benchsupport.h"
#include "clientenvironment.h"
#include "listinganswer.h"
#include "listingparse.h"
#include "listingrun.h"
#include "mainwindow.h"
#include "remotelistmodel.h"
#include "runhub.h"
#include "testhome.h"
#include "windowdriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sys/resource.h>

using namespace qf;
using namespace qf::test;
using bench::median;
using bench::waitForEvents;

namespace {

const QString kPlainFolder = QStringLiteral("big");
const QString kPunctuatedFolder = QStringLiteral("Tom & Jerry's (2023)");

class TimedForm : public MainWindow
{
public:
    bool ended = false;
    void listingEndUI() override
    {
        MainWindow::listingEndUI();
        ended = true;
    }
};

QByteArray fileName(int index)
{
    return "file_" + QByteArray::number(index).rightJustified(6, '0') + ".txt";
}

// --- the client's output for the memory figure ----------------------------------------

// Apache's href of the folder of the memory figure, as it writes it in a multistatus.
const QByteArray kPunctuatedHref = "/dav/Tom%20&amp;%20Jerry's%20(2023)/";

// The request body the client relays before its PROPFIND.
const QByteArray kPropfindBody = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<propfind xmlns=\"DAV:\"><prop>\n"
                                 "<getcontentlength xmlns=\"DAV:\"/>\n"
                                 "<getlastmodified xmlns=\"DAV:\"/>\n"
                                 "<executable xmlns=\"http://apache.org/dav/props/\"/>\n"
                                 "<resourcetype xmlns=\"DAV:\"/>\n"
                                 "<checked-in xmlns=\"DAV:\"/>\n"
                                 "<checked-out xmlns=\"DAV:\"/>\n"
                                 "</prop></propfind>\n";

// The sizes of the blocks the client relays, in turn: those it read of Apache's answer to
// a listing of many files here (chunks of about 8 KiB, most read in two blocks).
constexpr std::array<qsizetype, 4> kBlockBytes = {4090, 3886, 4090, 3971};
// The client session hands the error output on in pieces of at most this many bytes.
constexpr qsizetype kPieceBytes = 256 * 1024;

// The client's error output while it relays bodies, made as it is handed on: blocks
// framed as the client frames them, cut into pieces of kPieceBytes wherever the cut falls.
// Holds no more than a response, a block and a piece at any time.
class RelayWriter
{
public:
    explicit RelayWriter(std::function<void(QByteArrayView)> take) : m_take(std::move(take)) {}

    void request(const QByteArray &body) { block("Body", body); }

    void answer(const QByteArray &bytes)
    {
        m_answer += bytes;
        while (m_answer.size() >= nextBlockSize()) {
            const qsizetype size = nextBlockSize();
            block("Read", m_answer.first(size));
            m_answer.remove(0, size);
            ++m_blocks;
        }
    }

    void finish()
    {
        if (!m_answer.isEmpty())
            block("Read", m_answer);
        m_answer.clear();
        while (!m_piece.isEmpty())
            handOn(m_piece.size());
    }

private:
    qsizetype nextBlockSize() const { return kBlockBytes[m_blocks % kBlockBytes.size()]; }

    void block(const char *word, QByteArrayView bytes)
    {
        m_piece += QByteArray(word) + " block (" + QByteArray::number(bytes.size()) + " bytes):\n[";
        m_piece += bytes;
        m_piece += "]\n";
        while (m_piece.size() >= kPieceBytes)
            handOn(kPieceBytes);
    }

    void handOn(qsizetype size)
    {
        m_take(QByteArrayView(m_piece).first(size));
        m_piece.remove(0, size);
    }

    std::function<void(QByteArrayView)> m_take;
    QByteArray m_answer;
    QByteArray m_piece;
    qsizetype m_blocks = 0; // answer blocks made
};

// One <D:response> as Apache writes it for a file (or, with `folder`, a collection).
QByteArray davResponse(const QByteArray &href, quint64 size, const QByteArray &modified,
                       bool folder)
{
    if (folder)
        return "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\" "
               "xmlns:g0=\"DAV:\" xmlns:g1=\"http://apache.org/dav/props/\">\n<D:href>" +
               href + "</D:href>\n<D:propstat>\n<D:prop>\n<lp1:getlastmodified>" + modified +
               "</lp1:getlastmodified>\n<lp1:resourcetype><D:collection/></lp1:resourcetype>\n"
               "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n"
               "<D:propstat>\n<D:prop>\n<g0:getcontentlength/>\n<g1:executable/>\n"
               "<g0:checked-in/>\n<g0:checked-out/>\n</D:prop>\n"
               "<D:status>HTTP/1.1 404 Not Found</D:status>\n</D:propstat>\n</D:response>\n";
    return "<D:response xmlns:lp1=\"DAV:\" xmlns:lp2=\"http://apache.org/dav/props/\" "
           "xmlns:g0=\"DAV:\">\n<D:href>" +
           href + "</D:href>\n<D:propstat>\n<D:prop>\n<lp1:getcontentlength>" +
           QByteArray::number(size) + "</lp1:getcontentlength>\n<lp1:getlastmodified>" + modified +
           "</lp1:getlastmodified>\n<lp2:executable>F</lp2:executable>\n<lp1:resourcetype/>\n"
           "</D:prop>\n<D:status>HTTP/1.1 200 OK</D:status>\n</D:propstat>\n"
           "<D:propstat>\n<D:prop>\n<g0:checked-in/>\n<g0:checked-out/>\n</D:prop>\n"
           "<D:status>HTTP/1.1 404 Not Found</D:status>\n</D:propstat>\n</D:response>\n";
}

// What the client prints on its standard output for the listing run of `folder` (a
// folder directly below the share, holding `entries` files), the columns in its order.
QByteArray clientListing(const QString &folder, int entries, const QByteArray &date)
{
    QByteArray output;
    for (const QString &line : ListingRun::listingLines(folder))
        output += "dav:/dav/> " + line.toUtf8() + '\n';
    output += "Listing collection `" + listedPath(QStringLiteral("http://127.0.0.1/dav/"), folder) +
              "': succeeded.\n";
    output.reserve(output.size() + qsizetype(entries) * 64 + 64);
    for (int i = 0; i < entries; ++i) {
        output += "        " + fileName(i).leftJustified(29, ' ') + ' ' +
                  QByteArray::number(1000 + i).rightJustified(10, ' ') + "  " + date + '\n';
    }
    return output + "dav:/dav/> \nConnection to `127.0.0.1' closed.\n";
}

// The peak resident memory of this process image in KiB. Not getrusage: the kernel counts
// the memory of the process that started this one, as it stood at the fork, into its peak.
long imagePeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The window's side of a listing of `entries` files, in this process alone. Prints the
// seconds the error output took to read (on the listing run's thread, while the client
// works) and the rest of the listing to take and show (after the client ended), and the
// peak memory before the listing and after it.
int measureMemory(int entries)
{
    MainWindow form;
    form.show();
    while (form.runHub()->liveRuns() > 0)
        waitForEvents();
    const long before = imagePeakKiB();

    const QString folder = "./" + kPunctuatedFolder;
    const QString server = QStringLiteral("http://127.0.0.1/dav/");
    const QByteArray path = listedPath(server, folder);
    // A time of an hour ago, as the server and as the client's columns give it.
    const QDateTime modified = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QByteArray httpDate =
        QLocale::c().toString(modified, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() +
        " GMT";
    const QByteArray columnDate =
        listingDate(modified, QDateTime::currentDateTime()).rightJustified(12).toLatin1();
    form.setCurrentRemoteFolder(folder);

    {
        // As the listing run holds them: the client's output, the answer read behind it,
        // the report, all until the list is filled.
        const QByteArray output = clientListing(folder, entries, columnDate);
        ListingAnswer answer(path, server);
        // The time the window spends on the error output, not the time it takes to make.
        qint64 readNanoseconds = 0;
        RelayWriter relay([&](QByteArrayView piece) {
            QElapsedTimer feeding;
            feeding.start();
            answer.feed(piece);
            readNanoseconds += feeding.nsecsElapsed();
        });
        relay.request(kPropfindBody);
        relay.answer("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<D:multistatus xmlns:D=\"DAV:\" "
                     "xmlns:ns1=\"http://apache.org/dav/props/\" xmlns:ns0=\"DAV:\">\n");
        relay.answer(davResponse(kPunctuatedHref, 0, httpDate, true));
        // In an order of the server's own, not the client's: 7919 has no factor in
        // common with a power of ten, so every index comes once.
        for (int i = 0; i < entries; ++i) {
            const int index = int((qint64(i) * 7919) % entries);
            relay.answer(
                davResponse(kPunctuatedHref + fileName(index), 1000 + index, httpDate, false));
        }
        relay.answer("</D:multistatus>\n");
        relay.finish();

        QElapsedTimer timer;
        timer.start();
        const ListingReport report = readListing(output, answer, path);
        if (!answer.usable() || !report.doubt.isEmpty()) {
            std::fprintf(stderr, "the answer was not taken: %s\n", qPrintable(answer.problem()));
            return 1;
        }
        form.listingFillList(folder, form.remotePane()->lastListingSerial(), report);
        remoteView(form)->scrollToBottom();
        for (int i = 0; i < 20; ++i)
            waitForEvents();
        std::printf("%.3f %.3f ", readNanoseconds / 1e9, timer.nsecsElapsed() / 1e9);
    }
    if (form.remotePane()->entryCount() != entries) {
        std::fprintf(stderr, "listed %d entries, expected %d\n", form.remotePane()->entryCount(),
                     entries);
        return 1;
    }
    std::printf("%ld %ld\n", before, imagePeakKiB());
    return 0;
}

// --- the timed listings ---------------------------------------------------------------

// Makes `name` below the share with `files` files and one more, "last_file.txt" (a name
// long enough for the client's own `ls` to list it in every folder of this benchmark).
void makeFolderOfFiles(test::DavServer &server, const QString &name, int files)
{
    server.makeFolder(name);
    const QString folder = server.shareDir() + '/' + name + '/';
    for (int i = 0; i < files; ++i) {
        QFile file(folder + QString::fromLatin1(fileName(i)));
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    server.makeFile(name + "/last_file.txt", "x"); // hands the folder to the server's user
}

// The processor time this process and its ended children have taken, in seconds.
double cpuSeconds()
{
    double seconds = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        seconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                   (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return seconds;
}

// The seconds a listing took, and the processor seconds the program and the client took
// for it: on these shared cores the first swings with what else runs, the second much less.
struct Timing
{
    double wall = -1;
    double cpu = -1;
};

// Lists `folder` through the window; wall stays -1 (having said why) when the window did
// not list `rows` entries or said something in its log about the listing (in the second
// folder it does whenever it could not read the server's answer).
Timing listThroughWindow(TimedForm &form, const QString &folder, int rows)
{
    form.setCurrentRemoteFolder(folder);
    while (form.runHub()->liveRuns() > 0)
        waitForEvents();
    const QString log = form.runPanel()->logText();
    form.ended = false;
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    form.listRemoteFolder();
    while (!form.ended)
        waitForEvents();
    const Timing timing{timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
    if (form.remotePane()->entryCount() != rows || form.runPanel()->logText() != log) {
        std::fprintf(stderr, "%s: listed %d entries, expected %d\n%s\n", qPrintable(folder),
                     form.remotePane()->entryCount(), rows, qPrintable(form.runPanel()->logText()));
        return {};
    }
    form.setCurrentRemoteFolder(".");
    return timing;
}

// Runs `script` through the bare client, its output read through a pipe as the window
// reads it, into `output`.
// What a person would type into the bare client: list the folder by its path.
QString bareListingScript(const QString &folder)
{
    return scriptLine("ls", folder) + QLatin1Char('\n');
}

Timing listBare(const QString &server, const QString &script, QByteArray &output)
{
    QProcess client;
    client.setProcessEnvironment(clientEnvironment());
    client.setStandardErrorFile(QProcess::nullDevice());
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    client.start(clientProgram(), clientArguments(server));
    client.waitForStarted();
    client.write(script.toUtf8());
    client.closeWriteChannel();
    output.clear();
    while (client.state() != QProcess::NotRunning || client.bytesAvailable() > 0) {
        client.waitForReadyRead(50);
        output += client.readAllStandardOutput();
    }
    return {timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu};
}

// Whether the bare client's `output` lists `rows` entries of `folder`; says so when not.
bool bareListed(const QString &server, const QString &folder, const QByteArray &output, int rows)
{
    const ListingReport report = readListingOutput(output, listedPath(server, folder));
    if (report.entries.size() == rows)
        return true;
    std::fprintf(stderr, "the bare client listed %d entries of %s, expected %d\n",
                 int(report.entries.size()), qPrintable(folder), rows);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--memory-entries") == 0) {
            // A home of its own, also when started by hand: the window keeps its geometry
            // in ~/.config.
            test::TestHome home;
            home.activate();
            qputenv("QT_QPA_PLATFORM", "offscreen");
            QApplication app(argc, argv);
            return measureMemory(std::atoi(argv[i + 1]));
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::Share share;
    test::DavServer &server = share.server;
    QApplication app(argc, argv);
    const int files = bench::intOption(app.arguments(), "--files", 30000);
    const int runs = bench::intOption(app.arguments(), "--runs", 5);
    if (!share.start())
        return 1;
    makeFolderOfFiles(server, kPlainFolder, files);
    makeFolderOfFiles(server, kPunctuatedFolder, files);

    TimedForm form;
    form.show();
    const QString plain = "./" + kPlainFolder;
    QList<double> viaForm;
    QList<double> bare;
    QList<double> viaFormCpu;
    QList<double> bareCpu;
    QByteArray output;
    for (int run = 0; run < runs; ++run) {
        const Timing window = listThroughWindow(form, plain, files + 1);
        if (window.wall < 0)
            return 1;
        const Timing client = listBare(server.url(), bareListingScript(plain), output);
        if (!bareListed(server.url(), plain, output, files + 1))
            return 1;
        viaForm << window.wall;
        bare << client.wall;
        viaFormCpu << window.cpu;
        bareCpu << client.cpu;
        std::printf("run %d: window %.3f s, bare client %.3f s\n", run + 1, viaForm.last(),
                    bare.last());
        std::fflush(stdout);
    }
    const double ratio = median(viaForm) / median(bare);
    std::printf("listing of %d files, median of %d runs\n", files + 1, runs);
    std::printf("  through the window: %.3f s\n", median(viaForm));
    std::printf("  bare client:        %.3f s\n", median(bare));
    std::printf("  ratio:              %.3f (goal <= 1.05)\n", ratio);
    std::printf("  processor time, program and client: %.3f s vs %.3f s, ratio %.3f\n",
                median(viaFormCpu), median(bareCpu), median(viaFormCpu) / median(bareCpu));
    std::fflush(stdout);

    const QString punctuated = "./" + kPunctuatedFolder;
    const QString relayScript = ListingRun::listingLines(punctuated).join('\n') + '\n';
    QList<double> punctuatedForm;
    QList<double> punctuatedBare;
    QList<double> relayingBare;
    QList<double> punctuatedFormCpu;
    QList<double> punctuatedBareCpu;
    QList<double> relayingBareCpu;
    for (int run = 0; run < runs; ++run) {
        const Timing window = listThroughWindow(form, punctuated, files + 1);
        if (window.wall < 0)
            return 1;
        const Timing client = listBare(server.url(), bareListingScript(punctuated), output);
        if (!bareListed(server.url(), punctuated, output, files + 1))
            return 1;
        const Timing relaying = listBare(server.url(), relayScript, output);
        if (!bareListed(server.url(), punctuated, output, files + 1))
            return 1;
        punctuatedForm << window.wall;
        punctuatedBare << client.wall;
        relayingBare << relaying.wall;
        punctuatedFormCpu << window.cpu;
        punctuatedBareCpu << client.cpu;
        relayingBareCpu << relaying.cpu;
        std::printf("run %d: window %.3f s, bare client %.3f s, bare client relaying %.3f s\n",
                    run + 1, punctuatedForm.last(), punctuatedBare.last(), relayingBare.last());
        std::fflush(stdout);
    }
    std::printf("listing of %d files in \"%s\", median of %d runs\n", files + 1,
                qPrintable(kPunctuatedFolder), runs);
    std::printf("  through the window (server's answer): %.3f s\n", median(punctuatedForm));
    std::printf("  bare client, plain ls:                %.3f s\n", median(punctuatedBare));
    std::printf("  ratio:                                %.3f (goal <= 1.5)\n",
                median(punctuatedForm) / median(punctuatedBare));
    std::printf("  bare client relaying the answer:      %.3f s (ratio %.3f to the plain ls)\n",
                median(relayingBare), median(relayingBare) / median(punctuatedBare));
    std::printf("  processor time, program and client: window %.3f s, bare client %.3f s "
                "(ratio %.3f), bare client relaying %.3f s\n",
                median(punctuatedFormCpu), median(punctuatedBareCpu),
                median(punctuatedFormCpu) / median(punctuatedBareCpu), median(relayingBareCpu));
    // Not the client's: the kernel counts this process's memory at the fork into the peak
    // of every process started from it.
    std::printf("  peak memory of the program: %ld KiB\n", bench::peakKiB());
    std::fflush(stdout);

    constexpr int kMemoryEntries = 100000;
    QProcess memory;
    memory.start(QCoreApplication::applicationFilePath(),
                 {"--memory-entries", QString::number(kMemoryEntries)});
    memory.waitForFinished(-1);
    const QList<QByteArray> figures = memory.readAllStandardOutput().trimmed().split(' ');
    if (memory.exitCode() != 0 || figures.size() != 4) {
        std::fprintf(stderr, "the memory measurement failed\n%s\n",
                     memory.readAllStandardError().constData());
        return 1;
    }
    std::printf("window holding %d entries read from the server's answer: peak %.1f MiB "
                "(%.1f MiB before the listing; goal <= 120 MiB); the answer read in %s s, "
                "taken and shown in %s s\n",
                kMemoryEntries, figures.at(3).toLong() / 1024.0, figures.at(2).toLong() / 1024.0,
                figures.at(0).constData(), figures.at(1).constData());
    return 0;
}
