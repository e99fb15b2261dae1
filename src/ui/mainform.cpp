#include "mainform.h"

#include "appinfo.h"
#include "error.h"
#include "folderlisting.h"
#include "geometry.h"
#include "homefolder.h"
#include "inifile.h"
#include "listingrun.h"
#include "prompter.h"
#include "rawtext.h"
#include "remotelistdelegate.h"
#include "remotelistmodel.h"
#include "runhub.h"
#include "shellcommand.h"
#include "shelltreeview.h"
#include "toolbarpanel.h"
#include "translation.h"
#include "windowplacement.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace qf {

namespace {

constexpr int kLayoutWidth = 1005;
constexpr int kLayoutHeight = 694; // below the menu bar, above the status bar
constexpr int kLayoutPaneWidth = 500;
constexpr int kLayoutLogHeight = 76;
constexpr int kToolbarHeight = 56;
constexpr int kButtonSize = 40;
constexpr int kButtonTop = 8;

// The menu bar and the status bar together, as the window's layout gives them room at its
// present width (a narrow window wraps the menu bar). Worked out from the bars' own sizes:
// a window not yet shown is not laid out, and laying it out early would take its frame
// out of the place it was moved to.
int barsHeight(const QMainWindow &window)
{
    int height = 0;
    if (const QWidget *menu = window.menuWidget(); menu && !menu->isHidden()) {
        const int wrapped = menu->heightForWidth(qMax(window.width(), menu->minimumWidth()));
        height += wrapped >= 0 ? wrapped : menu->sizeHint().height();
    }
    if (const QStatusBar *status = window.statusBar(); !status->isHidden())
        height += qMax(status->sizeHint().height(), status->minimumHeight());
    return height;
}

QFont sansFont(bool bold = false)
{
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(13);
    font.setBold(bold);
    return font;
}

} // namespace

} // namespace qf

// The icons live in the UI library; a static library's resources are registered by hand.
static void registerResources()
{
    Q_INIT_RESOURCE(quillfold);
}

namespace qf {

TMainForm::TMainForm(QWidget *parent, Prompter *prompter)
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

TMainForm::~TMainForm()
{
    qApp->removeEventFilter(this);
    if (!m_geometrySaved)
        saveGeometry();
    m_hub->shutdown();
}

void TMainForm::setPrompter(Prompter *prompter)
{
    m_prompter = prompter ? prompter : m_defaultPrompter.get();
}

// --- layout ------------------------------------------------------------------------

QToolButton *TMainForm::addButton(ToolbarPanel *panel, const char *name, QAction *action)
{
    auto *button = new QToolButton(panel);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(32, 32));
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefaultAction(action);
    // The bare hint, which the action keeps as its status tip; the tooltip adds the key.
    button->setAccessibleName(action->statusTip());
    return button;
}

