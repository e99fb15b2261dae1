/*
 * Rebuilds a folder's listing from the WebDAV answer that the client relays in its error output,
 * and falls back on the client's own printed listing when that answer cannot be used.
 * ListingAnswer::feed passes each piece through RelayedBodies, which cuts out the body bytes, and
 * MultistatusReader, which turns them into resources; take then keeps the folder's direct
 * children. Both stages hold their state between calls, so a piece may end anywhere. Once all
 * output is fed, readListing picks the source of the entries and words any doubt about them.
 */
#include "listinganswer.h"

#include "rawtext.h"
#include "translation.h"

#include <QHash>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>

namespace qf {

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kApacheProps = QStringLiteral("http://apache.org/dav/props/");

// A line that announces a block is short; anything longer is other text, passed over.
constexpr qsizetype kHeaderLimit = 200;
constexpr std::array<const char *, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The client shows the year instead of the time for dates older than this or further
// ahead than an hour.
constexpr qint64 kSixMonthsSeconds = 6LL * 30 * 24 * 60 * 60;
constexpr qint64 kAheadSeconds = 60 * 60;

// "Read block (123 bytes):" gives 123; -1 for any other line.
qint64 blockSize(QByteArrayView line, QByteArrayView word)
{
    const QByteArrayView head = "block (";
    const QByteArrayView tail = " bytes):";
    if (!line.startsWith(word) || !line.endsWith(tail))
        return -1;
    QByteArrayView digits = line.sliced(word.size());
    if (!digits.startsWith(head))
        return -1;
    // The line has been checked at both ends, so what is left between head and tail is the number:
    // "block (123 bytes):" leaves "123". An empty rest fails the conversion and gives -1.
    digits = digits.sliced(head.size()).chopped(tail.size());
    bool ok = false;
    const qint64 size = digits.toLongLong(&ok);
    // toLongLong accepts a leading sign, which a size in a header never counts as here, so "+5" is
    // refused as well.
    return ok && size >= 0 && !digits.startsWith('+') && !digits.startsWith('-') ? size : -1;
}

} // namespace

QDateTime parseHttpDate(const QString &text)
{
    // "Fri, 18 Dec 2026 04:20:50 GMT" gives six parts: weekday, day, month, year, time and zone.
    // The weekday is not compared with the date.
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    if (parts.size() == 6 && parts.at(5) == QLatin1String("GMT")) {
        const auto month = std::find_if(kMonths.begin(), kMonths.end(), [&](const char *m) {
            return parts.at(2) == QLatin1String(m);
        });
        const QTime time = QTime::fromString(parts.at(4), QStringLiteral("HH:mm:ss"));
        bool dayOk = false;
        bool yearOk = false;
        const int day = parts.at(1).toInt(&dayOk);
        const int year = parts.at(3).toInt(&yearOk);
        // An unknown month name leaves the iterator at the end, which makes month 13 and an
        // invalid date; the test below then passes the text on to the other formats.
        const QDate date(year, int(month - kMonths.begin()) + 1, day);
        if (month != kMonths.end() && dayOk && yearOk && date.isValid() && time.isValid())
            return QDateTime(date, time, QTimeZone::utc());
    }
    // ISO 8601 ("2026-12-18T04:20:50Z"), which some servers send; without an offset the
    // time is taken as UTC, as HTTP dates are.
    QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (iso.isValid()) {
        // Only the zone is replaced and the clock reading stays, so "2026-12-18T04:20:50" becomes
        // 04:20:50 UTC whatever zone this machine is in.
        if (iso.timeSpec() == Qt::LocalTime)
            iso.setTimeZone(QTimeZone::utc());
        return iso;
    }
    // The last attempt. When it fails too the result is an invalid QDateTime, which callers must
    // test for with isValid().
    return QDateTime::fromString(text.trimmed(), Qt::RFC2822Date);
}

