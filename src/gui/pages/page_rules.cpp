/*
 * Keeps the editing rules of the analog, digital and counter pages. Picks, typed values and ticks
 * are recorded as pending edits in the session for the current slot, and the changed boxes are
 * marked in the edit colour. Paired counter controls are mirrored, the 3550 split decides which
 * DIO tabs and boxes are shown, and the page buttons raise pages. connectControls wires every
 * control once in the constructor. When range edits end for the current slot, the boxes are
 * redrawn from the state. The model text comes from m_slotModel, and Set All calls a hook inside
 * the busy lock.
 */
#include "gui/pages/page_rules.h"

#include "gui/pages/page_build.h"

#include "core/app/core_context.h"
#include "core/catalogue/range_codes.h"
#include "core/config/ao_box_values.h"
#include "core/pages/analog_rows.h"
#include "core/pages/edit_rules.h"
#include "core/pages/page_choice.h"
#include "gui/widgets/busy_lock.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/page_hooks.h"
#include "gui/widgets/page_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace rigwell::gui {

namespace {
// The key value that txtAO_KeyPress treats as Enter. eventFilter passes it for both the Return and
// the Enter key.
constexpr int kEnterKey = 13;

// Shows `text` in a range box as the program would set it: its item when the list has one,
// else the text alone in the edit field.
void showRangeText(QComboBox *box, const QString &text)
{
    const QSignalBlocker blocker(box);
    // findText gives -1 when no item matches exactly and case-sensitively. setCurrentIndex(-1)
    // then clears the selection, and the text goes into the edit field instead.
    const int found = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(found);
    if (found < 0)
        box->setEditText(text);
}

void selectFirstVisibleTab(QTabWidget *tabs)
{
    // One entry per tab: counter, power-on and safe.
    const std::array<bool, 3> visible{tabs->isTabVisible(0), tabs->isTabVisible(1),
                                      tabs->isTabVisible(2)};
    // Showing or hiding a tab can leave the current tab hidden, so the current index is chosen
    // again.
    tabs->setCurrentIndex(pages::firstVisibleTab(visible, tabs->currentIndex()));
}
} // namespace

PageRules::PageRules(CoreContext &ctx, AnalogPage &analog, DigitalPages &digital,
                     CounterPages &counter, BusyLock &busy, PageHooks &hooks)
    : m_ctx(ctx), m_analog(analog), m_digital(digital), m_counter(counter), m_busy(busy),
      m_hooks(hooks)
{
    connectControls();
}

