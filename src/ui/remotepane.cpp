/*
 * Builds the pane for one remote folder: its actions, toolbar, sortable list and a panel that
 * covers the list with a problem text. New entries come in through showListing, which turns away
 * listings of another folder or with an older serial, refills the model and then sets the
 * selection by name, since row numbers do not survive a new listing. m_folder is the folder in the
 * caption, m_listedFolder the one whose entries fill the model; they differ until a listing
 * arrives.
 */
#include "remotepane.h"

#include "paneparts.h"
#include "remotelistdelegate.h"
#include "remotelistmodel.h"
#include "remotelistview.h"
#include "toolbarpanel.h"
#include "translation.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

namespace qf {

RemotePane::RemotePane(QWidget *parent)
    : PaneFrame(QStringLiteral("."), QStringLiteral("Panel3"), parent)
{
    setObjectName(QStringLiteral("GroupBox2"));
    // The order is needed: the toolbar's buttons take the actions, the problem panel is a child of
    // the list's viewport, and followCurrentEntry connects to the model and to the selection model
    // that setModel creates.
    buildActions();
    buildToolbar();
    buildList();
    buildProblemPanel();
    setView(m_list);
    bindToView(m_list, toolbar(),
               {m_openFolder, m_download, m_upperLevel, m_refresh, m_selectAll, nullptr,
                m_newFolder, m_rename, m_delete},
               // Selecting all and entering a folder are the list's own: it stays usable
               // while a command run has the toolbar disabled.
               {m_selectAll, m_openFolder});
    followCurrentEntry();
}

void RemotePane::buildActions()
{
    const auto key = [](QKeyCombination code) { return QList<QKeySequence>{QKeySequence(code)}; };
    m_download =
        makeAction(this, "DownloadAction", qf::tr("tmainform.action.download", "&Download"),
                   qf::tr("tmainform.copyfrombucket.hint", "Copy to computer"),
                   QStringLiteral(":/icons/copy-to-computer.svg"), key(Qt::Key_F5));
    m_delete = makeAction(this, "DeleteAction", qf::tr("tmainform.action.delete", "De&lete"),
                          qf::tr("tmainform.delbtn.hint", "Delete Files/Folders"),
                          QStringLiteral(":/icons/delete.svg"),
                          {QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_Delete)});
    m_newFolder = makeAction(this, "NewRemoteFolderAction",
                             qf::tr("tmainform.action.newremotefolder", "&New Folder..."),
                             qf::tr("tmainform.addbtn.hint", "Create a new folder"),
                             QStringLiteral(":/icons/new-remote-folder.svg"), key(Qt::Key_F7));
    m_rename = makeAction(this, "RenameAction", qf::tr("tmainform.action.rename", "&Rename..."),
                          qf::tr("tmainform.renamebtn.hint", "Rename File/Folder"),
                          QStringLiteral(":/icons/rename.svg"), key(Qt::Key_F2));
    m_upperLevel =
        makeAction(this, "UpperLevelAction", qf::tr("tmainform.action.upperlevel", "&Upper Level"),
                   qf::tr("tmainform.upbtn.hint", "Upper level"),
                   QStringLiteral(":/icons/upper-level.svg"), key(Qt::Key_Backspace));
    m_selectAll =
        makeAction(this, "SelectAllAction", qf::tr("tmainform.action.selectall", "Select &All"),
                   qf::tr("tmainform.selectallbtn.hint", "Select all"),
                   QStringLiteral(":/icons/select-all.svg"), key(Qt::CTRL | Qt::Key_A));
    m_refresh = makeAction(this, "RemoteRefreshAction",
                           qf::tr("tmainform.action.remoterefresh", "Re&fresh"),
                           qf::tr("tmainform.remoterefresh.hint", "List the folder again"),
                           QStringLiteral(":/icons/update.svg"), key(Qt::CTRL | Qt::Key_R));
    // Qt keeps the main Return key and the keypad's Enter apart, so both are named. The action has
    // no toolbar button; followCurrentEntry enables it only while the current entry has a "/" in
    // its name.
    m_openFolder =
        makeAction(this, "OpenFolderAction", qf::tr("tmainform.action.openfolder", "&Open Folder"),
                   qf::tr("tmainform.openfolder.hint", "Open the current folder"), QString(),
                   {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(m_download, &QAction::triggered, this, &RemotePane::downloadRequested);
    connect(m_delete, &QAction::triggered, this, &RemotePane::deleteRequested);
    connect(m_newFolder, &QAction::triggered, this, &RemotePane::newFolderRequested);
    connect(m_rename, &QAction::triggered, this, &RemotePane::renameRequested);
    connect(m_upperLevel, &QAction::triggered, this, &RemotePane::upperLevelRequested);
    connect(m_refresh, &QAction::triggered, this, &RemotePane::refreshRequested);
    connect(m_openFolder, &QAction::triggered, this, &RemotePane::openRequested);
    connect(m_selectAll, &QAction::triggered, this, &RemotePane::selectAll);
}

void RemotePane::buildToolbar()
{
    const QList<QToolButton *> buttons = {addButton(toolbar(), "CopyFromBucket", m_download),
                                          addButton(toolbar(), "UpBtn", m_upperLevel),
                                          addButton(toolbar(), "SelectAllBtn", m_selectAll),
                                          addButton(toolbar(), "DelBtn", m_delete),
                                          addButton(toolbar(), "AddBtn", m_newFolder),
                                          addButton(toolbar(), "RenameBtn", m_rename)};
    int left = 8;
    for (QToolButton *button : buttons) {
        button->move(left, kButtonTop);
        toolbar()->addLeftButton(button, left);
        left += 44;
    }
}

void RemotePane::addCornerButtons(QAction *settings, QAction *about)
{
    QToolButton *settingsButton = addButton(toolbar(), "SettingsBtn", settings);
    QToolButton *aboutButton = addButton(toolbar(), "InfoBtn", about);
    settingsButton->move(0, kButtonTop);
    aboutButton->move(0, kButtonTop);
    toolbar()->anchorRight(settingsButton, nullptr, 8);
    toolbar()->anchorRight(aboutButton, settingsButton, 4);
    toolbar()->bindAction(settings);
    toolbar()->bindAction(about);
    // Kept for the button of the problem panel, which triggers this same action.
    m_settings = settings;
}

void RemotePane::buildProblemPanel()
{
    // As a child of the viewport the panel hides the entries but not the column header. No layout
    // manages it there, so showProblem and eventFilter set its size.
    m_problemPanel = new QWidget(m_list->viewport());
    m_problemPanel->setObjectName(QStringLiteral("ProblemPanel"));
    auto *layout = new QVBoxLayout(m_problemPanel);
    layout->setContentsMargins(16, 16, 16, 16);
    // With the stretch of 2 at the end, spare height is shared one to two: of 300 spare pixels,
    // 100 lie above the text and 200 below the button.
    layout->addStretch(1);
    m_problemText = new QLabel(m_problemPanel);
    m_problemText->setObjectName(QStringLiteral("ProblemText"));
    m_problemText->setTextFormat(Qt::PlainText); // it names the server, which is no markup
    m_problemText->setWordWrap(true);
    m_problemText->setAlignment(Qt::AlignCenter);
    m_problemText->setFont(sansFont());
    layout->addWidget(m_problemText);
    auto *button = new QPushButton(qf::tr("tmainform.action.settings", "&Connection Settings..."),
                                   m_problemPanel);
    button->setObjectName(QStringLiteral("ProblemSettingsButton"));
    button->setFont(sansFont());
    // m_settings is read at the click, not here: addCornerButtons sets it after the constructor
    // has run, and while it is null the click does nothing.
    connect(button, &QPushButton::clicked, this, [this] {
        if (m_settings)
            m_settings->trigger();
    });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(2);
    m_problemPanel->hide();
    // Last, since eventFilter uses the panel as soon as the viewport changes size.
    m_list->viewport()->installEventFilter(this);
}

bool RemotePane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        m_problemPanel->setGeometry(m_list->viewport()->rect());
    return PaneFrame::eventFilter(watched, event);
}

void RemotePane::showProblem(const QString &text)
{
    m_problemText->setText(text);
    m_problemPanel->setGeometry(m_list->viewport()->rect());
    m_problemPanel->setVisible(!text.isEmpty());
}

QString RemotePane::problemText() const
{
    // Hidden is the panel's own state, shown or not on screen: a window not yet shown still
    // has a problem to tell.
    return m_problemPanel->isHidden() ? QString() : m_problemText->text();
}

void RemotePane::buildList()
{
    m_list = new RemoteListView(this);
    m_list->setObjectName(QStringLiteral("SDBox"));
    m_list->setFont(sansFont());
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    // Entries are dragged onto the tree; files are dropped here (the window takes them).
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    m_model = new RemoteListModel(m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegateForColumn(
        RemoteListModel::NameColumn,
        new RemoteListDelegate(QIcon(QStringLiteral(":/icons/folder.svg")),
                               QIcon(QStringLiteral(":/icons/file.svg")), m_list));
    // The header has sections to set up only after setModel has given it columns. The name takes
    // the width left over, in place of the last column.
    QHeaderView *header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionResizeMode(RemoteListModel::NameColumn, QHeaderView::Stretch);
    // Sample texts in the list's own font, with 16 pixels to spare, fix the two narrow columns, so
    // setFont has to come first.
    const QFontMetrics metrics(m_list->font());
    header->resizeSection(RemoteListModel::SizeColumn,
                          metrics.horizontalAdvance(QStringLiteral("0000.0 MiB")) + 16);
    header->resizeSection(RemoteListModel::DateColumn,
                          metrics.horizontalAdvance(QStringLiteral("May 00 00:00")) + 16);
    connect(header, &QHeaderView::sectionClicked, this, &RemotePane::sortOnHeaderClick);
    // Unlike the Open Folder action this is not tied to the kind of entry: a double click on a
    // file is passed on too.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &RemotePane::openRequested);
}

// Clicks on Size give ascending, descending, then ascending again; a click on Date after that
// starts at ascending.
void RemotePane::sortOnHeaderClick(int section)
{
    // The client's order until a header is clicked; a second click reverses.
    const bool again =
        m_model->sortColumn() == section && m_model->sortOrder() == Qt::AscendingOrder;
    sortBy(section, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void RemotePane::sortBy(int column, Qt::SortOrder order)
{
    m_model->sortBy(column, order);
    m_list->header()->setSortIndicatorShown(true);
    // For kClientOrder, which is -1, Qt's header draws no arrow.
    m_list->header()->setSortIndicator(column, order);
}

int RemotePane::sortColumn() const
{
    return m_model->sortColumn();
}

Qt::SortOrder RemotePane::sortOrder() const
{
    return m_model->sortOrder();
}

void RemotePane::followCurrentEntry()
{
    auto update = [this] {
        const int row = currentRow();
        // entry() needs a row that exists, so the range is tested before the name is read.
        m_openFolder->setEnabled(row >= 0 && row < entryCount() &&
                                 entry(row).name.contains(QLatin1Char('/')));
    };
    // setModel gives the view a new selection model; with another model set later, this connection
    // would stay with the old one.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, update);
    // A reset clears the current entry without sending currentChanged, so it needs a connection of
    // its own.
    connect(m_model, &QAbstractItemModel::modelReset, this, update);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, update);
    update();
}

// A null stands between the two groups, so a caller must test each pointer.
QList<QAction *> RemotePane::menuActions() const
{
    return {m_download, m_delete,  m_newFolder,  m_rename,
            nullptr,    m_refresh, m_upperLevel, m_selectAll};
}

QWidget *RemotePane::dropSurface() const
{
    return m_list->viewport();
}

void RemotePane::focusList()
{
    m_list->setFocus();
}

void RemotePane::setDownloadTarget(const QString &folder)
{
    setActionHint(m_download,
                  qf::tr("unit1.sdownloadto", "%1: to %2")
                      .arg(qf::tr("tmainform.copyfrombucket.hint", "Copy to computer"), folder));
}

// --- the folder ----------------------------------------------------------------------

void RemotePane::setCurrentFolder(const QString &folder)
{
    // Naming the same folder again keeps the list and the names waiting to be selected.
    // m_filledSerial is left alone in either case, so a listing older than the last one taken is
    // refused even after leaving the folder and coming back.
    if (folder != m_folder) {
        forgetList(); // never the old folder's entries under the new caption
        m_wanted.clear();
    }
    m_folder = folder;
    showCaption();
}

void RemotePane::setHostName(const QString &host)
{
    m_host = host;
    showCaption();
}

void RemotePane::showCaption()
{
    // Host "nas" and folder "/R&D" show as "nas: /R&D", from the title "nas: /R&&D".
    const QString caption = m_host.isEmpty() ? m_folder : m_host + QStringLiteral(": ") + m_folder;
    // A group box reads "&" as the mark of a mnemonic: doubled, every "&" of the folder
    // shows as written, and no letter of a folder's name becomes a key of the window.
    setTitle(QString(caption).replace(QLatin1Char('&'), QLatin1String("&&")));
}

void RemotePane::forgetList()
{
    m_model->setEntries({});
    // Cleared along with the entries, so that the next listing counts as newly shown.
    m_listedFolder.clear();
}

// After serial 7, another report with 7 is taken and one with 6 is not.
void RemotePane::showListing(const QString &folder, quint64 serial, const ListingReport &report)
{
    // A listing of a folder the pane has left since would put its entries under the
    // wrong caption, and an older listing must not replace a newer one.
    if (folder != m_folder || serial < m_filledSerial)
        return;
    // Raised for a failed listing too: an older one that succeeded must not bring its entries
    // back.
    m_filledSerial = serial;
    // m_wanted is left as it is, so its names wait for a later listing that succeeds.
    if (!report.listed) {
        forgetList(); // what the client did not list is not shown
        m_unlistedFolder = folder;
        m_unlistedSerial = serial;
        return;
    }
    m_unlistedFolder.clear();
    showProblem(QString());
    // What was done selects what it made (see selectAfterListing); a listing of the folder
    // shown keeps what the person had selected, by name; a folder newly shown starts at its
    // first entry. The focus stays where the person put it: a key pressed in the tree must
    // act in the tree, however late the list comes.
    QStringList chosen;
    // A folder that held nothing gave the person nothing to choose: its entries are new too.
    const bool newlyShown = m_listedFolder != folder || entryCount() == 0;
    // Names waited for are used once: the exchange empties m_wanted. A listing too early for them
    // leaves them waiting and goes by the selection instead.
    if (!m_wanted.isEmpty() && m_wantedFolder == folder && serial >= m_wantedSerial)
        chosen = std::exchange(m_wanted, {});
    else if (!newlyShown)
        chosen = selectedNames();
    // The reset in setEntries drops the selection, so the names to keep had to be read before it.
    m_model->setEntries(report.entries);
    m_listedFolder = folder;
    m_list->viewport()->update();
    // A listing of the same folder with nothing selected stays without a selection, and names that
    // are gone do not fall back to the first entry.
    if (chosen.isEmpty() && newlyShown && !report.entries.isEmpty())
        m_list->selectionModel()->setCurrentIndex(
            m_model->index(0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectNames(chosen);
}

void RemotePane::selectAfterListing(const QStringList &entries)
{
    m_wanted = entries;
    m_wantedFolder = m_folder;
    // With m_listingSerial at 4, the names wait for serial 5 or later; listing 4 may show the
    // folder as it was before.
    m_wantedSerial = m_listingSerial + 1;
}

// With rows 1, 3 and 5 selected and 3 current, the names come in the order 3, 1, 5; selectNames
// makes the first one it finds current. A current row that is not selected is left out.
QStringList RemotePane::selectedNames() const
{
    const QStringList names = entryNames();
    QStringList selected;
    const int current = currentRow();
    if (current >= 0 && current < names.size() && selectedRows().contains(current))
        selected << names.at(current); // first: it becomes current again
    for (int row : selectedRows()) {
        if (row != current)
            selected << names.at(row);
    }
    return selected;
}

// Adds to the selection without clearing it, which suits a list just reset. Names no longer listed
// are skipped, and when none is found the selection and the current entry stay as they are.
void RemotePane::selectNames(const QStringList &names)
{
    if (names.isEmpty())
        return;
    const QStringList entries = entryNames();
    QList<int> rows;
    for (const QString &name : names) {
        const int row = int(entries.indexOf(name));
        if (row >= 0)
            rows << row;
    }
    if (rows.isEmpty())
        return;
    QItemSelectionModel *selection = m_list->selectionModel();
    for (int row : rows)
        selection->select(m_model->index(row),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The first name found stands for what was done: the person sees it and the keys go
    // on from it.
    selection->setCurrentIndex(m_model->index(rows.first()), QItemSelectionModel::NoUpdate);
    m_list->scrollTo(m_model->index(rows.first()));
}

// --- the entries -----------------------------------------------------------------------

QStringList RemotePane::entryNames() const
{
    return m_model->entryNames();
}

int RemotePane::entryCount() const
{
    return m_model->rowCount();
}

// The row must lie from 0 to entryCount() - 1. The reference points into the model's own list and
// does not outlast the next setEntries.
const RemoteEntry &RemotePane::entry(int row) const
{
    return m_model->entry(row);
}

QList<int> RemotePane::selectedRows() const
{
    // A row counts once however many of its cells are selected.
    QList<int> rows;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes())
        rows << index.row();
    // unique drops only equal neighbours, so the sort comes first: 2, 2, 2, 0, 0, 0 becomes 0, 2.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int RemotePane::currentRow() const
{
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void RemotePane::selectAll()
{
    if (m_model->rowCount() > 0)
        m_list->selectAll();
}

void RemotePane::clearSelection()
{
    m_list->clearSelection();
}

// A drag from elsewhere has no data of this type; the empty result cannot equal the token, which
// holds at least its colon.
bool RemotePane::isOwnDrag(const QMimeData *data) const
{
    return data && data->data(RemoteListModel::kDragType) == m_model->dragToken();
}

} // namespace qf
