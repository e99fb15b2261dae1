#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>

namespace qf::test {

// One widget as a screen reader sees it.
struct AccessibleNode
{
    QString service;
    QString path;
    QString role; // the AT-SPI role name: "push button", "panel", "alert", "label", ...
    QString name;
    QString description; // for a Qt widget without a description of its own: its tooltip
};

// A private accessibility bus, so that a test can read a running program's window the way
// a screen reader does: a session bus of its own in a temporary folder, on which the
// system's AT-SPI bus launcher starts its accessibility bus and registry. The real user's
// session, home and settings are never touched. Qt programs started with
// programEnvironment() publish their widgets there; nothing in the program is test-only.
class AccessibilityBus
{
public:
    AccessibilityBus();
    ~AccessibilityBus(); // ends the session bus and whatever it started
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // Starts the session bus and has the launcher start the accessibility bus; on failure
    // returns false with a message.
    bool start(QString *error);

    // `base` with the variables that make a Qt program publish its widgets on this bus.
    QProcessEnvironment programEnvironment(QProcessEnvironment base) const;

    // The widgets of the registered program whose application object is named
    // `application`, top-level windows first, depth first. Empty while it has not
    // registered. Views with many items are listed without their items.
    QList<AccessibleNode> tree(const QString &application) const;

    // Starts the node's "Press" action and returns without waiting for the program: a
    // button that opens a modal dialog answers only when the dialog has closed.
    bool press(const AccessibleNode &node) const;

    // Where the node shows on the screen, in the screen's pixels; null when it has no place.
    QRect extents(const AccessibleNode &node) const;
    // Whether the node takes input now: enabled and sensitive, as a screen reader reads it.
    bool isEnabled(const AccessibleNode &node) const;
    // The node's name as it is now, read again.
    QString currentName(const AccessibleNode &node) const;
    // The text a text field holds now.
    QString text(const AccessibleNode &node) const;

private:
    void walk(const QString &service, const QString &path, int depth,
              QList<AccessibleNode> &nodes) const;
    QList<std::pair<QString, QString>> children(const QString &service, const QString &path) const;
    QVariant property(const QString &service, const QString &path, const QString &interface,
                      const QString &name) const;
    QVariant call(const QString &service, const QString &path, const QString &interface,
                  const QString &method, const QVariantList &arguments = {}) const;
    void endLeftovers() const;

    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_sessionAddress;
    QString m_connection; // name of this process's connection to the accessibility bus
};

} // namespace qf::test
