/*
 * Routes the shared ControllerEvents signals to the main window's widgets, each connected once in
 * the constructor. A signal goes either straight to a widget slot or through a lambda or member
 * that does several steps. The direct slot connections and the alias lambda use the receiving
 * widget as context, so they end when that widget is deleted. The other lambdas and the members
 * use this view as context. The view owns the hourglass and turns it off when destroyed.
 */
#include "gui/app/shared_controls_view.h"

#include "core/app/core_context.h"
#include "gui/app/controller_frame.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_window.h"
#include "gui/config/gateway_panel.h"
#include "gui/config/ip_filter_dialog.h"
#include "gui/widgets/known_look.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace rigwell::gui {

using app::ControllerEvents;

SharedControlsView::SharedControlsView(CoreContext &ctx, MainWindow &window, QPushButton *cmdAlias,
                                       QPushButton *cmdComportSetting)
    : m_ctx(ctx), m_window(window)
{
    ControllerEvents &e = m_ctx.events;
    ControllerFrame &frame = m_window.controllerFrame();
    GatewayPanel &panel = m_window.fme4988E();

    connect(&e, &ControllerEvents::connectEnabled, frame.cmdConnect(), &QWidget::setEnabled);
    connect(&e, &ControllerEvents::disconnectEnabled, frame.cmdDisconnect(), &QWidget::setEnabled);
    // The alias and COM-port buttons may be null; their signals then stay unconnected.
    if (cmdAlias)
        connect(&e, &ControllerEvents::aliasButtonVisible, cmdAlias, [cmdAlias](bool visible) {
            cmdAlias->setVisible(visible);
            // raise() moves the shown button to the top of its parent's stacking order, so
            // siblings placed over it do not cover it.
            if (visible)
                cmdAlias->raise();
        });
    if (cmdComportSetting)
        connect(&e, &ControllerEvents::comPortSettingButtonEnabled, cmdComportSetting, &QWidget::setEnabled);
    connect(&e, &ControllerEvents::restoreEnabled, panel.cmdRestoreSetting(), &QWidget::setEnabled);
    // One signal enables or disables both write buttons together. The panel is captured by
    // reference, so the window must outlive this view.
    connect(&e, &ControllerEvents::settingsWriteEnabled, this, [&panel](bool enabled) {
        panel.cmdSetCOMPortSetting()->setEnabled(enabled);
        panel.cmdSetSystemSetting()->setEnabled(enabled);
    });
    connect(&e, &ControllerEvents::windowMenusEnabled, this, [this](bool enabled) {
        // The Window menu's items are fetched again each time the signal arrives, not once at
        // connect time.
        for (QAction *item : m_window.menus().windowItems())
            item->setEnabled(enabled);
    });
    connect(&e, &ControllerEvents::settingMenuEnabled, m_window.menus().mnuSetting(), &QAction::setEnabled);
    connect(&e, &ControllerEvents::hourglass, this, [this](bool on) { m_hourglass.show(on); });
    connect(&e, &ControllerEvents::modbusLibVersionShown, frame.txtModbusLibVersion(), &QLineEdit::setText);

    connect(&e, &ControllerEvents::ipFilterRowShown, this, &SharedControlsView::showIpFilterRow);
    connect(&e, &ControllerEvents::systemPanelShown, &panel, &GatewayPanel::showSystemPanel);
    connect(&e, &ControllerEvents::comPortListShown, this,
            [this](const QStringList &items, const QList<int> &, int selected) { showComPortList(items, selected); });
    connect(&e, &ControllerEvents::modeLabelsShown, &panel, &GatewayPanel::showModeLabels);
    connect(&e, &ControllerEvents::stateReplaced, this, [this] { showNoSettings(); });
    // An alias may be wider than its box: the box shows its start and the tool tip all of it.
    connect(&e, &ControllerEvents::aliasShown, panel.txtAlias(), [box = panel.txtAlias()](const QString &alias) {
        box->setText(alias);
        box->setCursorPosition(0);
        box->setToolTip(alias);
    });
}

SharedControlsView::~SharedControlsView()
{
    // Turns the hourglass off, so destroying the view while it is on does not leave it shown.
    m_hourglass.show(false);
}

void SharedControlsView::showIpFilterRow(int row, const state::Known<state::ControllerState::IpFilterRow> &shown)
{
    // A row outside 0 to frmIPFilter::kRows - 1 is dropped with no effect.
    if (row < 0 || row >= frmIPFilter::kRows)
        return;
    using Row = state::ControllerState::IpFilterRow;
    frmIPFilter *dialog = m_window.ipFilterDialog();
    showKnown(dialog->txtIPStart(row), shown.map([](const Row &r) { return r.start; }));
    showKnown(dialog->txtIPEnd(row), shown.map([](const Row &r) { return r.end; }));
    // The check box shows 1 only when the stored flag is exactly 1. Any other value, such as 2,
    // shows as 0.
    showKnown(dialog->chkEnable(row), shown.map([](const Row &r) { return r.enable == 1 ? 1 : 0; }));
}

void SharedControlsView::showNoSettings()
{
    // A replaced state has no system or port settings read yet: the boxes show none, not the
    // ones of the file or controller before.
    GatewayPanel &panel = m_window.fme4988E();
    for (QLineEdit *box : {panel.txtInternalID(), panel.txtStationPerCOMPort(), panel.txtTimeOut()}) {
        // The signals are blocked while clearing, so the panel's edit handlers do not run for the
        // emptied boxes.
        const QSignalBlocker quiet(box);
        box->clear();
    }
    for (QComboBox *list : {panel.cboBaudrate(), panel.cboDataBit(), panel.cboParity(), panel.cboStopBit(),
                            panel.cboEnableMode()}) {
        const QSignalBlocker quiet(list);
        list->setCurrentIndex(-1);
        // An editable list's edit text is blanked as well, so no old value stays in its field.
        if (list->isEditable())
            list->setEditText(QString());
    }
    // Ports run from 1 to kMaxComPorts. A port for which lbEnableMode returns null has no label to
    // hide.
    for (int port = 1; port <= state::kMaxComPorts; ++port) {
        if (QLabel *label = panel.lbEnableMode(port))
            label->hide();
    }
}

void SharedControlsView::showComPortList(const QStringList &items, int selected)
{
    // The panel fills the list from the names and the chosen position, using the current state and
    // the session's RTU mode. A non-empty result is the error text. The message is queued with
    // this view as context, so it opens after the current handling ends and is dropped if the view
    // is deleted first.
    const QString error = m_window.fme4988E().showComPortList(items, selected, m_ctx.state, m_ctx.session.MBRTUMode);
    // The list is also rebuilt inside the settings link's reply handling: the box comes after.
    if (!error.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, error] { m_ctx.platform.prompter.plain(error); }, Qt::QueuedConnection);
}

} // namespace rigwell::gui