namespace {

bool isOkStatus(const QString &statusLine)
{
    // "HTTP/1.1 200 OK"
    const QStringList parts = statusLine.simplified().split(QLatin1Char(' '));
    // Any code of the 2xx class counts, not just 200. A line without a code in second place counts
    // as a failure.
    return parts.size() >= 2 && parts.at(1).size() == 3 && parts.at(1).startsWith(QLatin1Char('2'));
}

QList<QByteArray> pathSegments(QByteArrayView path)
{
    QList<QByteArray> segments;
    for (const QByteArray &part : path.toByteArray().split('/'))
        segments << part;
    // One empty part is dropped at each end, so "/a/b/" and "a/b" give the same two segments and
    // "/" gives none. Empty parts in the middle stay, and "/a//b" does not equal "/a/b".
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    if (!segments.isEmpty() && segments.last().isEmpty())
        segments.removeLast();
    return segments;
}

// An href with a scheme ("http://host/..."), or one that names a host ("//host/...").
bool isUrl(QByteArrayView href)
{
    const qsizetype scheme = href.indexOf("://");
    return href.startsWith("//") || (scheme > 0 && !href.first(scheme).contains('/'));
}

// "scheme://host:port" of an address, the scheme and host in lower case and the port the
// scheme's own when none is given; empty when the address names no host.
QString originOf(const QString &address)
{
    const QUrl url(address.startsWith(QLatin1String("//")) ? QStringLiteral("http:") + address
                                                           : address);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == QLatin1String("https") ? 443 : 80);
    return scheme + QLatin1String("://") + url.host().toLower() + QLatin1Char(':') +
           QString::number(port);
}

} // namespace

// --- the client's relay ---------------------------------------------------------------

void RelayedBodies::endHeader()
{
    // "Read" blocks carry the answer. "Body" blocks are recognised too, though their bytes are
    // thrown away: they have to be stepped over by count, or their content would be searched for
    // headers.
    qint64 size = blockSize(m_header, "Read ");
    m_answer = size >= 0;
    if (!m_answer)
        size = blockSize(m_header, "Body ");
    m_header.clear();
    if (size < 0)
        return; // some other line
    m_left = size;
    m_state = State::Opening;
    // Set by the header alone, before any byte of the block has arrived. It stays set, and
    // readListing uses it to tell an answer that was not passed on from one that could not be
    // read.
    if (m_answer)
        m_relayed = true;
}

// Returns the answer bytes found in this piece, often none. A turn of the loop that consumes no
// byte changes the state instead, so the loop always comes to an end.
QByteArray RelayedBodies::feed(QByteArrayView piece)
{
    QByteArray answer;
    qsizetype at = 0;
    while (at < piece.size()) {
        switch (m_state) {
        case State::Header: {
            const qsizetype feed = piece.indexOf('\n', at);
            const qsizetype end = feed < 0 ? piece.size() : feed;
            // A header may be spread over several pieces and is collected here. Nothing is added
            // once it is over the limit, so a long line without a line feed cannot make it grow
            // past 401 bytes.
            if (m_header.size() <= kHeaderLimit)
                m_header += piece.sliced(at, std::min(end - at, kHeaderLimit + 1));
            at = end;
            if (feed >= 0) {
                ++at;
                endHeader();
            }
            break;
        }
        case State::Opening:
            // The client writes "[" right after the header; anything else is not a block.
            m_state = piece[at] == '[' ? State::Block : State::Header;
            // Only the bracket is consumed. Any other byte stays in place and is read again as the
            // start of the next line.
            if (m_state == State::Block)
                ++at;
            if (m_state == State::Block && m_left == 0)
                m_state = State::Closing;
            break;
        case State::Block: {
            // The block may go on beyond this piece: with 100 bytes left and 60 at hand, 60 are
            // taken and m_left keeps 40 for the next call. Bytes are counted and not searched, so
            // a "]" or a line feed in the content does not end the block.
            const qsizetype take = qsizetype(std::min<qint64>(m_left, piece.size() - at));
            if (m_answer)
                answer += piece.sliced(at, take);
            at += take;
            m_left -= take;
            if (m_left == 0) {
                m_state = State::Closing;
                m_closing = 0;
            }
            break;
        }
        case State::Closing:
            // "]" and a line feed; whatever stands there instead starts the next line.
            if ((m_closing == 0 && piece[at] == ']') || (m_closing == 1 && piece[at] == '\n')) {
                ++at;
                if (++m_closing == 2)
                    m_state = State::Header;
            } else {
                m_state = State::Header;
            }
            break;
        }
    }
    return answer;
}

