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
    runHandler([this] { FormCreate(); });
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

    Splitter1 = new QSplitter(Qt::Vertical, central);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setChildrenCollapsible(true);
    outer->addWidget(Splitter1);

    auto *panes = new QWidget(Splitter1);
    auto *panesLayout = new QVBoxLayout(panes);
    panesLayout->setContentsMargins(0, 5, 0, 0);
    Splitter2 = new QSplitter(Qt::Horizontal, panes);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(5);
    panesLayout->addWidget(Splitter2);

    // The local pane.
    GroupBox1 = new QGroupBox(qf::tr("tmainform.groupbox1.caption", "computer"), Splitter2);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(sansFont(true));
    auto *localLayout = new QVBoxLayout(GroupBox1);
    localLayout->setContentsMargins(2, 2, 2, 2);
    localLayout->setSpacing(0);
    Panel4 = new ToolbarPanel(GroupBox1);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFont(sansFont());
    Panel4->setFixedHeight(kToolbarHeight);
    CopyFromPC = addButton(Panel4, "CopyFromPC", UploadAction);
    MkPCDirBtn = addButton(Panel4, "MkPCDirBtn", NewLocalFolderAction);
    UpdateBtn = addButton(Panel4, "UpdateBtn", LocalRefreshAction);
    CopyFromPC->move(8, kButtonTop);
    MkPCDirBtn->move(56, kButtonTop);
    UpdateBtn->move(104, kButtonTop);
    localLayout->addWidget(Panel4);
    CompDir = new ShellTreeView(GroupBox1);
    CompDir->setObjectName(QStringLiteral("CompDir"));
    CompDir->setFont(sansFont());
    CompDir->setIcons(QIcon(QStringLiteral(":/icons/folder.svg")),
                      QIcon(QStringLiteral(":/icons/file.svg")));
    CompDir->setDragEnabled(true);
    CompDir->setAcceptDrops(true);
    CompDir->viewport()->setAcceptDrops(true);
    localLayout->addWidget(CompDir);

    // The remote pane.
    GroupBox2 = new QGroupBox(QStringLiteral("."), Splitter2);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(sansFont(true));
    auto *remoteLayout = new QVBoxLayout(GroupBox2);
    remoteLayout->setContentsMargins(2, 2, 2, 2);
    remoteLayout->setSpacing(0);
    Panel3 = new ToolbarPanel(GroupBox2);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFont(sansFont());
    Panel3->setFixedHeight(kToolbarHeight);
    CopyFromBucket = addButton(Panel3, "CopyFromBucket", DownloadAction);
    UpBtn = addButton(Panel3, "UpBtn", UpperLevelAction);
    SelectAllBtn = addButton(Panel3, "SelectAllBtn", SelectAllAction);
    DelBtn = addButton(Panel3, "DelBtn", DeleteAction);
    AddBtn = addButton(Panel3, "AddBtn", NewRemoteFolderAction);
    RenameBtn = addButton(Panel3, "RenameBtn", RenameAction);
    InfoBtn = addButton(Panel3, "InfoBtn", AboutAction);
    SettingsBtn = addButton(Panel3, "SettingsBtn", SettingsAction);
    int left = 8;
    for (QToolButton *button : {CopyFromBucket, UpBtn, SelectAllBtn, DelBtn, AddBtn, RenameBtn}) {
        button->move(left, kButtonTop);
        left += 44;
    }
    SettingsBtn->move(0, kButtonTop);
    InfoBtn->move(0, kButtonTop);
    Panel3->anchorRight(SettingsBtn, nullptr, 8);
    Panel3->anchorRight(InfoBtn, SettingsBtn, 4);
    remoteLayout->addWidget(Panel3);

    buildRemoteList(GroupBox2);
    remoteLayout->addWidget(SDBox);

    Splitter2->addWidget(GroupBox1);
    Splitter2->addWidget(GroupBox2);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    // The log panel.
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *logLayout = new QVBoxLayout(Panel1);
    logLayout->setContentsMargins(2, 0, 0, 0);
    logLayout->setSpacing(0);
    LogMemo = new QPlainTextEdit(Panel1);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setReadOnly(true);
    LogMemo->setFrameShape(QFrame::NoFrame);
    LogMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    LogMemo->setTabChangesFocus(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(12);
    LogMemo->setFont(mono);
    LogMemo->setMinimumHeight(1); // the log panel may be dragged down to the busy bar
    logLayout->addWidget(LogMemo);
    ProgressBar1 = new QProgressBar(Panel1);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(10);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    logLayout->addWidget(ProgressBar1);
    // One line in the status bar, cut at the window's edge; the whole text shows as its
    // tooltip. Plain text: a file name must never be read as markup.
    StatusLabel = new QLabel(statusBar());
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setTextFormat(Qt::PlainText);
    StatusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    StatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    StatusLabel->setFont(sansFont());
    statusBar()->addWidget(StatusLabel, 1);

    Splitter1->addWidget(panes);
    Splitter1->addWidget(Panel1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);

    m_paneWidth = kLayoutPaneWidth;
    m_logHeight = kLayoutLogHeight;
    connect(Splitter2, &QSplitter::splitterMoved, this,
            [this] { m_paneWidth = Splitter2->sizes().value(0); });
    connect(Splitter1, &QSplitter::splitterMoved, this,
            [this] { m_logHeight = Splitter1->sizes().value(1); });

    bindToPane(CompDir, Panel4, {UploadAction, NewLocalFolderAction, LocalRefreshAction});
    bindToPane(SDBox, Panel3,
               {OpenFolderAction, DownloadAction, UpperLevelAction, RemoteRefreshAction,
                SelectAllAction, nullptr, NewRemoteFolderAction, RenameAction, DeleteAction});
    Panel3->bindAction(SettingsAction);
    Panel3->bindAction(AboutAction);
    buildMenus();
    resize(kLayoutWidth, kLayoutHeight + barsHeight(*this)); // the bars came after the layout
    followCurrentRemoteEntry();

    setTabOrder(CompDir, SDBox);
    setTabOrder(SDBox, LogMemo);
    CompDir->setFocus();
}