void TMainForm::buildLayout()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(qf::tr("tmainform.caption", "Quillfold"));
    resize(kLayoutWidth, kLayoutHeight);
    move(285, 123);
    buildActions();

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainFormClient"));
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    logSplitter = new QSplitter(Qt::Vertical, central);
    logSplitter->setObjectName(QStringLiteral("Splitter1"));
    logSplitter->setHandleWidth(5);
    logSplitter->setChildrenCollapsible(true);
    outer->addWidget(logSplitter);

    auto *panes = new QWidget(logSplitter);
    auto *panesLayout = new QVBoxLayout(panes);
    panesLayout->setContentsMargins(0, 5, 0, 0);
    paneSplitter = new QSplitter(Qt::Horizontal, panes);
    paneSplitter->setObjectName(QStringLiteral("Splitter2"));
    paneSplitter->setHandleWidth(5);
    panesLayout->addWidget(paneSplitter);

    // The local pane.
    localPane = new QGroupBox(qf::tr("tmainform.groupbox1.caption", "computer"), paneSplitter);
    localPane->setObjectName(QStringLiteral("GroupBox1"));
    localPane->setFont(sansFont(true));
    auto *localLayout = new QVBoxLayout(localPane);
    localLayout->setContentsMargins(2, 2, 2, 2);
    localLayout->setSpacing(0);
    localToolbar = new ToolbarPanel(localPane);
    localToolbar->setObjectName(QStringLiteral("Panel4"));
    localToolbar->setFont(sansFont());
    localToolbar->setFixedHeight(kToolbarHeight);
    uploadButton = addButton(localToolbar, "CopyFromPC", uploadAction);
    newLocalFolderButton = addButton(localToolbar, "MkPCDirBtn", newLocalFolderAction);
    localRefreshButton = addButton(localToolbar, "UpdateBtn", localRefreshAction);
    uploadButton->move(8, kButtonTop);
    newLocalFolderButton->move(56, kButtonTop);
    localRefreshButton->move(104, kButtonTop);
    localLayout->addWidget(localToolbar);
    localTree = new ShellTreeView(localPane);
    localTree->setObjectName(QStringLiteral("CompDir"));
    localTree->setFont(sansFont());
    localTree->setIcons(QIcon(QStringLiteral(":/icons/folder.svg")),
                        QIcon(QStringLiteral(":/icons/file.svg")));
    localTree->setDragEnabled(true);
    localTree->setAcceptDrops(true);
    localTree->viewport()->setAcceptDrops(true);
    localLayout->addWidget(localTree);

    // The remote pane.
    remotePane = new QGroupBox(QStringLiteral("."), paneSplitter);
    remotePane->setObjectName(QStringLiteral("GroupBox2"));
    remotePane->setFont(sansFont(true));
    auto *remoteLayout = new QVBoxLayout(remotePane);
    remoteLayout->setContentsMargins(2, 2, 2, 2);
    remoteLayout->setSpacing(0);
    remoteToolbar = new ToolbarPanel(remotePane);
    remoteToolbar->setObjectName(QStringLiteral("Panel3"));
    remoteToolbar->setFont(sansFont());
    remoteToolbar->setFixedHeight(kToolbarHeight);
    downloadButton = addButton(remoteToolbar, "CopyFromBucket", downloadAction);
    upperLevelButton = addButton(remoteToolbar, "UpBtn", upperLevelAction);
    selectAllButton = addButton(remoteToolbar, "SelectAllBtn", selectAllAction);
    deleteButton = addButton(remoteToolbar, "DelBtn", deleteAction);
    newRemoteFolderButton = addButton(remoteToolbar, "AddBtn", newRemoteFolderAction);
    renameButton = addButton(remoteToolbar, "RenameBtn", renameAction);
    aboutButton = addButton(remoteToolbar, "InfoBtn", aboutAction);
    settingsButton = addButton(remoteToolbar, "SettingsBtn", settingsAction);
    int left = 8;
    for (QToolButton *button : {downloadButton, upperLevelButton, selectAllButton, deleteButton,
                                newRemoteFolderButton, renameButton}) {
        button->move(left, kButtonTop);
        left += 44;
    }
    settingsButton->move(0, kButtonTop);
    aboutButton->move(0, kButtonTop);
    remoteToolbar->anchorRight(settingsButton, nullptr, 8);
    remoteToolbar->anchorRight(aboutButton, settingsButton, 4);
    remoteLayout->addWidget(remoteToolbar);

    buildRemoteList(remotePane);
    remoteLayout->addWidget(remoteList);

    paneSplitter->addWidget(localPane);
    paneSplitter->addWidget(remotePane);
    paneSplitter->setStretchFactor(0, 0);
    paneSplitter->setStretchFactor(1, 1);

    // The log panel.
    logPanel = new QWidget(logSplitter);
    logPanel->setObjectName(QStringLiteral("Panel1"));
    auto *logLayout = new QVBoxLayout(logPanel);
    logLayout->setContentsMargins(2, 0, 0, 0);
    logLayout->setSpacing(0);
    logView = new QPlainTextEdit(logPanel);
    logView->setObjectName(QStringLiteral("LogMemo"));
    logView->setReadOnly(true);
    logView->setFrameShape(QFrame::NoFrame);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setTabChangesFocus(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    logView->setFont(mono);
    logView->setMinimumHeight(1); // the log panel may be dragged down to the busy bar
    logLayout->addWidget(logView);
    busyBar = new QProgressBar(logPanel);
    busyBar->setObjectName(QStringLiteral("ProgressBar1"));
    busyBar->setFixedHeight(10);
    busyBar->setTextVisible(false);
    busyBar->setRange(0, 100);
    busyBar->setValue(0);
    logLayout->addWidget(busyBar);
    // One line in the status bar, cut at the window's edge; the whole text shows as its
    // tooltip. Plain text: a file name must never be read as markup.
    statusLine = new QLabel(statusBar());
    statusLine->setObjectName(QStringLiteral("StatusLabel"));
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    statusLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLine->setFont(sansFont());
    statusBar()->addWidget(statusLine, 1);

    logSplitter->addWidget(panes);
    logSplitter->addWidget(logPanel);
    logSplitter->setStretchFactor(0, 1);
    logSplitter->setStretchFactor(1, 0);

    m_paneWidth = kLayoutPaneWidth;
    m_logHeight = kLayoutLogHeight;
    connect(paneSplitter, &QSplitter::splitterMoved, this,
            [this] { m_paneWidth = paneSplitter->sizes().value(0); });
    connect(logSplitter, &QSplitter::splitterMoved, this,
            [this] { m_logHeight = logSplitter->sizes().value(1); });

    bindToPane(localTree, localToolbar, {uploadAction, newLocalFolderAction, localRefreshAction});
    bindToPane(remoteList, remoteToolbar,
               {openFolderAction, downloadAction, upperLevelAction, remoteRefreshAction,
                selectAllAction, nullptr, newRemoteFolderAction, renameAction, deleteAction});
    remoteToolbar->bindAction(settingsAction);
    remoteToolbar->bindAction(aboutAction);
    buildMenus();
    resize(kLayoutWidth, kLayoutHeight + barsHeight(*this)); // the bars came after the layout
    followCurrentRemoteEntry();

    setTabOrder(localTree, remoteList);
    setTabOrder(remoteList, logView);
    localTree->setFocus();
}