// --- the multistatus ------------------------------------------------------------------

void MultistatusReader::addData(QByteArrayView bytes)
{
    // The first complete document, or the first problem, is final: whatever follows is dropped,
    // including the bodies of later blocks.
    if (bytes.isEmpty() || !m_problem.isEmpty() || m_complete)
        return;
    m_xml.addData(bytes.toByteArray());
    readOn();
}

QList<DavResource> MultistatusReader::takeResources()
{
    // Leaves m_done empty, so each resource is handed out once.
    return std::exchange(m_done, {});
}

// Reads as far as the data at hand allows. QXmlStreamReader reports running out of data as an
// error that it recovers from when more is added, so that one error must not be stored as a
// problem.
void MultistatusReader::readOn()
{
    while (!m_xml.atEnd()) {
        switch (m_xml.readNext()) {
        case QXmlStreamReader::StartElement:
            startElement();
            break;
        case QXmlStreamReader::EndElement:
            endElement();
            break;
        case QXmlStreamReader::Characters:
            // Text can arrive in several tokens, for instance when a piece ends in the middle of a
            // name, so it is appended until the element closes.
            if (!m_property.isEmpty())
                m_text += m_xml.text();
            break;
        case QXmlStreamReader::EntityReference:
            // The reader leaves out what it cannot resolve: a name would come out shorter
            // than the server meant it, and actions would hit another entry.
            m_problem = qf::tr("unit1.sanswerentity",
                               "the answer uses the entity \"&%1;\" without declaring it")
                            .arg(visibleText(m_xml.name().toString()));
            break;
        default:
            break;
        }
        if (!m_problem.isEmpty())
            return;
    }
    if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
        return; // more may come
    if (m_xml.hasError())
        m_problem = m_xml.errorString();
    else if (m_rootSeen && m_depth == 0)
        m_complete = true;
}

// Opens the context for what follows: a response at depth 2 starts a new resource, a propstat
// inside it starts a separate set of values, and a wanted property starts collecting text.
// Elements outside a response are ignored.
void MultistatusReader::startElement()
{
    ++m_depth;
    const QStringView ns = m_xml.namespaceUri();
    const QStringView name = m_xml.name();
    if (m_depth == 1) {
        m_rootSeen = true;
        if (ns != kDav || name != QLatin1String("multistatus"))
            m_problem = qf::tr("unit1.sanswernotlisting", "the answer is not a folder listing");
        return;
    }
    if (m_depth == 2 && ns == kDav && name == QLatin1String("response")) {
        m_resource = DavResource();
        // A response whose properties come in propstats need not have a status of its own, so it
        // counts as good until one says otherwise.
        m_responseOk = true;
        return;
    }
    if (!m_resource)
        return;
    if (ns == kDav && name == QLatin1String("propstat")) {
        m_inPropstat = true;
        m_propstatOk = true;
        // Values are gathered apart from the resource because the status that decides whether they
        // count may come after them.
        m_propstat = DavResource();
    } else if (ns == kDav && name == QLatin1String("collection")) {
        m_propstat.collection = true;
    } else if (ns == kDav && (name == QLatin1String("href") || name == QLatin1String("status") ||
                              name == QLatin1String("getcontentlength") ||
                              name == QLatin1String("getlastmodified"))) {
        m_property = ns.toString() + name.toString();
        m_text.clear();
    } else if (ns == kApacheProps && name == QLatin1String("executable")) {
        m_property = ns.toString() + name.toString();
        m_text.clear();
    }
}

