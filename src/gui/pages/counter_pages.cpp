/*
 * Lays out the two counter-module frames once, in twips, and fills one of them for a slot on each
 * build. build3580 refills the mode lists for the model, then either raises the no-module page or
 * shows each channel's stored values. build34082 shows the slot's range codes 0 and 2. Every box
 * is filled under a QSignalBlocker so showing a value fires no handler; the few PageRules handlers
 * that must run are called directly. The constructor must run before either build, since both use
 * the frames and `m_noModule` it sets.
 */
#include "gui/pages/counter_pages.h"

#include "core/pages/module_values.h"
#include "core/pages/page_choice.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/pages/page_build.h"
#include "gui/pages/page_rules.h"
#include "gui/widgets/known_look.h"
#include "gui/widgets/page_widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace rigwell::gui {

namespace {
// Rows are laid out downwards from the headings: channel ch starts at 600 + ch * 330, so channel 7
// starts at 2910 and ends at 3210, above the buttons at 3570.
constexpr int kHeadingTop = 300;
constexpr int kFirstRowTop = 600, kRowStep = 330, kRowHeight = 300;
constexpr int kButtonTop = 3570;

// Columns of a channel row (twips).
constexpr int kNameLeft = 120, kNameWidth = 600;
// Each column starts about 100 twips past the end of the one before; for example, the mode list
// ends at 840 + 1450 = 2290 and the XOR list starts at 2400.
constexpr int kModeLeft = 840, kModeWidth = 1450;
constexpr int kXorLeft = 2400, kXorWidth = 700;
constexpr int kLpfLeft = 3200, kLpfWidth = 1100;
constexpr int kLpfUsLeft = 4400, kLpfUsWidth = 900;
constexpr int kFreqLeft = 5400, kFreqWidth = 1100;
} // namespace

CounterPages::CounterPages(QWidget *panel, QWidget *noModulePage) : m_noModule(noModulePage)
{
    // Both frames always exist; only the raise() calls in the build methods decide which one is in
    // front.
    build3580Page(panel);
    build34082Page(panel);
}

void CounterPages::build3580Page(QWidget *panel)
{
    m_3580 = addPageFrame(panel, QStringLiteral("fme3580"), QStringLiteral("Counter/Freq Settings"));
    const struct
    {
        const char *caption;
        int left;
        int width;
    } headings[] = {{"Channel", kNameLeft, kNameWidth}, {"Mode", kModeLeft, kModeWidth},
                    {"XOR", kXorLeft, kXorWidth},       {"LPF", kLpfLeft, kLpfWidth},
                    {"LPF Time", kLpfUsLeft, kLpfUsWidth}, {"Freq Mode", kFreqLeft, kFreqWidth}};
    // Headings are named lb3580Heading0 and up, in the order of the table.
    int heading = 0;
    for (const auto &h : headings) {
        addLabel(m_3580, arrayName("lb3580Heading", heading++), QLatin1String(h.caption), h.left,
                 kHeadingTop, h.width);
    }
    for (int ch = 0; ch < kChannels; ++ch) {
        const int top = kFirstRowTop + ch * kRowStep;
        // The caption sits 30 twips below the row top, beside a list that starts at the row top
        // itself.
        addLabel(m_3580, arrayName("lb3580Channel", ch), QStringLiteral("Ch%1").arg(ch), kNameLeft,
                 top + 30, kNameWidth);
        // The four lists start empty. build3580 refills the mode list; all four are handed out
        // through counterPageCombos to be filled.
        m_mode[ch] = addList(m_3580, arrayName("cbo3580ChannelMode", ch), {}, kModeLeft, top,
                             kModeWidth, kRowHeight);
        m_xor[ch] = addList(m_3580, arrayName("cbo3580XOR", ch), {}, kXorLeft, top, kXorWidth,
                            kRowHeight);
        m_xor[ch]->setToolTip(QStringLiteral("0=Low Actived   1=High Actived"));
        m_lpfStatus[ch] = addList(m_3580, arrayName("cbo3580LPF_Status", ch), {}, kLpfLeft, top,
                                  kLpfWidth, kRowHeight);
        m_lpfUs[ch] = named<QLineEdit>(m_3580, arrayName("txt3580LPF_Us", ch));
        m_lpfUs[ch]->setToolTip(QStringLiteral("Unit: 0.001 ms"));
        // Typed text is limited to 0 to 32767. In the tooltip's unit of 0.001 ms, that is at most
        // 32.767 ms.
        m_lpfUs[ch]->setValidator(new QIntValidator(0, 32767, m_lpfUs[ch]));
        placeTwips(m_lpfUs[ch], kLpfUsLeft, top, kLpfUsWidth, kRowHeight);
        m_freqMode[ch] = addList(m_3580, arrayName("cbo3580FreqMode", ch), {}, kFreqLeft, top,
                                 kFreqWidth, kRowHeight);
    }
    // Only channel 0's frequency-mode list carries this tooltip.
    m_freqMode[0]->setToolTip(QStringLiteral("Auto: 330ms    Low:1000ms    High:100ms"));
    m_cmdSet3580 = addButton(m_3580, QStringLiteral("cmdSet3580"), QStringLiteral("Set"), 4380,
                             kButtonTop);
    m_cmdSet3580_Default = addButton(m_3580, QStringLiteral("cmdSet3580_Default"),
                                     QStringLiteral("Set default"), 5520, kButtonTop, 1300);
}