// --- start-up ----------------------------------------------------------------------

void TMainForm::setUpAtStart()
{
    commandScript.clear();
    const QString home = homeFolder();
    localTree->setRoot(home.chopped(1).isEmpty() ? QStringLiteral("/") : home.chopped(1));
    localTree->selectAlone(localTree->rootNode());

    const QString config = home + QStringLiteral(".config");
    if (!folderExists(config))
        makeFolder(config);
    m_geometryFile = geometryFilePath(home);
    loadServerAddress();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    applyPaneSizes();
    if (!m_shownOnce) {
        m_shownOnce = true;
        runHandler([this] { firstShow(); });
    }
}

void TMainForm::firstShow()
{
    setWindowTitle(applicationTitle());
    restoreGeometry();
    placeOnScreen(m_placeStored);
    remoteToolbar->setFixedHeight(uploadButton->height() + 14);
    localToolbar->setFixedHeight(remoteToolbar->height());
    localTree->setFocus();
    listRemoteFolder();
}

void TMainForm::loadServerAddress()
{
    serverAddress.clear();
    serverAddress = readServerAddress();
}

// --- geometry ----------------------------------------------------------------------
// The stored height is the window's below its menu bar and above its status bar: the
// window had neither when the file's meaning was fixed, and a file written then must give
// the panes the height they had.

int TMainForm::geometryValue(int keyIndex) const
{
    switch (kGeometryKeys.at(keyIndex)) {
    case GeometryKey::GroupBox1Width:
        return m_shownOnce && isVisible() ? localPane->width() : m_paneWidth;
    case GeometryKey::Panel1Height:
        return m_shownOnce && isVisible() ? logPanel->height() : m_logHeight;
    case GeometryKey::Left:
        return x();
    case GeometryKey::Top:
        return y();
    case GeometryKey::Width:
        return width();
    case GeometryKey::Height:
        return height() - barsHeight(*this);
    }
    return 0;
}

void TMainForm::applyGeometryValue(int keyIndex, int value)
{
    switch (kGeometryKeys.at(keyIndex)) {
    case GeometryKey::GroupBox1Width:
        m_paneWidth = value;
        break;
    case GeometryKey::Panel1Height:
        m_logHeight = value;
        break;
    case GeometryKey::Left:
        move(value, y());
        break;
    case GeometryKey::Top:
        move(x(), value);
        break;
    case GeometryKey::Width:
        resize(value, height());
        break;
    case GeometryKey::Height:
        resize(width(), value + barsHeight(*this));
        break;
    }
}

void TMainForm::applyPaneSizes()
{
    if (!isVisible())
        return;
    const int across = paneSplitter->width() - paneSplitter->handleWidth();
    const int pane = qBound(0, m_paneWidth, qMax(0, across));
    paneSplitter->setSizes({pane, across - pane});
    const int down = logSplitter->height() - logSplitter->handleWidth();
    const int log = qBound(0, m_logHeight, qMax(0, down));
    logSplitter->setSizes({down - log, log});
}