void MultistatusReader::endElement()
{
    // Lowered before the tests below, so the end of a response at depth 2 is seen with m_depth at
    // 1.
    --m_depth;
    const QStringView ns = m_xml.namespaceUri();
    const QStringView name = m_xml.name();
    if (!m_resource)
        return;
    // Namespace and name are compared together, so an element nested in the property does not end
    // the collecting.
    if (!m_property.isEmpty() && m_property == ns.toString() + name.toString()) {
        const QString text = std::exchange(m_text, QString()).trimmed();
        m_property.clear();
        // A property's value can contain an href of its own, which must not replace the one that
        // names the resource.
        if (name == QLatin1String("href") && !m_inPropstat) {
            m_resource->href = text.toUtf8();
            m_resource->href.squeeze(); // kept for every entry until the listing is sorted
        } else if (name == QLatin1String("status"))
            (m_inPropstat ? m_propstatOk : m_responseOk) = isOkStatus(text);
        else if (name == QLatin1String("getcontentlength"))
            m_propstat.size = text.toULongLong();
        else if (name == QLatin1String("getlastmodified"))
            m_propstat.modified = parseHttpDate(text);
        else if (name == QLatin1String("executable"))
            m_propstat.executable = text == QLatin1String("T");
        return;
    }
    if (ns != kDav)
        return;
    if (name == QLatin1String("propstat")) {
        // Properties the server could not give come in a propstat of their own with a
        // 404 status and no values: only those of a successful propstat count.
        m_inPropstat = false;
        if (m_propstatOk) {
            // A resource may have several successful propstats, and one that lacks a property must
            // not wipe what another gave: sizes of 500 and then 0 leave 500.
            m_resource->collection = m_resource->collection || m_propstat.collection;
            m_resource->size = std::max(m_resource->size, m_propstat.size);
            if (m_propstat.modified.isValid())
                m_resource->modified = m_propstat.modified;
            m_resource->executable = m_resource->executable || m_propstat.executable;
        }
    } else if (name == QLatin1String("response") && m_depth == 1) {
        // A response with a failed status or without an href is dropped without being reported as
        // a problem.
        if (m_responseOk && !m_resource->href.isEmpty())
            m_done << *m_resource;
        m_resource.reset();
    }
}

// --- the listing ----------------------------------------------------------------------

QString listingDate(const QDateTime &modified, const QDateTime &now)
{
    if (!modified.isValid())
        return QStringLiteral("(unknown)");
    // Asking the time zone for every entry of a large listing costs more than reading it:
    // the offset is looked up once per hour of modification times.
    thread_local qint64 cachedHour = std::numeric_limits<qint64>::min();
    thread_local int cachedOffset = 0;
    const qint64 utcSeconds = modified.toSecsSinceEpoch();
    // The starting value cannot equal any quotient, so the first call on a thread always looks the
    // offset up. Being per thread, the cache needs no lock.
    if (utcSeconds / 3600 != cachedHour) {
        cachedHour = utcSeconds / 3600;
        cachedOffset = modified.toLocalTime().offsetFromUtc();
    }
    // The offset is added by hand and the sum labelled as UTC, so its fields read as local time
    // without another zone lookup: 04:20 UTC with an offset of 3600 gives 05:20.
    const QDateTime local =
        QDateTime::fromSecsSinceEpoch(utcSeconds + cachedOffset, QTimeZone::utc());
    const qint64 age = now.toSecsSinceEpoch() - utcSeconds;
    const QDate date = local.date();
    const QString month = QLatin1String(kMonths.at(date.month() - 1));
    const QString day = QStringLiteral("%1").arg(date.day(), 2);
    // The age is taken between UTC times, so the offset plays no part. A file 181 days old shows
    // as "Dec 18  2026", one from yesterday as "Dec 18 04:20"; both forms have the same width.
    if (age > kSixMonthsSeconds || age < -kAheadSeconds)
        return QStringLiteral("%1 %2  %3").arg(month, day).arg(date.year());
    return QStringLiteral("%1 %2 %3")
        .arg(month, day, local.time().toString(QStringLiteral("HH:mm")));
}