// --- start-up ----------------------------------------------------------------------

void TMainForm::FormCreate()
{
    CommandScript.clear();
    const QString home = homeFolder();
    CompDir->setRoot(home.chopped(1).isEmpty() ? QStringLiteral("/") : home.chopped(1));
    CompDir->selectAlone(CompDir->rootNode());

    const QString config = home + QStringLiteral(".config");
    if (!folderExists(config))
        makeFolder(config);
    m_geometryFile = geometryFilePath(home);
    ReadServerAddress();
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    applyPaneSizes();
    if (!m_shownOnce) {
        m_shownOnce = true;
        runHandler([this] { FormShow(); });
    }
}

void TMainForm::FormShow()
{
    setWindowTitle(applicationTitle());
    restoreGeometry();
    placeOnScreen(m_placeStored);
    Panel3->setFixedHeight(CopyFromPC->height() + 14);
    Panel4->setFixedHeight(Panel3->height());
    CompDir->setFocus();
    StartLS();
}

void TMainForm::ReadServerAddress()
{
    ServerAddress.clear();
    ServerAddress = readServerAddress();
}

// --- geometry ----------------------------------------------------------------------
// The stored height is the window's below its menu bar and above its status bar: the
// window had neither when the file's meaning was fixed, and a file written then must give
// the panes the height they had.

