/*
 * Shows the results of a station search and connects to the station chosen. It builds five combo
 * lists, the Net ID list and the buttons, then fills the lists from searchItems and the stored
 * indexes. It holds the Connect flow from its load until it unloads. The StationSearch member
 * drives the buttons through stateChanged, fills the ID list, and puts the ID being asked into the
 * title. Closing goes through done() to Form_Unload, which runs once. While Connect's open call
 * runs, m_connecting refuses every way of closing.
 */
#include "gui/link_serial/search_dialog.h"

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_window.h"
#include "gui/widgets/named_widget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace rigwell::gui {

using link_serial::SearchState;

namespace {
const QString kCaption = QStringLiteral("Search List");
}

frmSearch::frmSearch(CoreContext &ctx, MainWindow &window)
    : QDialog(&window), m_ctx(ctx), m_window(window), m_search(ctx)
{
    setObjectName(QStringLiteral("frmSearch"));
    // The dialog deletes itself once closed, which is why cmdConnect_Click checks a QPointer after
    // its open call.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    buildControls();
    connectControls();
    // Form_Load runs last because it sets combo indexes and calls showState, which need the
    // controls and connections made above.
    Form_Load();
}

// The scan ends with its master; the window is not touched (it may be going away itself).
frmSearch::~frmSearch() = default;

void frmSearch::buildControls()
{
    // The names follow the order of link_serial::SearchList, and kSearchListCount must not exceed
    // these five entries.
    static const char *const names[] = {"cmbBaud", "cmbDatabits", "cmbParity", "cmbStopbit", "cmbMode"};
    auto *lists = new QVBoxLayout;
    for (int list = 0; list < link_serial::kSearchListCount; ++list) {
        m_lists[list] = named<QComboBox>(this, QLatin1String(names[list]));
        lists->addWidget(m_lists[list]);
    }
    lists->addStretch();

    auto *ids = new QVBoxLayout;
    m_label1 = named<QLabel>(this, QStringLiteral("Label1"));
    m_label1->setText(QStringLiteral("Net ID"));
    m_lstID = named<QListWidget>(this, QStringLiteral("lstID"));
    m_lstID->setSelectionMode(QAbstractItemView::SingleSelection);
    ids->addWidget(m_label1);
    ids->addWidget(m_lstID);

    auto *buttons = new QGridLayout;
    m_cmdSearch = named<QPushButton>(this, QStringLiteral("cmdSearch"));
    m_cmdSearch->setText(QStringLiteral("Search"));
    m_cmdStop = named<QPushButton>(this, QStringLiteral("cmdStop"));
    m_cmdStop->setText(QStringLiteral("Stop"));
    m_cmdConnect = named<QPushButton>(this, QStringLiteral("cmdConnect"));
    m_cmdConnect->setText(QStringLiteral("Connect to Selected ID"));
    // With auto-default off, pressing Enter in the dialog presses none of these buttons.
    for (QPushButton *b : {m_cmdSearch, m_cmdStop, m_cmdConnect})
        b->setAutoDefault(false);
    buttons->addWidget(m_cmdSearch, 0, 0);
    buttons->addWidget(m_cmdStop, 0, 1);
    // Connect spans both columns of the second row, and the stretch row below keeps the buttons at
    // the top.
    buttons->addWidget(m_cmdConnect, 1, 0, 1, 2);
    buttons->setRowStretch(2, 1);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(ids);
    layout->addLayout(buttons);
}

void frmSearch::connectControls()
{
    connect(m_cmdSearch, &QPushButton::clicked, this, &frmSearch::cmdSearch_Click);
    connect(m_cmdStop, &QPushButton::clicked, this, &frmSearch::cmdStop_Click);
    connect(m_cmdConnect, &QPushButton::clicked, this, &frmSearch::cmdConnect_Click);

    using link_serial::StationSearch;
    connect(&m_search, &StationSearch::stateChanged, this, &frmSearch::showState);
    connect(&m_search, &StationSearch::listCleared, m_lstID, &QListWidget::clear);
    // While searching, the title shows the id being asked instead of kCaption.
    connect(&m_search, &StationSearch::idAsked, this,
            [this](int id) { setWindowTitle(QString::number(id)); });
    connect(&m_search, &StationSearch::idFound, this,
            [this](int id) { m_lstID->addItem(QString::number(id)); });
}

void frmSearch::Form_Load()
{
    // Connect admitted the flow; the dialog holds it until it closes. The hourglass comes with
    // its Connect button.
    m_flow.emplace(m_ctx.busy.hold(app::flow_name::kConnect));
    // A flow abort from anywhere ends the dialog through endByDisconnect.
    connect(&m_ctx.abort, &platform::AbortToken::flowAborted, this, &frmSearch::endByDisconnect);
    for (int list = 0; list < link_serial::kSearchListCount; ++list)
        m_lists[list]->addItems(link_serial::searchItems(link_serial::SearchList(list)));
    // Keys whose stored item is not in their list are collected here and reported together in one
    // status line.
    QStringList badKeys;
    const link_serial::SearchIndexes indexes = link_serial::readSearchIndexes(m_ctx.iniConfig, &badKeys);
    for (int list = 0; list < link_serial::kSearchListCount; ++list)
        m_lists[list]->setCurrentIndex(indexes[list]);
    if (!badKeys.isEmpty())
        m_ctx.reportStatus(QStringLiteral(" config.ini Search/") + badKeys.join(QStringLiteral(", "))
                           + QStringLiteral(" not an item of the list; the first is chosen."));
    showState(m_search.state());
}

