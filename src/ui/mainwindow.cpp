#include "mainwindow.h"

#include "appinfo.h"
#include "folderlisting.h"
#include "geometry.h"
#include "homefolder.h"
#include "listingrun.h"
#include "localpane.h"
#include "netrcfile.h"
#include "paneparts.h"
#include "prompter.h"
#include "rawtext.h"
#include "remotepane.h"
#include "runhub.h"
#include "runpanel.h"
#include "serveraddress.h"
#include "translation.h"
#include "windowtitle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace qf {

namespace {

constexpr int kLayoutWidth = 1005;
constexpr int kLayoutHeight = 694; // below the menu bar, above the status bar
constexpr int kLayoutPaneWidth = 500;
constexpr int kLayoutLogHeight = 76;

// ~/.netrc as the client reads it. A file that cannot be read gives neither an address nor
// a login: the listing then says why it was not read.
NetrcFileRead readUsersNetrc()
{
    return readNetrcFile(homeFolder() + QStringLiteral(".netrc"));
}

} // namespace

} // namespace qf

// The icons live in the UI library; a static library's resources are registered by hand.
static void registerResources()
{
    Q_INIT_RESOURCE(quillfold);
}

namespace qf {

MainWindow::MainWindow(QWidget *parent, Prompter *prompter)
    : QMainWindow(parent), m_defaultPrompter(std::make_unique<Prompter>()),
      m_prompter(prompter ? prompter : m_defaultPrompter.get())
{
    registerResources();
    m_hub = new RunHub(this, this);
    buildLayout();
    qApp->installEventFilter(this);
    runHandler([this] { setUpAtStart(); });
    restoreGeometry();
}

MainWindow::~MainWindow()
{
    // Closing the window while it is torn down moves the focus: by then the panes that
    // would be marked are no longer the window's.
    disconnect(m_focusWatch);
    qApp->removeEventFilter(this);
    if (!m_geometrySaved)
        saveGeometry();
    m_hub->shutdown();
}

// --- layout ------------------------------------------------------------------------

void MainWindow::buildLayout()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(qf::tr("tmainform.caption", "Quillfold"));
    resize(kLayoutWidth, kLayoutHeight);
    move(285, 123);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainFormClient"));
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_logSplitter = new QSplitter(Qt::Vertical, central);
    m_logSplitter->setObjectName(QStringLiteral("Splitter1"));
    m_logSplitter->setHandleWidth(5);
    m_logSplitter->setChildrenCollapsible(true);
    outer->addWidget(m_logSplitter);

    auto *panes = new QWidget(m_logSplitter);
    auto *panesLayout = new QVBoxLayout(panes);
    panesLayout->setContentsMargins(0, 5, 0, 0);
    m_paneSplitter = new QSplitter(Qt::Horizontal, panes);
    m_paneSplitter->setObjectName(QStringLiteral("Splitter2"));
    m_paneSplitter->setHandleWidth(5);
    panesLayout->addWidget(m_paneSplitter);

    m_localPane = new LocalPane(m_paneSplitter);
    m_remotePane = new RemotePane(m_paneSplitter);
    m_paneSplitter->addWidget(m_localPane);
    m_paneSplitter->addWidget(m_remotePane);
    // The panes share a change of the window's width; the split a person set is kept.
    m_paneSplitter->setStretchFactor(0, 1);
    m_paneSplitter->setStretchFactor(1, 1);

    m_runPanel = new RunPanel(statusBar(), m_logSplitter);
    m_logSplitter->addWidget(panes);
    m_logSplitter->addWidget(m_runPanel);
    m_logSplitter->setStretchFactor(0, 1);
    m_logSplitter->setStretchFactor(1, 0);

    m_paneWidth = kLayoutPaneWidth;
    m_logHeight = kLayoutLogHeight;
    connect(m_paneSplitter, &QSplitter::splitterMoved, this,
            [this] { m_paneWidth = m_paneSplitter->sizes().value(0); });
    connect(m_logSplitter, &QSplitter::splitterMoved, this,
            [this] { m_logHeight = m_logSplitter->sizes().value(1); });

    buildWindowActions();
    m_remotePane->addCornerButtons(m_settingsAction, m_aboutAction);
    m_runPanel->setStopAction(m_stopAction);
    connectPanes();
    buildMenus();
    resize(kLayoutWidth, kLayoutHeight + barsHeight()); // the bars came after the layout

    // Tab goes from pane to pane; the log is reached with the mouse or its own key.
    setTabOrder(m_localPane, m_remotePane);
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this,
                           [this](QWidget *, QWidget *now) { markActivePane(now); });
    connect(m_localPane, &LocalPane::currentNodeChanged, this, &MainWindow::updateCopyHints);
    m_localPane->focusTree();
}

