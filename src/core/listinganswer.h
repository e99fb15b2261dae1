#pragma once

#include "listingparse.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QXmlStreamReader>

#include <optional>

// The server's own answer to a listing. Told `set debug httpbody`, the client writes the
// body of every request and answer on its error output, byte for byte, while its `ls`
// prints the entries in columns on its standard output. The columns cannot always be
// trusted: inside folders whose path holds characters the client escapes and the server
// does not, the client leaves short names out; it drops very long hrefs; names that end
// in blanks or hold line breaks cannot be read back from them. The server's multistatus
// has every entry with its exact name, size and date.

namespace qf {

// Takes the client's error output in pieces as they come and hands on the bytes of the
// answers it read, in order. Each block is framed "Read block (N bytes):" LF "[" N bytes
// "]" LF; request bodies ("Body block") and any other text are passed over.
class RelayedBodies
{
public:
    // The answer bytes found in `piece`, which may end anywhere inside a block.
    QByteArray feed(QByteArrayView piece);
    // At least one answer block came: the client relays answers.
    bool relayed() const { return m_relayed; }

private:
    enum class State
    {
        Header,  // reading the line that announces a block, or any other line
        Opening, // the "[" before the block's bytes
        Block,   // the block's bytes
        Closing, // the "]" and line feed after them
    };
    void endHeader();

    State m_state = State::Header;
    QByteArray m_header;
    qint64 m_left = 0;     // bytes of the block still to come
    bool m_answer = false; // the block is part of an answer (read), not of a request
    bool m_relayed = false;
    int m_closing = 0; // bytes of "]\n" seen
};

// One resource of a multistatus: its href as the server wrote it (entities resolved,
// percent-encoding kept) and the properties the server reported with a 2xx status.
struct DavResource
{
    QByteArray href;
    bool collection = false;
    quint64 size = 0;
    QDateTime modified; // invalid when the server gave none or none that can be read
    bool executable = false;
    friend bool operator==(const DavResource &, const DavResource &) = default;
};

// Reads a multistatus as its bytes come, one resource at a time: nothing but the resources
// read so far is kept, however large the answer.
class MultistatusReader
{
public:
    void addData(QByteArrayView bytes);
    // The resources completed since the last call.
    QList<DavResource> takeResources();
    // The document ended, well formed, with a multistatus as its root.
    bool complete() const { return m_complete; }
    // Why the answer cannot be read; empty while it can (though it may not be complete).
    QString problem() const { return m_problem; }

private:
    void readOn();
    void startElement();
    void endElement();

    QXmlStreamReader m_xml;
    QList<DavResource> m_done;
    std::optional<DavResource> m_resource; // inside a response
    DavResource m_propstat;                // properties of the propstat under way
    bool m_inPropstat = false;
    bool m_propstatOk = true;
    bool m_responseOk = true;
    QString m_property; // the property whose text is read, namespaced "DAV:getcontentlength"
    QString m_text;
    int m_depth = 0;
    bool m_rootSeen = false;
    bool m_complete = false;
    QString m_problem;
};

// A date as a server writes getlastmodified: "Tue, 15 Dec 2026 19:31:09 GMT" (the form
// WebDAV servers use), an ISO 8601 date (taken as UTC when it has no offset), or what Qt
// reads as an RFC 2822 date. Invalid for anything else.
QDateTime parseHttpDate(const QString &text);

// The date as the client's listing shows it, in local time: "Dec 15 09:36" for one of the
// last six months (30 days each; an hour ahead still counts), "Mar  5  2020" otherwise,
// "(unknown)" for none.
QString listingDate(const QDateTime &modified, const QDateTime &now);

// The path of an href as raw bytes, segment by segment: an absolute URL loses its scheme
// and host, "%xx" becomes its byte within each segment (so "%2F" stays inside its segment),
// the leading "/" gives no segment and a trailing "/" none either.
QList<QByteArray> hrefSegments(QByteArrayView href);

// The listing of the folder whose path is `folderPath` (decoded bytes, as listedPath()
// gives it) on the server at `serverAddress` from one answer: every direct child of the
// folder, in the client's order (folders first, each group by href). An href that names
// another server (scheme, host or port) is no child, whatever its path. Children whose
// names no script line can address ("/" or NUL inside, ".", "..", empty) and names that
// stand twice, a file's and a folder's alike, come back as unusable entries. Every piece of
// the client's error output during the listing goes to feed().
class ListingAnswer
{
public:
    ListingAnswer(QByteArray folderPath, const QString &serverAddress,
                  QDateTime now = QDateTime::currentDateTime());

    void feed(QByteArrayView errorOutput);

    // The client relayed an answer at all.
    bool relayed() const { return m_bodies.relayed(); }
    // The answer was read whole and speaks of the folder asked for: entries() is exact.
    bool usable() const;
    // Why the answer is not usable, for the log; empty when it is.
    QString problem() const;
    QList<RemoteEntry> entries() const;
    // The same, handing over what the answer holds: a listing of a hundred thousand
    // entries is not held twice.
    QList<RemoteEntry> takeEntries();

private:
    void take(const DavResource &resource);

    QList<QByteArray> m_folder;
    QString m_origin; // "scheme://host:port" of the server, as sameOrigin() compares them
    QDateTime m_now;
    RelayedBodies m_bodies;
    MultistatusReader m_reader;
    bool m_folderSeen = false;
    struct Child
    {
        QByteArray href;
        RemoteEntry entry;
    };
    QList<Child> m_children;

    static QList<RemoteEntry> entriesOf(QList<Child> children);
};

// The script line that makes the client relay the server's answers; for listing runs only,
// as it would relay every downloaded or uploaded file's bytes too.
inline constexpr char kRelayAnswersLine[] = "set debug httpbody";

// The listing of the folder at `folderPath` (decoded bytes) from the client's output and
// the answer it relayed meanwhile: the output's header tells whether the folder was listed;
// its entries are the answer's when that is usable (the columns are then not read at
// all), otherwise the columns', with report.doubt saying what they may lack there.
ListingReport readListing(const QByteArray &output, ListingAnswer &answer,
                          const QByteArray &folderPath);

// How many characters a name may have and still be left out of the client's own listing
// of the folder at `folderPath` (decoded bytes): the client escapes ! $ & ' ( ) * + , ; =
// : @ in the path it compares hrefs with, and servers that send them raw give hrefs two
// bytes shorter for each. 0 when the path holds none.
int droppedNameLength(QByteArrayView folderPath);

// The client drops every entry whose href reaches this many bytes.
inline constexpr qsizetype kLongestHref = 2048;
// Whether a child of the folder at `folderPath` (decoded bytes) may have an href that long.
bool mayHaveLongHrefs(QByteArrayView folderPath);

} // namespace qf
