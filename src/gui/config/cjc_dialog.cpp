/*
 * Builds the CJC dialog and the object that opens it from the module page. frmCJC is a non-modal
 * dialog with a read-only value box, an adjustment box driven by a narrow spinner, an
 * enable/disable pair of options, and Set and Exit buttons. Set emits setClicked with the
 * adjustment text and the Enable option's state, and an accepted close emits unloaded. CjcView
 * fills two page hooks and builds the dialog once, on first use, as a child of the main window. It
 * wires link and settings events into the dialog and passes Set and unloaded on to CjcSettings.
 * Opening needs a connected console and a successful open(); it then resets the boxes, shows the
 * dialog and calls Form_Load before Form_Activate.
 */
#include "gui/config/cjc_dialog.h"

#include "core/app/core_context.h"
#include "core/config/cjc_settings.h"
#include "core/link_ethernet/link_events.h"
#include "gui/pages/page_hooks.h"
#include "gui/widgets/named_widget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace rigwell::gui {

// Lays the controls out on a four-row grid: value and unit, adjustment and spinner, the two
// options, then the two buttons. It ends with resetAdjustment, so the adjustment box already holds
// cjcAdjustText(0) before the dialog is first shown.
frmCJC::frmCJC(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCJC"));
    setWindowTitle(QStringLiteral("Adjcect CJC"));
    // Non-modal, so the main window stays usable while the dialog is open.
    setModal(false);

    auto *grid = new QGridLayout(this);
    auto *label1 = named<QLabel>(this, QStringLiteral("Label1"));
    label1->setText(QStringLiteral("CJC Value"));
    m_txtCJCValue = named<QLineEdit>(this, QStringLiteral("txtCJCValue"));
    m_txtCJCValue->setReadOnly(true);
    auto *unit = new QHBoxLayout;
    auto *label3 = named<QLabel>(this, QStringLiteral("Label3"));
    // The unit is two labels with no spacing between them: a small "o" aligned to the top, then
    // "C".
    label3->setText(QStringLiteral("o"));
    label3->setAlignment(Qt::AlignTop);
    auto *label4 = named<QLabel>(this, QStringLiteral("Label4"));
    label4->setText(QStringLiteral("C"));
    unit->addWidget(label3);
    unit->addWidget(label4);
    unit->setSpacing(0);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(m_txtCJCValue, 0, 1);
    grid->addLayout(unit, 0, 2);

    auto *label2 = named<QLabel>(this, QStringLiteral("Label2"));
    label2->setText(QStringLiteral("Adjust Value"));
    m_txtCJCAdjustValue = named<QLineEdit>(this, QStringLiteral("txtCJCAdjustValue"));
    m_updown = named<QSpinBox>(this, QStringLiteral("updownCJCAdjustValue"));
    // The spinner's limits come from config; the text it writes is whatever cjcAdjustText makes of
    // the integer.
    m_updown->setRange(config::kCjcAdjustMin, config::kCjcAdjustMax);
    m_updown->setSingleStep(1);
    // Only the arrows show; the box beside it carries the value divided by 100.
    m_updown->setFixedWidth(18);
    // This link runs one way only. Moving the spinner rewrites the box, but typing in the box does
    // not move the spinner.
    connect(m_updown, &QSpinBox::valueChanged, m_txtCJCAdjustValue,
            [this](int value) { m_txtCJCAdjustValue->setText(config::cjcAdjustText(value)); });
    grid->addWidget(label2, 1, 0);
    grid->addWidget(m_txtCJCAdjustValue, 1, 1);
    grid->addWidget(m_updown, 1, 2);

    m_optEnableCJC = named<QRadioButton>(this, QStringLiteral("optEnableCJC"));
    m_optEnableCJC->setText(QStringLiteral("Enable CJC"));
    m_optDisableCJC = named<QRadioButton>(this, QStringLiteral("optDisableCJC"));
    m_optDisableCJC->setText(QStringLiteral("Disable CJC"));
    grid->addWidget(m_optEnableCJC, 2, 0);
    grid->addWidget(m_optDisableCJC, 2, 1);

    m_cmdSet = named<QPushButton>(this, QStringLiteral("cmdSet"));
    m_cmdSet->setText(QStringLiteral("Set"));
    m_cmdExit = named<QPushButton>(this, QStringLiteral("cmdExit"));
    m_cmdExit->setText(QStringLiteral("Exit"));
    // Without auto-default, pressing Return in a text box cannot fire Set or Exit.
    m_cmdSet->setAutoDefault(false);
    m_cmdExit->setAutoDefault(false);
    grid->addWidget(m_cmdSet, 3, 0);
    grid->addWidget(m_cmdExit, 3, 1);

    connect(m_cmdSet, &QPushButton::clicked, this, [this] {
        // Sends the box's text rather than the spinner's value, so a typed adjustment is sent as
        // typed. With neither option checked, enable is false.
        emit setClicked(m_txtCJCAdjustValue->text(), m_optEnableCJC->isChecked());
    });
    // Exit goes through closeEvent, so it emits unloaded just as closing from the title bar does.
    connect(m_cmdExit, &QPushButton::clicked, this, &QWidget::close);
    resetAdjustment();
}

