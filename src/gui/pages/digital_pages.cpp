/*
 * Builds the DIO, 3K DI and 3550 frames at construction and fills them per slot. buildDigital
 * serves the digital modules and hands the 3550 over to build3550. prepareAnalogDio handles the
 * DIO tabs of the 34005 and of the mixed analog models. Tab visibility is left to PageRules'
 * ShowDICounterTab and ShowDOPowerOnSafeTabs. The check boxes are shown, cleared and enabled by
 * index before values are drawn. A DO box shows a pending value from session.Edits in preference
 * to the stored one, and marks it with the edit marker and colour declared in analog_page.h.
 */
#include "gui/pages/digital_pages.h"

#include "core/pages/edit_rules.h"
#include "core/pages/module_values.h"
#include "core/pages/page_choice.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/page_build.h"
#include "gui/pages/page_rules.h"
#include "gui/widgets/known_look.h"
#include "gui/widgets/page_widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>

namespace rigwell::gui {

namespace {
// Check boxes of a tab: eight columns of four (twips).
constexpr int kBoxColumns = 8;
// Box ch goes in column ch % 8 and row ch / 8. For example, box 10 is in column 2 and row 1, at
// left 120 + 2 * 840 = 1800 and top 90 + 285 = 375.
constexpr int kBoxLeft = 120, kBoxStep = 840, kBoxWidth = 800;
constexpr int kBoxTop = 90, kBoxRowStep = 285;

// Mixed modules: DI counters and DO channels 0 and 1.
constexpr int kMixedDigitalChannels = 2;
} // namespace

DigitalPages::DigitalPages(QWidget *panel, QWidget *noModulePage) : m_noModule(noModulePage)
{
    buildDioPage(panel);
    build3KDIPage(panel);
    build3550Page(panel);
}

// Needs m_tabs to exist, so buildDioPage creates the tab widget before it calls this. The returned
// tab lets the caller add its description and button.
QWidget *DigitalPages::addBoxTab(const char *caption, const char *array, Boxes &boxes)
{
    auto *tab = new QWidget(m_tabs);
    m_tabs->addTab(tab, QLatin1String(caption));
    for (int ch = 0; ch < kBoxes; ++ch) {
        const int column = ch % kBoxColumns;
        const int row = ch / kBoxColumns;
        boxes[ch] = addCheck(tab, arrayName(array, ch), QStringLiteral("Ch%1").arg(ch),
                             kBoxLeft + column * kBoxStep, kBoxTop + row * kBoxRowStep,
                             kBoxWidth);
    }
    return tab;
}

void DigitalPages::buildDioPage(QWidget *panel)
{
    m_dio = addPageFrame(panel, QStringLiteral("fmeDIO_Setting"), QStringLiteral("DIO Settings"));
    m_tabs = named<QTabWidget>(m_dio, QStringLiteral("sst34KDIO"));
    placeTwips(m_tabs, 120, 300, 6945, 3150);

    QWidget *counters = addBoxTab("DI Counter", "chk34K_DI_Counter", m_chkCounter);
    m_txtCounterDescription =
        named<QPlainTextEdit>(counters, QStringLiteral("txt34K_DI_Counter_Description"));
    m_txtCounterDescription->setReadOnly(true);
    // Each tab gets a description at (120, 1290) and a button at (4800, 2085); the DO tabs below
    // reuse the same places.
    placeTwips(m_txtCounterDescription, 120, 1290, 4500, 1200);
    m_cmdSetCounter = addButton(counters, QStringLiteral("cmdSet_34K_DI_Counter"),
                                QStringLiteral("Set DI Counter"), 4800, 2085, 1920);

    // Member pointers let one loop fill m_chkDOPowerOn and m_chkDOSafe, and their buttons, from
    // the two table rows.
    const struct
    {
        const char *caption;
        const char *frame;
        const char *array;
        Boxes DigitalPages::*boxes;
        const char *description;
        const char *button;
        const char *buttonCaption;
        QPushButton *DigitalPages::*buttonMember;
    } doTabs[] = {
        {"DO Power-on ", "fmeDOPowerOnValue", "chkDOPowerOn", &DigitalPages::m_chkDOPowerOn,
         "The Digital Output will be set to the Power-on value when the controller is first "
         "powered on.",
         "cmdSetDOPowerOnValue", "Set DO Power-on Value", &DigitalPages::m_cmdSetDOPowerOn},
        {"DO Safe Value", "fmeDOSafeValue", "chkDOSafe", &DigitalPages::m_chkDOSafe,
         "The Digital Output will be set to the Safe value when the controller enters its safe "
         "state.",
         "cmdSetDOSafeValue", "Set DO Safe Value", &DigitalPages::m_cmdSetDOSafe},
    };
    for (const auto &t : doTabs) {
        QWidget *tab = addBoxTab(t.caption, t.array, this->*t.boxes);
        // The boxes sit in the tab's frame, as the configuration finds them.
        auto *frame = named<QFrame>(tab, QLatin1String(t.frame));
        // The frame covers the box area of the tab and is lowered beneath its siblings.
        placeTwips(frame, 0, 0, 6900, 1300);
        frame->lower();
        // Each box's twips place is read before reparenting and applied again inside the frame.
        // Because the frame sits at 0,0, the box keeps the same place. Changing the parent hides a
        // Qt widget, so visibility is set later by the build methods.
        for (QCheckBox *box : this->*t.boxes) {
            const QRect place = twipsRect(box);
            box->setParent(frame);
            placeTwips(box, place);
        }
        auto *description = new QPlainTextEdit(tab);
        description->setPlainText(QLatin1String(t.description));
        description->setReadOnly(true);
        placeTwips(description, 120, 1290, 4500, 1200);
        this->*t.buttonMember = addButton(tab, QLatin1String(t.button),
                                          QLatin1String(t.buttonCaption), 4800, 2085, 1920);
    }

    // Created hidden; nothing in these methods shows it.
    m_cmdAIPage = addButton(m_dio, QStringLiteral("cmdAIPage"), QStringLiteral("AI Page"), 120,
                            3570);
    m_cmdAIPage->hide();
}

void DigitalPages::build3KDIPage(QWidget *panel)
{
    m_3kdi = addPageFrame(panel, QStringLiteral("fme3K_DI"), QStringLiteral("3K DI"));
    QLabel *text = addLabel(m_3kdi, QStringLiteral("lab3KDIOdescription"),
                            QStringLiteral("No setting for 3K digital module."), 240, 480, 6600,
                            600);
    text->setWordWrap(true);
}

void DigitalPages::build3550Page(QWidget *panel)
{
    m_3550 = addPageFrame(panel, QStringLiteral("fme3550"), QStringLiteral("3550 DIO Settings"));
    addLabel(m_3550, QStringLiteral("lab3550DINumber"), QStringLiteral("DI Number"), 240, 510,
             1200);
    QStringList counts;
    // Items run from "0" to k3550Channels, so list position n means n DI channels; build3550
    // relies on this.
    for (int n = 0; n <= pages::k3550Channels; ++n)
        counts << QString::number(n);
    m_cmb3550DINumber = addList(m_3550, QStringLiteral("cmb3550DINumber"), counts, 1500, 450, 900);
    m_lab3550DICh = addLabel(m_3550, QStringLiteral("lab3550DICh"), QString(), 240, 1050, 3600);
    m_lab3550DOch = addLabel(m_3550, QStringLiteral("lab3550DOch"), QString(), 240, 1410, 3600);
    m_cmdSet3550DIONum = addButton(m_3550, QStringLiteral("cmdSet3550DIONum"),
                                   QStringLiteral("Set 3550 DIO Number"), 240, 2100, 2200);
    m_cmd3550GotoDOSetting = addButton(m_3550, QStringLiteral("cmd3550GotoDOSetting"),
                                       QStringLiteral("DO setting page"), 2700, 2100, 1800);
}

// --- Building ---------------------------------------------------------------------------------

void DigitalPages::hideAndClear(Boxes &boxes)
{
    // Unlike hideDoBoxes, this also clears each box's check state.
    for (QCheckBox *box : boxes) {
        box->hide();
        clearCheck(box);
    }
}

// Shows only the first min(count, kBoxes) boxes and leaves the rest as they are, so callers hide
// the whole array first.
void DigitalPages::showCounters(const PageBuild &b, int count)
{
    const state::ControllerState &s = b.state();
    for (int ch = 0; ch < std::min(count, kBoxes); ++ch) {
        m_chkCounter[ch]->show();
        showKnown(m_chkCounter[ch], s.channelEnable(b.slot, ch).map(toInt));
    }
}

void DigitalPages::hideDoBoxes()
{
    for (int ch = 0; ch < kBoxes; ++ch) {
        m_chkDOPowerOn[ch]->hide();
        m_chkDOSafe[ch]->hide();
    }
}

// Like showCounters, this touches only the first boxes, so callers call hideDoBoxes first.
void DigitalPages::openDoBoxes(int count)
{
    for (int ch = 0; ch < std::min(count, kBoxes); ++ch) {
        for (QCheckBox *box : {m_chkDOPowerOn[ch], m_chkDOSafe[ch]}) {
            box->show();
            clearCheck(box);
            box->setEnabled(true);
        }
    }
}

// channel is the controller's DO channel and box is the check box index; the two differ only on
// the 3550. An out-of-range box or channel returns with nothing drawn.
void DigitalPages::showDoValues(const PageBuild &b, int channel, int box)
{
    const state::ControllerState &s = b.state();
    if (box < 0 || box >= kBoxes || channel < 0
        || channel >= int(s.DOPowerOnValue[b.slot].size()))
        return;
    const state::PageEdits &edits = b.ctx.session.Edits;
    const std::optional<state::Integer> powerOn = edits.output(state::OutputEdit::DOPowerOn, b.slot, channel);
    const std::optional<state::Integer> safe = edits.output(state::OutputEdit::DOSafe, b.slot, channel);
    // A pending edit wins over the stored value, whatever the stored value is.
    const auto shown = [&](const std::optional<state::Integer> &edit, bool isSafe) {
        return edit ? state::Known<int>::of(*edit) : s.doValue(isSafe, b.slot, channel).map(toInt);
    };
    showKnown(m_chkDOPowerOn[box], shown(powerOn, false));
    showKnown(m_chkDOSafe[box], shown(safe, true));
    // The marker follows whether an edit exists, not whether its value differs from the stored
    // one.
    showDoAsEdit(m_chkDOPowerOn[box], powerOn.has_value());
    showDoAsEdit(m_chkDOSafe[box], safe.has_value());
}

// On the 3550, the DO boxes follow the DI ones; with 10 DI, DO channel 0 is box 10. A negative DI
// count counts as 0. Every other model starts at box 0.
int DigitalPages::firstDoBox(const QString &model, int diCount)
{
    return model == QLatin1String("3550") ? std::max(diCount, 0) : 0;
}

void DigitalPages::showDoBoxes(const PageBuild &b)
{
    // The slot is checked before it indexes the count arrays.
    if (!state::ControllerState::isSlotIndex(b.slot))
        return;
    const state::ControllerState &s = b.state();
    const int first = firstDoBox(b.model, s.DICount[b.slot]);
    for (int ch = 0; ch < s.DOCount[b.slot] && first + ch < kBoxes; ++ch) {
        // Only boxes already shown are drawn again; hidden boxes are not touched.
        if (!m_chkDOPowerOn[first + ch]->isHidden())
            showDoValues(b, ch, first + ch);
    }
}

void DigitalPages::showDoAsEdit(QCheckBox *box, bool edit)
{
    QString caption = box->text();
    // Strips any marker first, so repeated calls never stack it: "Ch3*" becomes "Ch3", and then
    // "Ch3*" again only while edit holds.
    if (caption.endsWith(kEditMarker))
        caption.chop(kEditMarker.size());
    box->setText(edit ? caption + kEditMarker : caption);
    showEditColour(box, edit, {QPalette::WindowText});
}

void DigitalPages::buildDigital(const PageBuild &b, PageRules &rules)
{
    const state::ControllerState &s = b.state();
    const int diCount = s.DICount[b.slot];
    const int doCount = s.DOCount[b.slot];

    // Models starting "34" use the DIO page, and its counter tab needs the Modbus library version.
    // Every counter box is hidden before the first diCount are shown.
    if (b.model.left(2) == QLatin1String("34")) {
        m_dio->raise();
        if (s.ModbusLibVersionNum >= state::version::kModbusDiCountersAndFreeze) {
            for (QCheckBox *box : m_chkCounter)
                box->hide();
            showCounters(b, diCount);
            rules.ShowDICounterTab(diCount > 0);
        } else {
            rules.ShowDICounterTab(false);
            m_noModule->raise();
        }
    } else {
        rules.ShowDICounterTab(false);
        m_3kdi->raise();
    }
    // The DO tabs stay hidden unless a later step below turns them on.
    rules.ShowDOPowerOnSafeTabs(false);

    // An old IO library stops here, leaving the DI part just built in place.
    if (s.IOLibVersionNum < state::version::kIoWatchdogAndPowerOnSafe)
        return;
    if (b.model == QLatin1String("3550")) {
        build3550(b, rules);
        return;
    }
    if (doCount <= 0)
        return;
    // Raised again, so the DO tabs come to the front even where an old Modbus library had raised
    // the no-module page above.
    m_dio->raise();
    rules.ShowDOPowerOnSafeTabs(true);
    hideDoBoxes();
    openDoBoxes(doCount);
    for (int ch = 0; ch < std::min(doCount, kBoxes); ++ch)
        showDoValues(b, ch, ch);
}

void DigitalPages::build3550(const PageBuild &b, PageRules &rules)
{
    const state::ControllerState &s = b.state();
    const int diCount = s.DICount[b.slot];
    const int doCount = s.DOCount[b.slot];
    // The DO boxes are capped at the 3550's channel count.
    hideDoBoxes();
    openDoBoxes(std::min(doCount, pages::k3550Channels));
    m_3550->raise();
    // An unknown split shows nothing chosen (its labels and DO tabs follow the list).
    showKnown(m_cmb3550DINumber, s.dioSplit(b.slot).map([diCount](state::Long) {
        // The split value itself is not used; a known split places the list at the DI count.
        return pages::listPosition(diCount, pages::k3550Channels + 1);
    }));
    // Shows DO tabs and the DO page button only while the split leaves DO channels.
    rules.Update3550DIOSplit();
    // DO channels are drawn only while their box index stays below k3550Channels.
    rules.ShowDICounterTab(false);
    // The sixteen channels count DI first: DO channel ch is box DICount + ch.
    for (int ch = 0; ch < doCount && diCount + ch < pages::k3550Channels; ++ch)
        showDoValues(b, ch, diCount + ch);
}

void DigitalPages::prepareAnalogDio(const PageBuild &b, PageRules &rules)
{
    const state::ControllerState &s = b.state();
    // The 34005 gets the DO tabs only: the counter tab is hidden and its DO channels use boxes 0
    // onwards.
    if (b.model == QLatin1String("34005")) {
        rules.ShowDICounterTab(false);
        rules.ShowDOPowerOnSafeTabs(true);
        hideDoBoxes();
        const int doCount = std::min<int>(s.DOCount[b.slot], kBoxes);
        openDoBoxes(doCount);
        for (int ch = 0; ch < doCount; ++ch)
            showDoValues(b, ch, ch);
        return;
    }
    // Any other non-mixed model returns here, leaving the tabs and boxes as they were.
    if (!pages::isMixedModel(b.model))
        return;
    rules.ShowDICounterTab(true);
    // All counter boxes are hidden and cleared; only the 34026P then shows the first two counter
    // boxes.
    hideAndClear(m_chkCounter);
    if (b.model == QLatin1String("34026P"))
        showCounters(b, kMixedDigitalChannels);
    rules.ShowDOPowerOnSafeTabs(true);
    hideAndClear(m_chkDOPowerOn);
    hideAndClear(m_chkDOSafe);
    // Exactly two DO channels are shown in boxes 0 and 1, already cleared by hideAndClear before
    // their values are drawn.
    for (int ch = 0; ch < kMixedDigitalChannels; ++ch) {
        for (QCheckBox *box : {m_chkDOPowerOn[ch], m_chkDOSafe[ch]}) {
            box->show();
            box->setEnabled(true);
        }
        showDoValues(b, ch, ch);
    }
}

} // namespace rigwell::gui