QList<QByteArray> hrefSegments(QByteArrayView href)
{
    QByteArrayView path = href;
    const qsizetype scheme = path.indexOf("://");
    if (scheme > 0 && !path.first(scheme).contains('/')) {
        path = path.sliced(scheme + 3);
        const qsizetype slash = path.indexOf('/');
        path = slash < 0 ? QByteArrayView() : path.sliced(slash);
    }
    QList<QByteArray> segments = pathSegments(path);
    // Decoded only after the split, so an escaped slash stays inside its name: "a%2Fb" is one
    // segment and not two.
    for (QByteArray &segment : segments)
        segment = QByteArray::fromPercentEncoding(segment);
    return segments;
}

// folderPath is split but not decoded, so it must hold the plain bytes of the path; the segments
// of an href are decoded before they are compared with it.
ListingAnswer::ListingAnswer(QByteArray folderPath, const QString &serverAddress, QDateTime now)
    : m_folder(pathSegments(folderPath)), m_origin(originOf(serverAddress)), m_now(now.toUTC())
{
}

// Can be called with pieces of any size. Resources are taken as soon as their response has closed,
// and order does not matter because sorting waits until the entries are asked for.
void ListingAnswer::feed(QByteArrayView errorOutput)
{
    m_reader.addData(m_bodies.feed(errorOutput));
    for (const DavResource &resource : m_reader.takeResources())
        take(resource);
}

void ListingAnswer::take(const DavResource &resource)
{
    // An href on another server names nothing of this folder, whatever its path.
    if (isUrl(resource.href) && originOf(QString::fromUtf8(resource.href)) != m_origin)
        return;
    // An href that is not absolute is relative to the folder.
    QList<QByteArray> segments = hrefSegments(resource.href);
    // In the folder "/docs/", the href "a.txt" becomes the segments "docs" and "a.txt".
    if (!resource.href.startsWith('/') && !resource.href.contains("://"))
        segments = m_folder + segments;
    // The answer lists the folder itself next to its children. It is no entry, but without it the
    // answer may be about another folder and usable() stays false.
    if (segments == m_folder) {
        m_folderSeen = true;
        return;
    }
    // Only the folder's own children: the server's word on any other path is not this
    // folder's content.
    if (segments.size() != m_folder.size() + 1 ||
        !std::equal(m_folder.begin(), m_folder.end(), segments.begin()))
        return;
    // There is at least this one segment, since the count was checked to be one more than the
    // folder's, also for the root with none.
    const QByteArray &name = segments.last();
    RemoteEntry entry;
    entry.name = decodeRaw(name);
    // The leading "/" marks the entry as a folder. It is not part of the name, and the check for
    // addressable names below is made on the bytes without it.
    if (resource.collection)
        entry.name.prepend(QLatin1Char('/'));
    entry.size = resource.collection ? 0 : resource.size;
    entry.date = listingDate(resource.modified, m_now);
    entry.modified = resource.modified;
    entry.executable = resource.executable;
    // Such an entry stays in the list, with the reason attached, so that it is shown and not
    // silently lost.
    if (!isAddressableName(name))
        entry.unusable = unaddressableReason();
    // The href is kept beside the entry because the sort goes by the server's spelling, which the
    // decoded name no longer has.
    m_children.append({resource.href, entry});
}

bool ListingAnswer::usable() const
{
    // Both are needed: a document cut off half-way may lack entries, and a complete one may
    // describe some other folder.
    return m_reader.complete() && m_folderSeen;
}

QString ListingAnswer::problem() const
{
    // The reader's problem comes first because it also keeps the document from completing; the
    // more general text would hide the cause.
    if (!m_reader.problem().isEmpty())
        return m_reader.problem();
    if (!m_reader.complete())
        return qf::tr("unit1.sanswerincomplete", "the answer ended before its end");
    if (!m_folderSeen)
        return qf::tr("unit1.sanswerotherfolder", "the answer does not name the folder");
    return {};
}

QList<RemoteEntry> ListingAnswer::entries() const
{
    return entriesOf(m_children);
}

QList<RemoteEntry> ListingAnswer::takeEntries()
{
    // Avoids copying a large listing. m_children is empty afterwards, so a second call, or
    // entries(), gives an empty list.
    return entriesOf(std::exchange(m_children, {}));
}