void PageRules::connectControls()
{
    // Picks that ended (confirmed, dropped) leave the boxes showing what the state holds.
    connect(&m_ctx.events, &app::ControllerEvents::rangeEditsEnded, this, [this](int slot) {
        // Events for other slots, or for no valid slot, leave the shown page alone.
        if (slot != m_ctx.session.CurrentSlot || !state::ControllerState::isSlotIndex(slot))
            return;
        // Range boxes are drawn without a scale, while the value boxes below use the chosen scale.
        m_analog.showRanges(PageBuild{m_ctx, slot, currentModel(), std::nullopt});
        // The typed and ticked values that ended show what the state holds.
        const PageBuild b{m_ctx, slot, currentModel(), m_ctx.session.ScaleChosen};
        m_analog.showAoValues(b);
        m_analog.showAiOffsets(b);
        m_digital.showDoBoxes(b);
    });
    for (int row = 0; row < pages::kRangeRows; ++row) {
        connect(m_analog.cboRangeCode(row), &QComboBox::activated, this,
                [this, row] { cboRangeCode_Click(row); });
        // Typed (also emptied), stepped by the arrows or the wheel, or put back by the box when
        // it is left holding no number; the program's own values are set with the box's
        // signals blocked.
        QSpinBox *offset = m_analog.updownAIO_Offset(row);
        connect(offset, &QSpinBox::valueChanged, this, [this, row] { txtAIO_Offset_Change(row); });
        connect(offset, &QSpinBox::editingFinished, this, [this, row] { txtAIO_Offset_Change(row); });
        // The spin box's inner line edit. textEdited fires only on user typing, so the program's
        // own setText does not record an edit.
        if (auto *text = offset->findChild<QLineEdit *>())
            connect(text, &QLineEdit::textEdited, this, [this, row] { txtAIO_Offset_Change(row); });
    }
    for (int row = 0; row < pages::kAoRows; ++row) {
        // The filter selects the whole text on focus and moves to the next box on Enter.
        m_analog.txtAOPowerOn(row)->installEventFilter(this);
        m_analog.txtAOSafe(row)->installEventFilter(this);
        connect(m_analog.txtAOPowerOn(row), &QLineEdit::textEdited, this,
                [this, row] { txtAO_Change(AoColumn::PowerOn, row); });
        connect(m_analog.txtAOSafe(row), &QLineEdit::textEdited, this,
                [this, row] { txtAO_Change(AoColumn::Safe, row); });
    }
    for (int box = 0; box < DigitalPages::kBoxes; ++box) {
        // clicked fires on user clicks but not on setChecked, so redrawing the boxes records no
        // edits.
        connect(m_digital.chkDOPowerOn(box), &QCheckBox::clicked, this, [this, box] { chkDO_Click(false, box); });
        connect(m_digital.chkDOSafe(box), &QCheckBox::clicked, this, [this, box] { chkDO_Click(true, box); });
    }
    for (int ch = 0; ch < CounterPages::kChannels; ++ch) {
        connect(m_counter.cbo3580ChannelMode(ch), &QComboBox::activated, this,
                [this, ch] { cbo3580ChannelMode_Click(ch); });
        connect(m_counter.txt3580LPF_Us(ch), &QLineEdit::textEdited, this,
                [this, ch] { txt3580LPF_Us_Change(ch); });
    }
    for (int ch = 0; ch < CounterPages::k34082Channels; ++ch) {
        connect(m_counter.cmb34082Mode(ch), &QComboBox::activated, this,
                [this, ch] { cmb34082Mode_Click(ch); });
    }
    connect(m_digital.cmb3550DINumber(), &QComboBox::activated, this,
            &PageRules::cmb3550DINumber_Click);
    connect(m_digital.cmd3550GotoDOSetting(), &QPushButton::clicked, this,
            &PageRules::cmd3550GotoDOSetting_Click);
    connect(m_analog.cmd34KDIOPage(), &QPushButton::clicked, this,
            &PageRules::cmd34KDIOPage_Click);
    connect(m_analog.cmdDOPage(), &QPushButton::clicked, this, &PageRules::cmdDOPage_Click);
    connect(m_digital.cmdAIPage(), &QPushButton::clicked, this, &PageRules::cmdAIPage_Click);
    connect(m_analog.cmdSetRangeCode_All(), &QPushButton::clicked, this,
            &PageRules::cmdSetRangeCode_All_Click);
}

QString PageRules::currentModel() const
{
    // Without a model provider the model is empty.
    return m_slotModel ? m_slotModel(m_ctx.session.CurrentSlot) : QString();
}

// --- Range boxes ------------------------------------------------------------------------------

void PageRules::storeRangeCode(int index, const QString &text)
{
    // A pick is an edit until Set All's read-back confirms it (or, off line, a save keeps it).
    state::SessionState &session = m_ctx.session;
    // No valid current slot, or a row outside the range rows, records nothing.
    if (!state::ControllerState::isSlotIndex(session.CurrentSlot) || index < 0
        || index >= pages::kRangeRows)
        return;
    const int slot = session.CurrentSlot;
    // The code shown before: the pick, else the stored code (none when no read stored it).
    std::optional<state::Integer> before = session.Edits.rangeCode(slot, index);
    if (!before)
        before = m_ctx.state.SlotRec[std::size_t(slot)].RangeCode[std::size_t(index)].value();
    // The picked text becomes a code through the session's range texts for this model and row.
    const state::Integer picked = rigwell::catalogue::RangeTextToCode(session.RangeText, currentModel(), text, index);
    // The pick belongs to the module the slot holds now.
    session.Edits.setRangeCode(slot, index, picked, m_ctx.state.ModuleName[std::size_t(slot)]);
    m_analog.showAsEdit(index, true);
    // An AO value shown on this channel means what it says on the range now picked, as Set All
    // will read it: typed or not, it is converted anew.
    if (before && picked == *before)
        return;
    // Each shown AO box of this channel is read again with the new code through txtAO_Change.
    for (AoColumn column : {AoColumn::PowerOn, AoColumn::Safe}) {
        const QLineEdit *box = aoBox(column, index);
        // aoBox gives null for rows beyond the AO rows, and hidden boxes are skipped.
        if (box && !box->isHidden())
            txtAO_Change(column, index);
    }
}