void TMainForm::restoreGeometry()
{
    if (m_geometryFile.isEmpty())
        return;
    IniFile ini(m_geometryFile);
    ini.load();
    for (int i = 0; i < int(kGeometryKeys.size()); ++i) {
        const QString key = geometryKeyName(kGeometryKeys.at(i));
        const GeometryKey which = kGeometryKeys.at(i);
        if ((which == GeometryKey::Left || which == GeometryKey::Top) &&
            ini.value(kGeometrySection, key).has_value())
            m_placeStored = true;
        const QString text =
            ini.value(kGeometrySection, key).value_or(QString::number(geometryValue(i)));
        applyGeometryValue(i, geometryValueFromText(text));
    }
    applyPaneSizes();
}

void TMainForm::placeOnScreen(bool storedPlace)
{
    QList<QRect> areas;
    for (const QScreen *each : QGuiApplication::screens())
        areas << each->availableGeometry();
    // Frame rectangles: the decoration must fit too once the window manager has added it.
    const QSize frame = frameGeometry().size() - size();
    const QRect window(pos(), size() + frame);
    // The screen under the window's centre, else the one the platform gave it.
    const QScreen *opensOn = QGuiApplication::screenAt(window.center());
    if (!opensOn)
        opensOn = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect placed =
        placeWindow(window, areas, int(QGuiApplication::screens().indexOf(opensOn)), storedPlace);
    if (placed == window)
        return;
    resize(placed.size() - frame);
    move(placed.topLeft());
    applyPaneSizes();
}

void TMainForm::saveGeometry()
{
    m_geometrySaved = true;
    if (m_geometryFile.isEmpty())
        return;
    IniFile ini(m_geometryFile);
    ini.load();
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < int(kGeometryKeys.size()); ++i)
        values.append({geometryKeyName(kGeometryKeys.at(i)), QString::number(geometryValue(i))});
    ini.setValues(kGeometrySection, values);
    ini.save(); // a file that cannot be written is ignored
}

// --- listing runs ------------------------------------------------------------------

void TMainForm::buildRemoteList(QWidget *parent)
{
    remoteList = new QTreeView(parent);
    remoteList->setObjectName(QStringLiteral("SDBox"));
    remoteList->setFont(sansFont());
    remoteList->setFrameShape(QFrame::NoFrame);
    remoteList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    remoteList->setSelectionBehavior(QAbstractItemView::SelectRows);
    remoteList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    remoteList->setRootIsDecorated(false);
    remoteList->setItemsExpandable(false);
    remoteList->setUniformRowHeights(true);
    remoteList->setAllColumnsShowFocus(true);
    // Entries are dragged onto the tree; files are dropped here (mainform_drops.cpp).
    remoteList->setDragEnabled(true);
    remoteList->setAcceptDrops(true);
    remoteList->viewport()->setAcceptDrops(true);
    remoteListModel = new RemoteListModel(remoteList);
    remoteList->setModel(remoteListModel);
    remoteList->setItemDelegateForColumn(
        RemoteListModel::NameColumn,
        new RemoteListDelegate(QIcon(QStringLiteral(":/icons/folder.svg")),
                               QIcon(QStringLiteral(":/icons/file.svg")), remoteList));
    QHeaderView *header = remoteList->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(RemoteListModel::NameColumn, QHeaderView::Stretch);
    const QFontMetrics metrics(remoteList->font());
    header->resizeSection(RemoteListModel::SizeColumn,
                          metrics.horizontalAdvance(QStringLiteral("0000.0 MiB")) + 16);
    header->resizeSection(RemoteListModel::DateColumn,
                          metrics.horizontalAdvance(QStringLiteral("May 00 00:00")) + 16);
    // The client's order until a header is clicked; a second click reverses.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        const bool again = remoteListModel->sortColumn() == section &&
                           remoteListModel->sortOrder() == Qt::AscendingOrder;
        const Qt::SortOrder order = again ? Qt::DescendingOrder : Qt::AscendingOrder;
        remoteListModel->sortBy(section, order);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
    });
    connect(remoteList, &QAbstractItemView::doubleClicked, this,
            [this] { runHandler([this] { openCurrentRemoteEntry(); }); });
}

void TMainForm::listRemoteFolder()
{
    auto control = m_hub->newControl();
    auto *worker =
        new ListingRun(m_hub, control, currentRemoteFolder(), serverAddress, ++m_listingSerial);
    m_hub->launch(worker, control, true);
}

void TMainForm::listingStartUI()
{
    QCoreApplication::processEvents();
    ++m_runsUnderWay;
    startMarquee();
}