void CounterPages::build34082Page(QWidget *panel)
{
    m_34082 = addPageFrame(panel, QStringLiteral("fme34082"), QStringLiteral("34082 Settings"));
    addLabel(m_34082, QStringLiteral("lb34082Mode"), QStringLiteral("Input Mode"), 1500, 480,
             1800);
    addLabel(m_34082, QStringLiteral("lb34082ConnectMode"), QStringLiteral("Connection Mode"),
             3600, 480, 1800);
    for (int ch = 0; ch < k34082Channels; ++ch) {
        // Rows are 420 twips apart, starting at 840; channel 1 starts at 1260.
        const int top = 840 + ch * 420;
        addLabel(m_34082, arrayName("lb34082Channel", ch), QStringLiteral("Ch%1").arg(ch), 240,
                 top + 30, 900);
        // Each list has exactly two items, so the positions that build34082 gives showKnown are 0
        // or 1.
        m_34082Mode[ch] = addList(m_34082, arrayName("cmb34082Mode", ch),
                                  {QStringLiteral("Counter"), QStringLiteral("Frequency")}, 1500,
                                  top, 1800);
        m_34082Connect[ch] = addList(m_34082, arrayName("cmb34082ConnectMode", ch),
                                     {QStringLiteral("Non-Isolated"), QStringLiteral("Isolated")},
                                     3600, top, 1800);
    }
    m_cmd34082Set = addButton(m_34082, QStringLiteral("cmd34082Set"), QStringLiteral("Set"), 5865,
                              kButtonTop);
}

// Copies the pointers of the four list arrays only; the LPF time boxes are not part of the set.
catalogue::CounterPageCombos CounterPages::counterPageCombos() const
{
    catalogue::CounterPageCombos combos;
    for (int ch = 0; ch < kChannels; ++ch) {
        combos.cbo3580ChannelMode[ch] = m_mode[ch];
        combos.cbo3580XOR[ch] = m_xor[ch];
        combos.cbo3580LPF_Status[ch] = m_lpfStatus[ch];
        combos.cbo3580FreqMode[ch] = m_freqMode[ch];
    }
    return combos;
}