void PageRules::cboRangeCode_Change(int index)
{
    // Unlike a click, this path stores only its own row and never spreads the pick.
    if (index >= 0 && index < pages::kRangeRows)
        storeRangeCode(index, m_analog.cboRangeCode(index)->currentText());
}

void PageRules::cboRangeCode_Click(int index)
{
    if (index < 0 || index >= pages::kRangeRows)
        return;
    const QString text = m_analog.cboRangeCode(index)->currentText();
    storeRangeCode(index, text);
    // Whether one pick applies to all rows depends on the model and the row.
    if (!pages::pickSpreads(currentModel(), index))
        return;
    // Every box, hidden ones too, takes the pick and stores its code.
    for (int row = 0; row < pages::kRangeRows; ++row) {
        // Set with signals blocked, so no activated signal re-enters this method.
        showRangeText(m_analog.cboRangeCode(row), text);
        storeRangeCode(row, text);
    }
}

// --- Counter channels -------------------------------------------------------------------------

void PageRules::cbo3580ChannelMode_Click(int index)
{
    if (index < 0 || index >= CounterPages::kChannels)
        return;
    const int picked = m_counter.cbo3580ChannelMode(index)->currentIndex();
    // No pick in the list means no partner change.
    if (picked < 0)
        return;
    QComboBox *partner = m_counter.cbo3580ChannelMode(pages::counterPartner(index));
    // No value means the partner keeps its mode. A mode beyond the partner's list is ignored as
    // well.
    const std::optional<int> mode = pages::partnerModeAfterPick(picked, partner->currentIndex());
    if (!mode || *mode >= partner->count())
        return;
    // The partner's own rule would find the pair consistent: it is not run.
    const QSignalBlocker blocker(partner);
    partner->setCurrentIndex(*mode);
}

void PageRules::txt3580LPF_Us_Change(int index)
{
    if (index < 0 || index >= CounterPages::kChannels)
        return;
    const QString text = m_counter.txt3580LPF_Us(index)->text();
    // Every other box of the filter group takes the same text. Their signals are blocked, so their
    // own handlers do not run again.
    for (int other : pages::lpfGroupOthers(index)) {
        QLineEdit *box = m_counter.txt3580LPF_Us(other);
        const QSignalBlocker blocker(box);
        box->setText(text);
    }
}

void PageRules::cmb34082Mode_Click(int index)
{
    if (index < 0 || index >= CounterPages::k34082Channels)
        return;
    // The mirrored list takes this list's index, with its signals blocked so it does not mirror
    // back.
    QComboBox *target = m_counter.cmb34082Mode(pages::mirror34082Target(index));
    const QSignalBlocker blocker(target);
    target->setCurrentIndex(m_counter.cmb34082Mode(index)->currentIndex());
}

// --- 3550 split and the DIO page's tabs -------------------------------------------------------