void frmSearch::Form_Unload()
{
    // Runs only once; the flags it sets and reads stay valid afterwards.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_search.cancel();
    m_window.UnlockMe();
    m_flow.reset();
    // Closed without a station: the Connect it began ends as an unanswered Connect does (Disconnect
    // itself follows its own end).
    if (!m_endedByDisconnect && m_ctx.session.Online == 0)
        m_ctx.operations.cmdDisconnect_Click();
}

void frmSearch::endByDisconnect()
{
    if (m_unloaded || m_endedByDisconnect)
        return;
    m_endedByDisconnect = true;
    // Read before cancel so the report shows the search as it stood.
    const QList<int> found = m_search.foundIds();
    QStringList ids;
    for (int id : found)
        ids << QString::number(id);
    const int asked = m_search.askedId();
    m_search.cancel();
    // The dialog must stay open during Connect: closeEvent and done refuse while m_connecting, and
    // cmdConnect_Click closes it after its open returns.
    if (m_connecting) {
        // The open's waits end on the abort; its click closes the dialog when it returns.
        m_ctx.reportStatus(QStringLiteral(" Connect to the station ended by Disconnect: the controller was not read whole."));
        return;
    }
    // For example, with ids up to 7 asked and ids 3 and 5 found, the text reads "ids <kFirstId> to
    // 7 asked; found 3, 5".
    m_ctx.reportStatus(QStringLiteral(" Station search ended by Disconnect: %1; %2; no station was connected.")
                           .arg(asked > 0 ? QStringLiteral("ids %1 to %2 asked").arg(link_serial::StationSearch::kFirstId).arg(asked)
                                          : QStringLiteral("no id was asked"),
                                ids.isEmpty() ? QStringLiteral("none found")
                                              : QStringLiteral("found ") + ids.join(QStringLiteral(", "))));
    close();
}

void frmSearch::showState(SearchState state)
{
    const link_serial::SearchButtons b = link_serial::buttonsFor(state);
    // While connecting, all three buttons stay disabled whatever the state allows.
    m_cmdSearch->setEnabled(b.search && !m_connecting);
    m_cmdStop->setEnabled(b.stop && !m_connecting);
    m_cmdConnect->setEnabled(b.connect && !m_connecting);
    // When a search stops with results, the first id is selected so Connect has something to use.
    if (state == SearchState::Stopped && m_lstID->count() > 0)
        m_lstID->setCurrentRow(0);
}

link_serial::SearchIndexes frmSearch::chosenIndexes() const
{
    // Zero-initialised, then each entry is overwritten from its combo.
    link_serial::SearchIndexes indexes{};
    for (int list = 0; list < link_serial::kSearchListCount; ++list)
        indexes[list] = m_lists[list]->currentIndex();
    return indexes;
}

void frmSearch::cmdSearch_Click()
{
    const QComboBox *ports = m_window.controllerFrame().cmbCOMPort();
    // The port is taken from the controller frame's combo, both its text and its index.
    m_search.cmdSearch_Click(link_serial::SearchChoice::fromIndexes(chosenIndexes(), ports->currentText(),
                                                                    ports->currentIndex()));
}

void frmSearch::cmdStop_Click()
{
    m_search.cmdStop_Click();
}

void frmSearch::cmdConnect_Click()
{
    // A second click during the open call is ignored.
    if (m_connecting)
        return;
    const QList<QListWidgetItem *> selected = m_lstID->selectedItems();
    std::optional<int> id;
    if (!selected.isEmpty())
        id = selected.constFirst()->text().toInt();
    if (!m_search.prepareConnect(id, chosenIndexes()))
        return;

    // This lock is released by UnlockMe in Form_Unload.
    m_window.LockMe();
    m_connecting = true;
    showState(m_search.state());
    // If the dialog is deleted during the open call, alive turns null and none of its members are
    // touched.
    const QPointer<frmSearch> alive(this);
    const MainWindowHooks::OpenLink open = m_window.hooks().OpenMBRTUConnection;
    // A missing hook counts as success with no problem text, and the dialog then closes.
    const QString problem = open ? open(*id) : QString();
    if (!alive)
        return;
    m_connecting = false;
    showState(m_search.state());
    // After a Disconnect ended the connect, the problem is not shown and the dialog closes.
    if (!problem.isEmpty() && !m_endedByDisconnect) {
        // The dialog stays until the user closes it.
        m_ctx.platform.prompter.plain(QStringLiteral("MRTU connecting. ") + problem);
        return;
    }
    close();
}

void frmSearch::done(int result)
{
    // Ignored during Connect; cmdConnect_Click closes the dialog after the open returns.
    if (m_connecting)
        return;
    Form_Unload();
    QDialog::done(result);
}

void frmSearch::closeEvent(QCloseEvent *event)
{
    // Connect's open runs its waits under this dialog; it closes the dialog itself when done.
    if (m_connecting) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace rigwell::gui