void CounterPages::build3580(const PageBuild &b, PageRules &rules)
{
    const state::ControllerState &s = b.state();
    // Mode items depend on the model, so they are rebuilt on every build. Index -1 leaves nothing
    // chosen until the stored value is shown, and the blocker keeps clear() and addItems() from
    // firing the mode handler.
    const QStringList modes = pages::counterChannelModeItems(b.model);
    for (QComboBox *box : m_mode) {
        const QSignalBlocker blocker(box);
        box->clear();
        box->addItems(modes);
        box->setCurrentIndex(-1);
    }
    // The 3580 frame is raised first. An unsupported module then puts the no-module page on top
    // and returns, leaving only the refilled, empty mode lists.
    m_3580->raise();
    if (!pages::counterPageSupported(b.model, s)) {
        m_noModule->raise();
        b.ctx.status.setText(QStringLiteral("Not support 3580/3582"));
        return;
    }
    const int slot = b.slot;
    using Values = state::ControllerState::CounterChannelValues;
    // Turns a stored value into a list position through listPosition, given the list's item count.
    const auto position = [](QComboBox *box, int value) { return pages::listPosition(value, box->count()); };
    for (int ch = 0; ch < kChannels; ++ch) {
        // A channel the controller did not report shows unknown in every box of its row.
        const state::Known<Values> held = s.counterChannel(slot, ch);
        // Shows one field of the channel in one list, with signals blocked. map applies the lambda
        // only when the channel is known.
        const auto select = [&](QComboBox *box, state::Integer Values::*field) {
            const QSignalBlocker blocker(box);
            showKnown(box, held.map([&](const Values &v) { return position(box, v.*field); }));
        };
        // The mode is shown first. If it ends up with a position, the click handler is called
        // directly, because the blocker kept its signal from firing. That call runs before the
        // XOR, LPF and frequency boxes of the row are filled.
        select(m_mode[ch], &Values::mode);
        // A stored pair that disagrees is shown as the pair rule makes it, channel by channel.
        if (m_mode[ch]->currentIndex() >= 0)
            rules.cbo3580ChannelMode_Click(ch);
        select(m_xor[ch], &Values::xorIndex);
        select(m_lpfStatus[ch], &Values::lpfStatus);
        {
            const QSignalBlocker blocker(m_lpfUs[ch]);
            // The time box shows the stored value in plain decimal. The change handler is then
            // called directly, for the same reason as the mode handler.
            showKnown(m_lpfUs[ch], held.map([](const Values &v) { return QString::number(v.lpfUs); }));
        }
        // The group's shared time is spread from a known channel only.
        if (held.known())
            rules.txt3580LPF_Us_Change(ch);
        select(m_freqMode[ch], &Values::freqMode);
    }
}

void CounterPages::build34082(const PageBuild &b)
{
    const state::ControllerState &s = b.state();
    // Below the required IO library version, a prompt names the controller's version and the
    // no-module page is raised. The 34082 frame is never raised in that case.
    if (s.IOLibVersionNum < state::version::kIoModule34082) {
        b.ctx.platform.prompter.plain(QStringLiteral("IO library V%1. Not support Q-34082W.")
                                          .arg(s.IOLibVersionNum));
        m_noModule->raise();
        return;
    }
    m_34082->raise();
    // The two lists stand for range codes 0 and 2: an unknown code shows its lists unknown.
    const state::Known<std::optional<int>> mode =
        s.rangeCode(b.slot, 0).map([](state::Integer code) { return std::optional<int>(pages::inputMode34082(code)); });
    // Range code 2 gives a pair of connect modes, and each channel takes its own half of it. A
    // known code that yields no pair passes an empty optional to showKnown.
    const state::Known<std::optional<pages::ConnectModes>> connect =
        s.rangeCode(b.slot, 2).map([](state::Integer code) { return pages::connectModes34082(code); });
    for (int ch = 0; ch < k34082Channels; ++ch) {
        const QSignalBlocker modeBlocker(m_34082Mode[ch]);
        showKnown(m_34082Mode[ch], mode);
        const QSignalBlocker connectBlocker(m_34082Connect[ch]);
        showKnown(m_34082Connect[ch], connect.map([ch](const std::optional<pages::ConnectModes> &modes) {
            return modes ? std::optional<int>(ch == 0 ? modes->channel0 : modes->channel1) : std::nullopt;
        }));
    }
}

} // namespace rigwell::gui