QList<RemoteEntry> ListingAnswer::entriesOf(QList<Child> children)
{
    // The client's order: folders first, then files, each by the href as the server sent it.
    std::stable_sort(children.begin(), children.end(), [](const Child &a, const Child &b) {
        if (a.entry.isFolder() != b.entry.isFolder())
            return a.entry.isFolder();
        // Compares the bytes as sent, escapes included, so a space written as "%20" sorts by its
        // "%".
        return a.href < b.href;
    });
    QList<RemoteEntry> entries;
    entries.reserve(children.size());
    for (Child &child : children) {
        entries << std::move(child.entry);
        // Releases each href as its entry moves over, so memory does not have to hold both lists
        // in full.
        child.href = QByteArray();
    }
    children = {};
    markDuplicates(entries, qf::tr("unit1.sanswerduplicate",
                                   "The server lists more than one entry named \"%1\" here, so "
                                   "none of them can be addressed exactly."));
    return entries;
}

ListingReport readListing(const QByteArray &output, ListingAnswer &answer,
                          const QByteArray &folderPath)
{
    // Read once, before anything is taken from the answer, and then used for the whole choice of
    // source.
    const bool exact = answer.usable();
    ListingReport report = readListingOutput(output, folderPath, !exact);
    // When the client's output does not count as a listing, that report stands, even if the
    // relayed answer was complete.
    if (!report.listed)
        return report;
    if (exact) {
        report.entries = answer.takeEntries();
        return report;
    }
    QString lacking;
    // One limit is named at most: the one on long paths is looked at only when no short names are
    // dropped.
    if (const int length = droppedNameLength(folderPath); length > 0)
        lacking = qf::tr("unit1.sdoubtshortnames",
                         "the client's own listing leaves out entries whose names have up to %1 "
                         "characters in this folder")
                      .arg(length);
    else if (mayHaveLongHrefs(folderPath))
        lacking = qf::tr("unit1.sdoubtlongpaths",
                         "the client's own listing leaves out entries whose paths are 2 KB or "
                         "longer");
    // Without a relayed answer the client's listing is doubted only where it has a known gap. An
    // answer that came but could not be used raises a doubt in any case, since it may have held
    // more.
    if (!answer.relayed()) {
        if (!lacking.isEmpty())
            report.doubt = qf::tr("unit1.sdoubtnotrelayed",
                                  "the client did not pass on the server's answer, and %1")
                               .arg(lacking);
    } else {
        report.doubt =
            qf::tr("unit1.sdoubtunreadable", "the server's answer could not be read (%1)")
                .arg(answer.problem());
        if (!lacking.isEmpty())
            report.doubt += QStringLiteral("; ") + lacking;
    }
    // An empty list is no list that lacks a few entries: it may lack all of them.
    if (!report.doubt.isEmpty() && report.entries.isEmpty())
        report.doubt = qf::tr("unit1.sdoubtnothing",
                              "the client's own listing shows no entry at all here, so every "
                              "entry may be missing: %1")
                           .arg(report.doubt);
    return report;
}

bool mayHaveLongHrefs(QByteArrayView folderPath)
{
    // The longest name a file system keeps, every byte escaped.
    constexpr qsizetype kLongestEscapedName = 3 * 255 + 1;
    // Slashes stay as they are while other reserved bytes grow to three characters: "/my docs/"
    // has 9 bytes and becomes 11 long, which gives 777 with the longest name added.
    const qsizetype escaped = QByteArray(folderPath.toByteArray()).toPercentEncoding("/").size();
    return escaped + kLongestEscapedName >= kLongestHref;
}

int droppedNameLength(QByteArrayView folderPath)
{
    const QByteArrayView escaped = "!$&'()*+,;=:@";
    // An escape takes three characters where the byte took one, so each of these adds two: a path
    // with one "(" and one ")" gives 4, and a path with none gives 0, which readListing takes as
    // no loss.
    return 2 * int(std::count_if(folderPath.begin(), folderPath.end(),
                                 [&](char c) { return escaped.contains(c); }));
}

} // namespace qf
