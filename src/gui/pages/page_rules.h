#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLineEdit;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class AnalogPage;
class BusyLock;
class CounterPages;
class DigitalPages;
struct PageHooks;

// The rules that run while the user edits a module page, in one place: a picked range stored
// and spread, the counter channels' pair rule and filter groups, the 34082 mirror, the 3550
// split, Enter walking the AO boxes, the page buttons, the DIO page's tabs and Set All. The
// decisions come from core/pages/edit_rules.h; this class applies them to the controls.
//
// A user's pick reaches the rules through the control's `activated` (so picking the item that
// is already shown acts again) or `textEdited`; the program's own changes raise no rule. Page
// builds call the rules they need explicitly, in their order.
class PageRules : public QObject
{
    Q_OBJECT
public:
    using SlotModel = std::function<QString(int slot)>;

    PageRules(CoreContext &ctx, AnalogPage &analog, DigitalPages &digital, CounterPages &counter,
              BusyLock &busy, PageHooks &hooks);

    // Where the model text of a slot comes from: the Tag of its slot button.
    void setSlotModel(SlotModel model) { m_slotModel = std::move(model); }
    QString currentModel() const;

    // Range boxes: store the code of the box's text; on a pick, store and spread.
    void cboRangeCode_Change(int index);
    void cboRangeCode_Click(int index);
    // Counter channels: the pair rule after a mode pick, the group rule after a filter time.
    void cbo3580ChannelMode_Click(int index);
    void txt3580LPF_Us_Change(int index);
    // 34082: a pick in one mode list is mirrored into the other.
    void cmb34082Mode_Click(int index);
    // 3550: the split picked in cmb3550DINumber.
    void cmb3550DINumber_Click() { Update3550DIOSplit(); }
    void Update3550DIOSplit();
    // The DIO page's tabs; the lowest visible tab ends up selected.
    void ShowDICounterTab(bool show);
    void ShowDOPowerOnSafeTabs(bool show);
    // txtAOPowerOn_KeyPress and txtAOSafe_KeyPress: Enter in AO box `index` moves the focus to
    // the next box of the same column, wrapping within AOCount; the key stays with the box.
    enum class AoColumn { PowerOn, Safe };
    void txtAO_KeyPress(AoColumn column, int index, int key);
    // A value typed in AO box `index` (an edit until Set All's read-back, or off line until a
    // save), converted with the scale and the range the page shows; a text that is no value
    // ends the box's edit.
    void txtAO_Change(AoColumn column, int index);
    // An AI offset typed or stepped in row `row`: an edit until Set All's read-back (or, off
    // line, until a save); a text that is no offset ends the row's edit.
    void txtAIO_Offset_Change(int row);
    // A DO power-on or safe box ticked or cleared by the user: an edit of its DO channel.
    void chkDO_Click(bool safe, int box);
    // Page buttons.
    void cmd3550GotoDOSetting_Click();
    void cmd34KDIOPage_Click();
    void cmdDOPage_Click();
    void cmdAIPage_Click();
    // Set All of the analog page, inside the busy lock.
    void cmdSetRangeCode_All_Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectControls();
    void storeRangeCode(int index, const QString &text);
    void showDioPage();
    QLineEdit *aoBox(AoColumn column, int index) const;

    CoreContext &m_ctx;
    AnalogPage &m_analog;
    DigitalPages &m_digital;
    CounterPages &m_counter;
    BusyLock &m_busy;
    PageHooks &m_hooks;
    SlotModel m_slotModel;
};

} // namespace rigwell::gui