int TMainForm::geometryValue(int keyIndex) const
{
    switch (kGeometryKeys.at(keyIndex)) {
    case GeometryKey::GroupBox1Width:
        return m_shownOnce && isVisible() ? GroupBox1->width() : m_paneWidth;
    case GeometryKey::Panel1Height:
        return m_shownOnce && isVisible() ? Panel1->height() : m_logHeight;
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
    const int across = Splitter2->width() - Splitter2->handleWidth();
    const int pane = qBound(0, m_paneWidth, qMax(0, across));
    Splitter2->setSizes({pane, across - pane});
    const int down = Splitter1->height() - Splitter1->handleWidth();
    const int log = qBound(0, m_logHeight, qMax(0, down));
    Splitter1->setSizes({down - log, log});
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
    SDBox = new QTreeView(parent);
    SDBox->setObjectName(QStringLiteral("SDBox"));
    SDBox->setFont(sansFont());
    SDBox->setFrameShape(QFrame::NoFrame);
    SDBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
    SDBox->setSelectionBehavior(QAbstractItemView::SelectRows);
    SDBox->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SDBox->setRootIsDecorated(false);
    SDBox->setItemsExpandable(false);
    SDBox->setUniformRowHeights(true);
    SDBox->setAllColumnsShowFocus(true);
    // Entries are dragged onto the tree; files are dropped here (mainform_drops.cpp).
    SDBox->setDragEnabled(true);
    SDBox->setAcceptDrops(true);
    SDBox->viewport()->setAcceptDrops(true);
    SDBoxModel = new RemoteListModel(SDBox);
    SDBox->setModel(SDBoxModel);
    SDBox->setItemDelegateForColumn(
        RemoteListModel::NameColumn,
        new RemoteListDelegate(QIcon(QStringLiteral(":/icons/folder.svg")),
                               QIcon(QStringLiteral(":/icons/file.svg")), SDBox));
    QHeaderView *header = SDBox->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(RemoteListModel::NameColumn, QHeaderView::Stretch);
    const QFontMetrics metrics(SDBox->font());
    header->resizeSection(RemoteListModel::SizeColumn,
                          metrics.horizontalAdvance(QStringLiteral("0000.0 MiB")) + 16);
    header->resizeSection(RemoteListModel::DateColumn,
                          metrics.horizontalAdvance(QStringLiteral("May 00 00:00")) + 16);
    // The client's order until a header is clicked; a second click reverses.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        const bool again =
            SDBoxModel->sortColumn() == section && SDBoxModel->sortOrder() == Qt::AscendingOrder;
        const Qt::SortOrder order = again ? Qt::DescendingOrder : Qt::AscendingOrder;
        SDBoxModel->sortBy(section, order);
        header->setSortIndicatorShown(true);
        header->setSortIndicator(section, order);
    });
    connect(SDBox, &QAbstractItemView::doubleClicked, this,
            [this] { runHandler([this] { SDBoxDblClick(); }); });
}

void TMainForm::StartLS()
{
    auto control = m_hub->newControl();
    auto *worker =
        new ListingRun(m_hub, control, currentRemoteFolder(), ServerAddress, ++m_listingSerial);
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
    SDBoxModel->setEntries(result.entries);
    m_listedFolder = folder;
    SDBox->viewport()->update();
    SDBox->setFocus();
    if (!result.entries.isEmpty())
        SDBox->selectionModel()->setCurrentIndex(
            SDBoxModel->index(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
    Panel4->setEnabled(enabled);
    Panel3->setEnabled(enabled);
}

void TMainForm::enableToolbars()
{
    if (!CommandScript.isEmpty())
        return;
    setToolbarsEnabled(true);
}

void TMainForm::startMarquee()
{
    ProgressBar1->setRange(0, 0);
    ProgressBar1->repaint();
}

void TMainForm::stopMarqueeIfIdle()
{
    if (m_runsUnderWay > 0)
        return;
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->repaint();
}

void TMainForm::appendLogLine(const QString &line)
{
    LogMemo->appendPlainText(line);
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
    GroupBox2->setTitle(QString(folder).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void TMainForm::forgetRemoteList()
{
    SDBoxModel->setEntries({});
    m_listedFolder.clear();
}

QStringList TMainForm::remoteEntries() const
{
    return SDBoxModel->entryNames();
}

QList<int> TMainForm::selectedRemoteRows() const
{
    // A row counts once however many of its cells are selected.
    QList<int> rows;
    for (const QModelIndex &index : SDBox->selectionModel()->selectedIndexes())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

bool TMainForm::remoteRowsUsable(const QList<int> &rows)
{
    for (int row : rows) {
        if (row < 0 || row >= SDBoxModel->rowCount())
            continue;
        const RemoteEntry &entry = SDBoxModel->entry(row);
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
    const QModelIndex current = SDBox->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// --- window events -----------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    runHandler([this, &canClose] { canClose = FormCloseQuery(); });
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
            FormKeyDown(key->key());
        }
    }
    if (watched == SDBox->viewport() && remoteListDragEvent(event))
        return true;
    if (watched == CompDir->viewport() && localTreeDragEvent(event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

} // namespace qf