void PageRules::Update3550DIOSplit()
{
    // The list index is the number of DI channels.
    const int n = m_digital.cmb3550DINumber()->currentIndex();
    const std::optional<pages::SplitLabels> labels = pages::split3550Labels(n);
    // With no labels for this index, the labels are cleared and the DO tabs are hidden.
    if (!labels) {
        m_digital.lab3550DICh()->clear();
        m_digital.lab3550DOch()->clear();
        m_digital.cmd3550GotoDOSetting()->hide();
        ShowDOPowerOnSafeTabs(false);
        return;
    }
    for (int ch = 0; ch < pages::k3550Channels; ++ch) {
        m_digital.chkDOPowerOn(ch)->show();
        m_digital.chkDOSafe(ch)->show();
    }
    m_digital.lab3550DICh()->setText(labels->diChannels);
    m_digital.lab3550DOch()->setText(labels->doChannels);
    // Boxes below n are inputs: they are cleared and disabled. With n = 4, boxes 0 to 3 are
    // cleared and disabled, and boxes 4 onward are enabled as DO channels.
    for (int ch = 0; ch < pages::k3550Channels; ++ch) {
        const bool output = ch >= n;
        for (QCheckBox *box : {m_digital.chkDOPowerOn(ch), m_digital.chkDOSafe(ch)}) {
            if (!output)
                clearCheck(box);
            box->setEnabled(output);
        }
    }
    // Without DO channels there is nothing to set on the DO tabs.
    const bool hasOutputs = n < pages::k3550Channels;
    m_digital.cmd3550GotoDOSetting()->setVisible(hasOutputs);
    ShowDOPowerOnSafeTabs(hasOutputs);
}

void PageRules::ShowDICounterTab(bool show)
{
    QTabWidget *tabs = m_digital.sst34KDIO();
    tabs->setTabVisible(DigitalPages::kTabCounter, show);
    selectFirstVisibleTab(tabs);
}

void PageRules::ShowDOPowerOnSafeTabs(bool show)
{
    QTabWidget *tabs = m_digital.sst34KDIO();
    tabs->setTabVisible(DigitalPages::kTabPowerOn, show);
    tabs->setTabVisible(DigitalPages::kTabSafe, show);
    selectFirstVisibleTab(tabs);
}

// --- AO boxes ---------------------------------------------------------------------------------

QLineEdit *PageRules::aoBox(AoColumn column, int index) const
{
    if (index < 0 || index >= pages::kAoRows)
        return nullptr;
    // Only two columns exist, so anything other than PowerOn means Safe.
    return column == AoColumn::PowerOn ? m_analog.txtAOPowerOn(index)
                                       : m_analog.txtAOSafe(index);
}

void PageRules::txtAO_Change(AoColumn column, int index)
{
    state::SessionState &session = m_ctx.session;
    const int slot = session.CurrentSlot;
    QLineEdit *box = aoBox(column, index);
    if (!box || !state::ControllerState::isSlotIndex(slot))
        return;
    const auto i = std::size_t(slot);
    const QString model = currentModel();
    // The code picked but not yet confirmed wins over the stored one, so the value is read on the
    // range shown.
    std::optional<state::Integer> code = session.Edits.rangeCode(slot, index);
    if (!code)
        code = m_ctx.state.SlotRec[i].RangeCode[std::size_t(index)].value();
    // The conversion key comes from the slot's module name, the code (0 when none) and whether the
    // model is mixed.
    const QString key = pages::aoValueKey(m_ctx.state.ModuleName[i], code.value_or(0), pages::isMixedModel(model));
    // Before a scale is chosen the boxes are read in decimal, as Set All reads them. A value typed
    // in the value scale without a code has no range to be converted with: no edit.
    const app::DisplayScale scale = session.ScaleChosen.value_or(app::DisplayScale::Decimal);
    // Without a code in the value scale, no raw value is passed and the box loses the edit colour.
    const std::optional<state::Integer> raw =
        code || scale != app::DisplayScale::Value ? config::aoBoxRaw(box->text(), scale, key) : std::nullopt;
    const auto kind = column == AoColumn::PowerOn ? state::OutputEdit::AOPowerOn : state::OutputEdit::AOSafe;
    session.Edits.setOutput(kind, slot, index, raw, m_ctx.state.ModuleName[i]);
    AnalogPage::showAoAsEdit(box, raw.has_value());
}

void PageRules::txtAIO_Offset_Change(int row)
{
    state::SessionState &session = m_ctx.session;
    const int slot = session.CurrentSlot;
    if (row < 0 || row >= pages::kRangeRows || !state::ControllerState::isSlotIndex(slot))
        return;
    QSpinBox *box = m_analog.updownAIO_Offset(row);
    bool number = false;
    // cleanText drops the spin box's prefix and suffix. Text that is not a number, or that falls
    // outside kAiOffsetMin to kAiOffsetMax, gives no offset.
    const int typed = box->cleanText().trimmed().toInt(&number);
    const bool valid = number && typed >= pages::kAiOffsetMin && typed <= pages::kAiOffsetMax;
    const std::optional<state::Integer> offset = valid ? std::optional<state::Integer>(typed) : std::nullopt;
    session.Edits.setAiOffset(slot, row, offset, m_ctx.state.ModuleName[std::size_t(slot)]);
    // Only a valid offset shows the edit colour.
    showEditColour(box, offset.has_value(), {QPalette::Text});
}

