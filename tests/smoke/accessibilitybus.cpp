/*
 * Runs a private D-Bus session, has the AT-SPI launcher bring up an accessibility bus on it, and
 * queries that bus with blocking calls. start() has to succeed first: it fills the session address
 * that programEnvironment() hands to the program under test, and registers the named connection
 * that the queries look up again. tree() goes from the registry to the application's windows and
 * down through walk(), giving nodes that hold a service and an object path; the other queries send
 * those two back to reach the live widget. A failed query yields an empty or false result, not an
 * error. The destructor undoes start() even when it stopped halfway.
 */
#include "accessibilitybus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>

namespace qf::test {

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kAction = QStringLiteral("org.a11y.atspi.Action");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kRegistry = QStringLiteral("org.a11y.atspi.Registry");
// The registry and the applications are asked with the same Accessible calls; this path is where
// the registry's list of applications begins.
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");
// Bounds the recursion in walk(): top-level windows have depth 0, and a node at depth 16 is listed
// but its children are not asked for.
constexpr int kMaxDepth = 16;
// The local tree and the remote list are walked while they hold a few entries; a view
// with more items than this is listed without them.
constexpr int kMaxChildren = 60;
// Limits one blocking call, not a whole tree() pass, which makes several calls per node.
constexpr int kCallTimeoutMs = 5000;

// The processes whose environment holds `entry`: what a bus of ours started.
QList<pid_t> processesWithEnvironment(const QByteArray &entry)
{
    QList<pid_t> pids;
    // /proc also holds entries such as "self" and "sys"; the number test below leaves just the
    // process folders.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t id = pid.toInt(&number);
        if (!number)
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        // The file holds NUL-separated NAME=value entries, and whole entries are compared, so a
        // longer path that merely starts like ours does not match. A process that has ended
        // meanwhile, or whose environment may not be read, fails to open and is left out.
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(entry))
            pids << id;
    }
    return pids;
}

} // namespace

// QTemporaryDir replaces the XXXXXX with a unique suffix and creates the folder here; start()
// reports it if that failed. The unique path also serves endLeftovers() to recognise the processes
// of this bus.
AccessibilityBus::AccessibilityBus()
    : m_dir(QDir::tempPath() + QStringLiteral("/quillfold-a11y-XXXXXX"))
{
}

// Our own connections are dropped before the daemon is ended, and the leftovers are looked for
// after it, because they leave in response to its end. The temporary folder outlasts all this:
// members are destroyed after this body.
AccessibilityBus::~AccessibilityBus()
{
    if (!m_connection.isEmpty())
        QDBusConnection::disconnectFromBus(m_connection);
    // A stored address means that start() went on to open the session connection under this name,
    // even if a later step failed.
    if (!m_sessionAddress.isEmpty())
        QDBusConnection::disconnectFromBus(QStringLiteral("quillfold-a11y-session"));
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    endLeftovers();
}

bool AccessibilityBus::start(QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString runtime = m_dir.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder to be accessible to its owner alone.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The launcher and the registry read settings and may write a cache: all of it goes
    // below the temporary folder. Without a display the launcher leaves the X server
    // alone: it would otherwise connect to publish the bus there, and its leaving, as the
    // server's last client, makes the server reset just as the program connects.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited bus addresses would lead the children to the buses of the user's session instead
    // of the private ones.
    for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XAUTHORITY",
                             "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    // endLeftovers() searches for exactly this variable and value, so the two places have to
    // change together.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_dir.path() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path() + QStringLiteral("/.local/share"));
    m_daemon.setProcessEnvironment(env);
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // --nofork keeps the daemon as the direct child of m_daemon, so that state() and terminate()
    // act on the daemon itself. Its standard output stays a pipe, since the address is read from
    // there.
    m_daemon.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--session"), QStringLiteral("--nofork"),
         QStringLiteral("--address=unix:path=") + m_dir.path() + QStringLiteral("/session"),
         QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted()) {
        *error = QStringLiteral("dbus-daemon: ") + m_daemon.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    // Ends at a complete line, when the daemon exits, or after ten seconds. The short waits let
    // the other two conditions be checked again while nothing arrives.
    while (!m_daemon.canReadLine() && !deadline.hasExpired() &&
           m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(200);
    m_sessionAddress = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_sessionAddress.isEmpty()) {
        *error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }

    // Asking for the accessibility bus's address starts the launcher; a program started
    // afterwards finds the bus at once.
    QDBusConnection session =
        QDBusConnection::connectToBus(m_sessionAddress, QStringLiteral("quillfold-a11y-session"));
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    // The long limit covers the start of the launcher, which has to run before it can answer.
    const QDBusMessage reply = session.call(ask, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        *error = QStringLiteral("no accessibility bus: ") + reply.errorMessage();
        return false;
    }
    const QString address = reply.arguments().constFirst().toString();
    // Set before connecting, so that the destructor also removes the named connection when the
    // attempt fails.
    m_connection = QStringLiteral("quillfold-a11y");
    if (!QDBusConnection::connectToBus(address, m_connection).isConnected()) {
        *error = QStringLiteral("cannot connect to the accessibility bus ") + address;
        return false;
    }
    return true;
}