void TMainForm::listingFillList(const QString &folder, quint64 serial, const ListingReport &result)
{
    // A listing of a folder the pane has left since would put its entries under the
    // wrong caption, and an older listing must not replace a newer one.
    if (folder != currentRemoteFolder() || serial < m_filledSerial)
        return;
    m_filledSerial = serial;
    if (!result.listed) {
        forgetRemoteList(); // what the client did not list is not shown
        m_unlistedFolder = folder;
        m_unlistedSerial = serial;
        return;
    }
    m_unlistedFolder.clear();
    remoteListModel->setEntries(result.entries);
    m_listedFolder = folder;
    remoteList->viewport()->update();
    remoteList->setFocus();
    if (!result.entries.isEmpty())
        remoteList->selectionModel()->setCurrentIndex(remoteListModel->index(0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
}

void TMainForm::listingEndUI()
{
    m_runsUnderWay = qMax(0, m_runsUnderWay - 1);
    enableToolbars();
    QCoreApplication::processEvents();
    stopMarqueeIfIdle();
}

void TMainForm::noteLines(const QStringList &lines)
{
    // Our own lines count toward the log's limit like the client's: a broken server
    // answers every listing with notes, and browsing it must not grow the log for ever.
    // Counted as the log's lines: a line break inside a note makes a line of its own.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2029}]"));
    QStringList shown;
    for (const QString &line : lines)
        shown << line.split(lineBreak);
    if (shown.isEmpty())
        return;
    // Past the limit the log is emptied first, so that the newest note is the last line;
    // of more notes than the log holds, the newest are kept.
    if (shown.size() > kLogLineLimit)
        shown = shown.sliced(shown.size() - kLogLineLimit);
    emptyLogPastLimit(int(shown.size()));
    appendLogLine(shown.join(QLatin1Char('\n')));
}

// --- shared helpers ----------------------------------------------------------------

void TMainForm::setToolbarsEnabled(bool enabled)
{
    localToolbar->setEnabled(enabled);
    remoteToolbar->setEnabled(enabled);
}

void TMainForm::enableToolbars()
{
    if (!commandScript.isEmpty())
        return;
    setToolbarsEnabled(true);
}

void TMainForm::startMarquee()
{
    busyBar->setRange(0, 0);
    busyBar->repaint();
}

void TMainForm::stopMarqueeIfIdle()
{
    if (m_runsUnderWay > 0)
        return;
    busyBar->setRange(0, 100);
    busyBar->setValue(0);
    busyBar->repaint();
}

void TMainForm::appendLogLine(const QString &line)
{
    logView->appendPlainText(line);
}

void TMainForm::runHandler(const std::function<void()> &handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const Error &error) {
        message = error.message();
    } catch (const std::exception &error) {
        message = QString::fromLocal8Bit(error.what());
    }
    if (prompter().reportError(this, message))
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

// --- remote pane state -------------------------------------------------------------

QString TMainForm::currentRemoteFolder() const
{
    return m_remoteFolder;
}

void TMainForm::setCurrentRemoteFolder(const QString &folder)
{
    if (folder != m_remoteFolder)
        forgetRemoteList(); // never the old folder's entries under the new caption
    m_remoteFolder = folder;
    // A group box reads "&" as the mark of a mnemonic: doubled, every "&" of the folder
    // shows as written, and no letter of a folder's name becomes a key of the window.
    remotePane->setTitle(QString(folder).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TMainForm::forgetRemoteList()
{
    remoteListModel->setEntries({});
    m_listedFolder.clear();
}

QStringList TMainForm::remoteEntries() const
{
    return remoteListModel->entryNames();
}

QList<int> TMainForm::selectedRemoteRows() const
{
    // A row counts once however many of its cells are selected.
    QList<int> rows;
    for (const QModelIndex &index : remoteList->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TMainForm::remoteRowsUsable(const QList<int> &rows)
{
    for (int row : rows) {
        if (row < 0 || row >= remoteListModel->rowCount())
            continue;
        const RemoteEntry &entry = remoteListModel->entry(row);
        if (entry.isUsable())
            continue;
        prompter().warn(
            this, qf::tr("unit1.sunusableentry", "\"%1\" cannot be acted on: %2 Nothing was done.")
                      .arg(displayText(entry.name), entry.unusable));
        return false;
    }
    return true;
}

int TMainForm::currentRemoteRow() const
{
    const QModelIndex current = remoteList->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// --- window events -----------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent *event)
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

bool TMainForm::eventFilter(QObject *watched, QEvent *event)
{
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
    if (watched == remoteList->viewport() && remoteListDragEvent(event))
        return true;
    if (watched == localTree->viewport() && localTreeDragEvent(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

} // namespace qf