void MainWindow::buildWindowActions()
{
    m_settingsAction = makeAction(this, "SettingsAction",
                                  qf::tr("tmainform.action.settings", "&Connection Settings..."),
                                  qf::tr("tmainform.settingsbtn.hint", "Connection Settings"),
                                  QStringLiteral(":/icons/settings.svg"));
    m_aboutAction =
        makeAction(this, "AboutAction", qf::tr("tmainform.action.about", "&About Quillfold"),
                   qf::tr("tmainform.infobtn.hint", "About"), QStringLiteral(":/icons/about.svg"));
    m_quitAction = new QAction(qf::tr("tmainform.action.quit", "&Quit"), this);
    m_quitAction->setObjectName(QStringLiteral("QuitAction"));
    m_quitAction->setShortcut(QKeySequence::Quit);
    m_quitAction->setMenuRole(QAction::QuitRole);
    onRequest(m_settingsAction, &QAction::triggered, &MainWindow::showSettings);
    onRequest(m_aboutAction, &QAction::triggered, &MainWindow::showAbout);
    // Closing asks what closing the window asks while a command run is under way.
    connect(m_quitAction, &QAction::triggered, this, &QWidget::close);
    QWidget::addAction(m_quitAction); // its key works wherever the focus is in the window
    m_stopAction = new QAction(qf::tr("unit1.sstop", "&Stop"), this);
    m_stopAction->setObjectName(QStringLiteral("StopAction"));
    m_stopAction->setIcon(QIcon::fromTheme(QStringLiteral("process-stop"),
                                           style()->standardIcon(QStyle::SP_BrowserStop)));
    m_stopAction->setToolTip(qf::tr("unit1.sstophint", "Stop the run under way (Esc)"));
    m_stopAction->setStatusTip(m_stopAction->toolTip());
    m_stopAction->setEnabled(false);
    onRequest(m_stopAction, &QAction::triggered, &MainWindow::stopRuns);
    m_logAction = new QAction(qf::tr("unit1.sgotolog", "Go to the &Log"), this);
    m_logAction->setObjectName(QStringLiteral("LogAction"));
    m_logAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(m_logAction, &QAction::triggered, m_runPanel, &RunPanel::focusLog);
    QWidget::addAction(m_logAction);
}