void PageRules::chkDO_Click(bool safe, int box)
{
    state::SessionState &session = m_ctx.session;
    const int slot = session.CurrentSlot;
    if (box < 0 || box >= DigitalPages::kBoxes || !state::ControllerState::isSlotIndex(slot))
        return;
    const auto i = std::size_t(slot);
    // Box index minus the first DO box gives the DO channel. If firstDoBox returns 4, box 6 is DO
    // channel 2.
    const int channel = box - DigitalPages::firstDoBox(currentModel(), m_ctx.state.DICount[i]);
    QCheckBox *check = safe ? m_digital.chkDOSafe(box) : m_digital.chkDOPowerOn(box);
    // A tick is stored as 1 and an empty box as 0.
    session.Edits.setOutput(safe ? state::OutputEdit::DOSafe : state::OutputEdit::DOPowerOn, slot, channel,
                            check->isChecked() ? 1 : 0, m_ctx.state.ModuleName[i]);
    DigitalPages::showDoAsEdit(check, true);
}

void PageRules::txtAO_KeyPress(AoColumn column, int index, int key)
{
    if (key != kEnterKey)
        return;
    const state::ControllerState &s = m_ctx.state;
    const int slot = m_ctx.session.CurrentSlot;
    if (!state::ControllerState::isSlotIndex(slot))
        return;
    // No next box, for example after the last AO row, leaves the focus where it is.
    const std::optional<int> next = pages::nextAoBox(index, s.AOCount[std::size_t(slot)]);
    if (QLineEdit *box = next ? aoBox(column, *next) : nullptr)
        box->setFocus(Qt::TabFocusReason);
}

bool PageRules::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Events other than key presses and focus changes go to the default handling.
    if (type != QEvent::KeyPress && type != QEvent::FocusIn)
        return QObject::eventFilter(watched, event);
    for (int index = 0; index < pages::kAoRows; ++index) {
        for (AoColumn column : {AoColumn::PowerOn, AoColumn::Safe}) {
            QLineEdit *box = aoBox(column, index);
            if (box != watched)
                continue;
            if (type == QEvent::FocusIn) {
                // After the focus change has placed the cursor: the whole text is selected.
                QTimer::singleShot(0, box, &QLineEdit::selectAll);
            } else {
                const int key = static_cast<QKeyEvent *>(event)->key();
                // Both the main Return key and the keypad Enter key move the focus to the next
                // box.
                if (key == Qt::Key_Return || key == Qt::Key_Enter)
                    txtAO_KeyPress(column, index, kEnterKey);
            }
            // Returning false lets the line edit still handle the key or focus event itself.
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

// --- Page buttons and Set All -----------------------------------------------------------------

void PageRules::showDioPage()
{
    // The 3550 go-to button, the analog page's DIO button and its DO button all show the DIO page.
    m_digital.fmeDIO_Setting()->raise();
}

void PageRules::cmd3550GotoDOSetting_Click() { showDioPage(); }

void PageRules::cmd34KDIOPage_Click() { showDioPage(); }

void PageRules::cmdDOPage_Click() { showDioPage(); }

void PageRules::cmdAIPage_Click()
{
    m_analog.fmeRangeCode()->raise();
}

void PageRules::cmdSetRangeCode_All_Click()
{
    // The guard holds the busy lock until the hook returns.
    const BusyGuard guard(m_busy);
    // MBRTUMode picks the serial mailbox hook, otherwise the console hook is used. An empty hook
    // is not called.
    const PageHooks::Action &setAll = m_ctx.session.MBRTUMode ? m_hooks.SetAllMBRTU
                                                            : m_hooks.SetAllTCP;
    if (setAll)
        setAll();
}

} // namespace rigwell::gui