QProcessEnvironment AccessibilityBus::programEnvironment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    // An inherited value would name another accessibility bus; without it the program finds the
    // address through the session bus set above.
    base.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
    // Qt's own switch: publish the widgets although no screen reader has asked for them.
    base.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    return base;
}

// The registry's children are the applications. The matching application's own node is left out,
// so the list begins with its first window; several applications of the same name would all be
// listed, one after the other.
QList<AccessibleNode> AccessibilityBus::tree(const QString &application) const
{
    QList<AccessibleNode> nodes;
    for (const auto &[service, path] : children(kRegistry, kRoot)) {
        if (property(service, path, kAccessible, QStringLiteral("Name")).toString() != application)
            continue;
        for (const auto &[childService, childPath] : children(service, path))
            walk(childService, childPath, 0, nodes);
    }
    return nodes;
}

bool AccessibilityBus::press(const AccessibleNode &node) const
{
    // A failed call converts to 0, so a node without actions skips the loop and the result is
    // false.
    const int count =
        property(node.service, node.path, kAction, QStringLiteral("NActions")).toInt();
    for (int i = 0; i < count; ++i) {
        // Actions are addressed by index, but their order is up to the widget, so the index is
        // found by name.
        if (call(node.service, node.path, kAction, QStringLiteral("GetName"), {i}).toString() !=
            QLatin1String("Press"))
            continue;
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, kAction,
                                                              QStringLiteral("DoAction"));
        message << i;
        // send() does not wait for an answer: true means that the message was queued, not that the
        // program has acted on it.
        return QDBusConnection(m_connection).send(message);
    }
    return false;
}

QRect AccessibilityBus::extents(const AccessibleNode &node) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, kComponent,
                                                          QStringLiteral("GetExtents"));
    // The type matters: a uint is sent as D-Bus type u, which GetExtents expects, while a plain
    // int would go out as i.
    message << uint(0); // ATSPI_COORD_TYPE_SCREEN
    const QDBusMessage reply =
        QDBusConnection(m_connection).call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // (iiii): x, y, width, height.
    const QDBusArgument box = reply.arguments().constFirst().value<QDBusArgument>();
    int x = 0, y = 0, width = 0, height = 0;
    // The four numbers are packed in one structure, which has to be entered before they can be
    // read and left afterwards.
    box.beginStructure();
    box >> x >> y >> width >> height;
    box.endStructure();
    return QRect(x, y, width, height);
}

bool AccessibilityBus::isEnabled(const AccessibleNode &node) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, kAccessible,
                                                          QStringLiteral("GetState"));
    const QDBusMessage reply =
        QDBusConnection(m_connection).call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // au: the AT-SPI state bits, the first 32 in the first word.
    QList<uint> words;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        uint word = 0;
        list >> word;
        words << word;
    }
    list.endArray();
    constexpr uint kEnabled = 1u << 8;    // ATSPI_STATE_ENABLED
    constexpr uint kSensitive = 1u << 24; // ATSPI_STATE_SENSITIVE
    // Both bits have to be set: a first word of 0x01000100 gives true, 0x00000100 (enabled but not
    // sensitive) gives false. An empty list also gives false.
    return !words.isEmpty() && (words.first() & kEnabled) && (words.first() & kSensitive);
}