template <typename Source, typename Signal>
void MainWindow::onRequest(Source *source, Signal signal, void (MainWindow::*handler)())
{
    connect(source, signal, this,
            [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
}

void MainWindow::connectPanes()
{
    onRequest(m_localPane, &LocalPane::uploadRequested, &MainWindow::uploadSelection);
    onRequest(m_localPane, &LocalPane::newFolderRequested, &MainWindow::newLocalFolder);
    onRequest(m_localPane, &LocalPane::refreshRequested, &MainWindow::refreshLocalPane);
    onRequest(m_remotePane, &RemotePane::downloadRequested, &MainWindow::downloadSelection);
    onRequest(m_remotePane, &RemotePane::deleteRequested, &MainWindow::deleteSelection);
    onRequest(m_remotePane, &RemotePane::newFolderRequested, &MainWindow::newRemoteFolder);
    onRequest(m_remotePane, &RemotePane::renameRequested, &MainWindow::renameRemoteEntry);
    onRequest(m_remotePane, &RemotePane::upperLevelRequested, &MainWindow::goUpperLevel);
    onRequest(m_remotePane, &RemotePane::refreshRequested, &MainWindow::listRemoteFolder);
    onRequest(m_remotePane, &RemotePane::openRequested, &MainWindow::openCurrentRemoteEntry);
}

void MainWindow::buildMenus()
{
    const auto addPaneActions = [](QMenu *menu, const QList<QAction *> &actions) {
        for (QAction *action : actions) {
            if (action)
                menu->addAction(action);
            else
                menu->addSeparator();
        }
    };
    QMenu *file = menuBar()->addMenu(qf::tr("tmainform.menu.file", "&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    file->addAction(m_settingsAction);
    file->addSeparator();
    file->addAction(m_quitAction);

    QMenu *remote = menuBar()->addMenu(qf::tr("tmainform.menu.remote", "&Remote"));
    remote->setObjectName(QStringLiteral("RemoteMenu"));
    addPaneActions(remote, m_remotePane->menuActions());
    remote->addSeparator();
    remote->addAction(m_stopAction);

    QMenu *local = menuBar()->addMenu(qf::tr("tmainform.menu.local", "&Local"));
    local->setObjectName(QStringLiteral("LocalMenu"));
    addPaneActions(local, m_localPane->menuActions());

    QMenu *view = menuBar()->addMenu(qf::tr("unit1.smenuview", "&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    view->addAction(m_logAction);

    QMenu *help = menuBar()->addMenu(qf::tr("tmainform.menu.help", "&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    help->addAction(m_aboutAction);
}

// --- start-up ----------------------------------------------------------------------

void MainWindow::setUpAtStart()
{
    commandScript.clear();
    const QString home = homeFolder();
    m_localPane->showRoot(home.chopped(1).isEmpty() ? QStringLiteral("/") : home.chopped(1));

    const QString config = home + QStringLiteral(".config");
    if (!folderExists(config))
        makeFolder(config);
    m_geometryFile = geometryFilePath(home);
    loadServerAddress();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    applyPaneSizes();
    if (!m_shownOnce) {
        m_shownOnce = true;
        runHandler([this] { firstShow(); });
    }
}

void MainWindow::firstShow()
{
    updateTitle();
    restoreGeometry();
    placeOnScreen(m_placeStored);
    m_remotePane->fitToolbar();
    m_localPane->fitToolbar();
    m_localPane->focusTree();
    // The focus only moves once the window is activated, and without a window manager
    // nothing activates it: the pane that will take the focus is marked now.
    markActivePane(focusWidget());
    listRemoteFolder();
}

void MainWindow::loadServerAddress()
{
    // The address and the login come from one reading of the file, so the login is always
    // the one the client takes for that address's host.
    const NetrcFileRead read = readUsersNetrc();
    const QByteArray &netrc = read.text;
    m_netrcProblem = read.problem;
    serverAddress = netrcServerAddress(netrc).value_or(QString());
    const std::optional<NetrcEntry> entry = netrcEntryForHost(netrc, serverHostName());
    m_serverLogin = entry ? entry->login : QString();
    m_remotePane->setHostName(serverHostName());
    updateCopyHints();
    updateTitle();
}

void MainWindow::updateTitle()
{
    if (m_shownOnce)
        setWindowTitle(
            qf::windowTitle(serverAddress, m_remotePane->currentFolder(), m_serverLogin));
}

// --- which pane the keys act in ------------------------------------------------------

void MainWindow::markActivePane(QWidget *focus)
{
    // Focus leaving the window (a dialog, another program) leaves the mark where it was.
    if (!focus || focus->window() != this)
        return;
    m_localPane->setActive(m_localPane->isAncestorOf(focus));
    m_remotePane->setActive(m_remotePane->isAncestorOf(focus));
}

QString MainWindow::serverHostName() const
{
    return serverHost(serverAddress);
}

QString MainWindow::remotePlace() const
{
    const QString host = serverHostName();
    const QString folder = displayText(m_remotePane->currentFolder());
    return host.isEmpty() ? folder : host + QStringLiteral(": ") + folder;
}

void MainWindow::updateCopyHints()
{
    m_remotePane->setDownloadTarget(displayText(m_localPane->downloadFolder()));
    m_localPane->setUploadTarget(remotePlace());
}

// --- shared helpers ----------------------------------------------------------------

void MainWindow::setToolbarsEnabled(bool enabled)
{
    m_localPane->setToolbarEnabled(enabled);
    m_remotePane->setToolbarEnabled(enabled);
}

void MainWindow::enableToolbars()
{
    if (!commandScript.isEmpty())
        return;
    setToolbarsEnabled(true);
}

void MainWindow::stopMarqueeIfIdle()
{
    if (m_runsUnderWay > 0)
        return;
    m_runPanel->stopMarquee();
}

void MainWindow::runHandler(const std::function<void()> &handler)
{
    runReportingErrors(this, prompter(), handler);
    // A handler may have set the script of a command run or a copy, or ended a copy.
    updateStopAction();
}

// --- window events -----------------------------------------------------------------

namespace {

// A tooltip or a menu: a window of the program's own that no window manager manages.
bool isTransientWindow(QObject *object)
{
    if (!object->isWidgetType())
        return false;
    const auto *widget = static_cast<QWidget *>(object);
    return widget->isWindow() &&
           (widget->windowType() == Qt::ToolTip || widget->windowType() == Qt::Popup);
}

} // namespace

void MainWindow::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    runHandler([this, &canClose] { canClose = mayClose(); });
    if (!canClose) {
        event->ignore();
        return;
    }
    m_closing = true;
    saveGeometry();
    m_hub->shutdown(); // no window step runs, and no run starts, once the window is gone
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close && event->spontaneous() && isTransientWindow(watched)) {
        // A close request for a tooltip or a menu comes from a tool that took it for the
        // program's window: it carries the program's process and class, and no window
        // manager sends one there. It is meant for this window.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
    // The window sees every key before the control that has the focus, and lets it go on.
    if (event->type() == QEvent::KeyPress) {
        // A key goes first to the focus widget, then up its parents while they ignore
        // it; the window acts once, on that first delivery.
        QWidget *focus = QApplication::focusWidget();
        QWidget *target = focus && focus->window() == this ? focus : this;
        if (watched == target) {
            auto *key = static_cast<QKeyEvent *>(event);
            handleWindowKey(key->key());
        }
    }
    if (watched == m_remotePane->dropSurface() && remoteListDragEvent(event))
        return true;
    if (watched == m_localPane->dropSurface() && localTreeDragEvent(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

} // namespace qf