void frmCJC::resetAdjustment()
{
    // Blocking the spinner's signals keeps the lambda from writing its own text. The text is then
    // set directly, which also covers a spinner that was already at 0 and would not have
    // signalled.
    const QSignalBlocker quiet(m_updown);
    m_updown->setValue(0);
    m_txtCJCAdjustValue->setText(config::cjcAdjustText(0));
}

// Checking one option unchecks the other through the buttons' auto-exclusivity.
void frmCJC::showStatus(bool enabled)
{
    (enabled ? m_optEnableCJC : m_optDisableCJC)->setChecked(true);
}

void frmCJC::showStatusUnknown()
{
    // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is turned off
    // around setChecked(false) and turned back on afterwards.
    for (QRadioButton *option : {m_optEnableCJC, m_optDisableCJC}) {
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
}

void frmCJC::clearAdjustment()
{
    // Unlike resetAdjustment, this leaves the box empty rather than showing the zero text, so a
    // refused adjustment looks different from a fresh load.
    const QSignalBlocker quiet(m_updown);
    m_updown->setValue(0);
    m_txtCJCAdjustValue->clear();
}

void frmCJC::closeEvent(QCloseEvent *event)
{
    // The base handler decides whether the close goes ahead; unloaded is emitted only if the event
    // stays accepted.
    QDialog::closeEvent(event);
    if (event->isAccepted())
        emit unloaded();
}

// Only installs the hooks; no dialog exists until the first cmdCJC_Click.
CjcView::CjcView(config::CjcSettings &settings, link_ethernet::LinkEvents &linkEvents,
                 PageHooks &hooks, QWidget *mainWindow)
    : m_settings(settings), m_linkEvents(linkEvents), m_mainWindow(mainWindow)
{
    hooks.cmdCJC_Click = [this] { cmdCJC_Click(); };
    hooks.cmdFilterSetting_Click = [this] { cmdFilterSetting_Click(); };
}

CjcView::~CjcView()
{
    // QPointer yields null if the dialog was already destroyed, for example together with its
    // parent, and deleting null does nothing.
    delete m_dialog.data();
}

frmCJC &CjcView::makeDialog()
{
    // Returning the existing dialog means the connections below are made only once, so no signal
    // is delivered twice.
    if (m_dialog)
        return *m_dialog;
    m_dialog = new frmCJC(m_mainWindow);
    frmCJC *dialog = m_dialog;
    // The link's value text and switch state go straight into the dialog's controls.
    connect(&m_linkEvents, &link_ethernet::LinkEvents::cjcValueShown, dialog->txtCJCValue(),
            &QLineEdit::setText);
    connect(&m_linkEvents, &link_ethernet::LinkEvents::cjcStatusShown, dialog, &frmCJC::showStatus);
    // Settings events drive the dialog: Set's enabled state, the unknown switch, the refused
    // adjustment, and the end of the flow.
    connect(&m_settings.events(), &config::CjcEvents::setButtonEnabled, dialog->cmdSet(),
            &QWidget::setEnabled);
    connect(&m_settings.events(), &config::CjcEvents::switchUnknown, dialog, &frmCJC::showStatusUnknown);
    connect(&m_settings.events(), &config::CjcEvents::adjustmentUnknown, dialog, &frmCJC::clearAdjustment);
    connect(dialog, &frmCJC::setClicked, &m_settings, &config::CjcSettings::cmdSet_Click);
    // A close that goes through reaches CjcSettings::Form_Unload via unload.
    connect(dialog, &frmCJC::unloaded, this, &CjcView::unload);
    // Disconnect, a lost or silent link: the flow has ended, the dialog closes as the other
    // module dialogs do at the end of their session.
    connect(&m_settings.events(), &config::CjcEvents::ended, dialog, &QWidget::close);
    return *dialog;
}

void CjcView::cmdCJC_Click()
{
    // Without a console connection the click does nothing, not even raising a dialog that is
    // already open.
    if (!m_settings.consoleConnected())
        return;
    frmCJC &dialog = makeDialog();
    // A dialog already on screen is only brought to the front: no new flow starts and nothing is
    // reloaded.
    if (dialog.isVisible()) {
        dialog.raise();
        dialog.activateWindow();
        return;
    }
    // The open dialog is a flow like any other, refused while another waits. Its opening sets
    // nothing, so it is not named as the dialog's Set.
    if (!m_settings.open())
        return;
    // The previous session's adjustment and value are cleared before showing; the value box stays
    // empty until cjcValueShown arrives.
    dialog.resetAdjustment();
    dialog.txtCJCValue()->clear();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    // Load runs before activate, and both run only after the dialog is visible.
    m_settings.Form_Load();
    m_settings.Form_Activate();
}

void CjcView::unload()
{
    // Reached only through frmCJC::unloaded, that is, after an accepted close.
    m_settings.Form_Unload();
}

void CjcView::cmdFilterSetting_Click()
{
    // Passed straight to CjcSettings; this does not depend on the dialog existing.
    m_settings.cmdFilterSetting_Click();
}

} // namespace rigwell::gui