// The range from 0 to -1 asks for the whole text. An empty result can mean an empty field or a
// failed call.
QString AccessibilityBus::text(const AccessibleNode &node) const
{
    return call(node.service, node.path, QStringLiteral("org.a11y.atspi.Text"),
                QStringLiteral("GetText"), {0, -1})
        .toString();
}

QString AccessibilityBus::currentName(const AccessibleNode &node) const
{
    return property(node.service, node.path, kAccessible, QStringLiteral("Name")).toString();
}

// Appends the node before its children, so a widget's descendants follow it directly in the flat
// list; callers can search from a dialog's node onwards for its fields. Where a call fails the
// string stays empty, but the node is still listed.
void AccessibilityBus::walk(const QString &service, const QString &path, int depth,
                            QList<AccessibleNode> &nodes) const
{
    AccessibleNode node;
    node.service = service;
    node.path = path;
    node.role = call(service, path, kAccessible, QStringLiteral("GetRoleName")).toString();
    node.name = property(service, path, kAccessible, QStringLiteral("Name")).toString();
    node.description =
        property(service, path, kAccessible, QStringLiteral("Description")).toString();
    nodes.append(node);
    if (depth >= kMaxDepth)
        return;
    const auto kids = children(service, path);
    // The node itself is already in the list; its children are dropped as a whole, not cut short:
    // 60 are walked, 61 are not.
    if (kids.size() > kMaxChildren)
        return;
    for (const auto &[childService, childPath] : kids)
        walk(childService, childPath, depth + 1, nodes);
}

// Returns an empty list both for a node without children and for a failed call, so walk() simply
// ends there when a widget disappears during the pass.
QList<std::pair<QString, QString>> AccessibilityBus::children(const QString &service,
                                                              const QString &path) const
{
    QList<std::pair<QString, QString>> result;
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, kAccessible, QStringLiteral("GetChildren"));
    const QDBusMessage reply =
        QDBusConnection(m_connection).call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // a(so): the bus name and the object path of each child.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString childService;
        QDBusObjectPath childPath;
        // Every element is a structure of its own; entering and leaving it moves the reader on to
        // the next one, until atEnd() ends the loop.
        list.beginStructure();
        list >> childService >> childPath;
        list.endStructure();
        result.append({childService, childPath.path()});
    }
    list.endArray();
    return result;
}

// Properties.Get wraps its result in a D-Bus variant, which is taken off here. After a failed call
// the result is an invalid QVariant, which callers turn into an empty string or 0.
QVariant AccessibilityBus::property(const QString &service, const QString &path,
                                    const QString &interface, const QString &name) const
{
    return call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"), {interface, name})
        .value<QDBusVariant>()
        .variant();
}

// Sends one call, blocks until the answer or the timeout, and returns the first argument of the
// reply. Errors, timeouts and replies without arguments all come back as an invalid QVariant.
QVariant AccessibilityBus::call(const QString &service, const QString &path,
                                const QString &interface, const QString &method,
                                const QVariantList &arguments) const
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply =
        QDBusConnection(m_connection).call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst();
}

void AccessibilityBus::endLeftovers() const
{
    // The launcher, its bus and the registry leave on their own once the session bus has
    // gone; whatever of them still runs after a grace period is ended here, so that no
    // test leaves processes behind.
    if (!m_dir.isValid())
        return;
    // Has to equal the entry that start() put into the daemon's environment, byte for byte; what
    // the daemon starts inherits it.
    const QByteArray mark = "XDG_RUNTIME_DIR=" + m_dir.path().toUtf8() + "/run";
    QDeadlineTimer grace(5000);
    QList<pid_t> left = processesWithEnvironment(mark);
    // Looks again about every 100 ms for up to five seconds and stops early once nothing is left,
    // so an orderly end costs little time.
    while (!left.isEmpty() && !grace.hasExpired()) {
        QThread::msleep(100);
        left = processesWithEnvironment(mark);
    }
    // The list comes from the last look, so processes that left during the grace period are not
    // signalled.
    for (pid_t pid : left)
        ::kill(pid, SIGTERM);
}

} // namespace qf::test
