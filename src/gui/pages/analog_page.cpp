/*
 * Builds and refreshes the Range Code page, a frame with tabs and one row per analog channel. Each
 * row has a caption label, a range combo and an offset spin box, and the rows below kAoRows also
 * get AO power-on and safe line edits. The constructor creates every widget once, and most of the
 * optional ones start hidden. build() then shows rows up to the model's channel count, sets the
 * tab captions and visibility, and fills ranges, offsets and AO values. A value the user has typed
 * takes precedence over the controller state, and it is drawn in kEditColour through
 * showEditColour(); a range that has an edit also gets kEditMarker on its channel caption.
 */
#include "gui/pages/analog_page.h"

#include "gui/widgets/fitted_text.h"

#include "core/pages/page_choice.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/catalogue/range_combo.h"
#include "gui/pages/page_build.h"
#include "gui/widgets/known_look.h"
#include "gui/widgets/page_widgets.h"

#include <QComboBox>
#include <QPalette>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

namespace rigwell::gui {

namespace {
// Columns of a channel row on its tab (twips).
constexpr int kNameLeft = 120, kNameWidth = 700;
// The combo's right edge (3300) leaves 100 twips before the offset column.
constexpr int kRangeLeft = 900, kRangeWidth = 2400;
constexpr int kOffsetLeft = 3400, kOffsetWidth = 1200;
constexpr int kPowerOnLeft = 4650, kPowerOnWidth = 1180; // holds "Power-on(Value)"
constexpr int kSafeLeft = 5850, kSafeWidth = 1000;
constexpr int kHeadingTop = 45;
// Rows are 300 twips apart but 285 high, which leaves a 15-twip gap; the third row of a tab sits
// at 330 + 2 * 300 = 930.
constexpr int kFirstRowTop = 330, kRowStep = 300, kRowHeight = 285;
constexpr int kButtonTop = 3570;

// buildTab() indexes this by tab, so pages::kRangeTabs must not exceed three; build() later
// replaces the first caption.
const char *const kTabCaptions[] = {"Ch0~Ch7", "Ch8~Ch15", "Ch16~Ch19"};
} // namespace

AnalogPage::AnalogPage(QWidget *panel)
{
    m_page = addPageFrame(panel, QStringLiteral("fmeRangeCode"), QStringLiteral("Range Code"));
    m_tabs = named<QTabWidget>(m_page, QStringLiteral("sstRangeCode"));
    placeTwips(m_tabs, 120, 240, 6945, 3270);
    for (int tab = 0; tab < pages::kRangeTabs; ++tab)
        buildTab(tab);

    // The member pointers let one loop create each button and store it in its field.
    const struct
    {
        const char *name;
        const char *caption;
        int left;
        QPushButton *AnalogPage::*member;
    } buttons[] = {{"cmdCJC", "CJC", 120, &AnalogPage::m_cmdCJC},
                   {"cmdFilterSetting", "Set Filter", 1200, &AnalogPage::m_cmdFilterSetting},
                   {"cmdDOPage", "DO Page", 2400, &AnalogPage::m_cmdDOPage},
                   {"cmd34KDIOPage", "DI Page", 3480, &AnalogPage::m_cmd34KDIOPage},
                   {"cmdSetRangeCode_All", "Set All", 5865, &AnalogPage::m_cmdSetRangeCode_All}};
    for (const auto &b : buttons) {
        QPushButton *button = addButton(m_page, QLatin1String(b.name), QLatin1String(b.caption),
                                        b.left, kButtonTop);
        this->*b.member = button;
        // Only Set All starts visible; build() later sets the CJC and filter buttons according to
        // the model.
        if (button != m_cmdSetRangeCode_All)
            button->hide();
    }
}

void AnalogPage::buildTab(int tab)
{
    auto *page = new QWidget(m_tabs);
    m_tabs->addTab(page, QLatin1String(kTabCaptions[tab]));
    // The 1-based tab number suffix keeps each tab's heading names unique.
    const QString n = QString::number(tab + 1);
    addLabel(page, QStringLiteral("lbInput_Output_Range") + n,
             QStringLiteral("Input/Output Range"), kRangeLeft, kHeadingTop, kRangeWidth);
    m_lbOffset[std::size_t(tab)] = addLabel(page, QStringLiteral("lbOffset") + n, QStringLiteral("Offset(Dec)"),
                                            kOffsetLeft, kHeadingTop, kOffsetWidth);
    // Only the first two tabs get AO headings, matching the two-entry loop in showAoHeadings().
    if (tab < 2) {
        // AO power-on and safe headings of the tabs of channels 0 to 15.
        m_labAOPowerOn[tab] = addLabel(page, QStringLiteral("labAOPowerOn") + n,
                                       QStringLiteral("Power-on(Dec)"), kPowerOnLeft, kHeadingTop,
                                       kPowerOnWidth);
        m_labAOSafe[tab] = addLabel(page, QStringLiteral("labAOSafe") + n,
                                    QStringLiteral("Safe(Dec)"), kSafeLeft, kHeadingTop,
                                    kSafeWidth);
        m_labAOPowerOn[tab]->hide();
        m_labAOSafe[tab]->hide();
    }
    const int first = tab * pages::kRowsPerTab;
    // The last tab is cut off at kRows, so it can hold fewer rows than the others.
    const int last = std::min(first + pages::kRowsPerTab, kRows);
    for (int row = first; row < last; ++row) {
        // Subtracting `first` restarts the rows at the top of each tab.
        const int top = kFirstRowTop + (row - first) * kRowStep;
        m_lbChannel[row] = addLabel(page, arrayName("lbChannel", row),
                                    QStringLiteral("Ch%1").arg(row), kNameLeft, top + 15,
                                    kNameWidth);
        auto *range = named<QComboBox>(page, arrayName("cboRangeCode", row));
        catalogue::prepareRangeCombo(range);
        placeTwips(range, kRangeLeft, top, kRangeWidth, kRowHeight);
        m_cboRangeCode[row] = range;
        auto *offset = named<QSpinBox>(page, arrayName("updownAIO_Offset", row));
        // Values outside this range are not clamped: showAiOffsets() empties the box for them.
        offset->setRange(pages::kAiOffsetMin, pages::kAiOffsetMax);
        placeTwips(offset, kOffsetLeft, top, kOffsetWidth, kRowHeight);
        m_updownAIO_Offset[row] = offset;
        // AO boxes exist only for rows below kAoRows, and every AO loop here stays within that
        // bound.
        if (row < kAoRows) {
            m_txtAOPowerOn[row] = named<QLineEdit>(page, arrayName("txtAOPowerOn", row));
            placeTwips(m_txtAOPowerOn[row], kPowerOnLeft, top, kPowerOnWidth, kRowHeight);
            m_txtAOSafe[row] = named<QLineEdit>(page, arrayName("txtAOSafe", row));
            placeTwips(m_txtAOSafe[row], kSafeLeft, top, kSafeWidth, kRowHeight);
            m_txtAOPowerOn[row]->hide();
            m_txtAOSafe[row]->hide();
        }
    }
}

std::optional<int> AnalogPage::aiOffset(int row) const
{
    if (row < 0 || row >= kRows)
        return std::nullopt;
    const QSpinBox *box = m_updownAIO_Offset[row];
    // An emptied box reads as no offset rather than as the spin box's numeric value.
    if (box->cleanText().trimmed().isEmpty())
        return std::nullopt;
    return box->value();
}

void AnalogPage::showAoValueCaptions(const QString &powerOn, const QString &safe)
{
    // The same captions go to the headings of both tabs.
    for (QLabel *label : m_labAOPowerOn)
        setFittedText(label, powerOn);
    for (QLabel *label : m_labAOSafe)
        setFittedText(label, safe);
}

void AnalogPage::showAiOffset(int channel, int value)
{
    if (channel < 0 || channel >= kRows)
        return;
    QSpinBox *offset = m_updownAIO_Offset[std::size_t(channel)];
    // The blocker keeps this programmatic value from emitting valueChanged.
    const QSignalBlocker blocker(offset);
    offset->setValue(value);
    showEditColour(offset, false, {QPalette::Text});
}

void AnalogPage::showAiOffsets(const PageBuild &b)
{
    // For a slot index outside the state's range, no box is touched.
    if (!state::ControllerState::isSlotIndex(b.slot))
        return;
    for (int row = 0; row < kRows; ++row) {
        QSpinBox *offset = m_updownAIO_Offset[row];
        const QSignalBlocker blocker(offset);
        // A typed offset shows until it ends; an unknown one as an empty box, as one out of the
        // box's range.
        const std::optional<state::Integer> edit = b.ctx.session.Edits.aiOffset(b.slot, row);
        // A typed offset takes precedence; otherwise an unknown state value maps to an empty
        // optional.
        const std::optional<int> value = edit ? std::optional<int>(*edit) : b.state().aiOffset(b.slot, row).map(toInt).value();
        if (value && *value >= pages::kAiOffsetMin && *value <= pages::kAiOffsetMax)
            offset->setValue(*value);
        else
            offset->clear();
        showEditColour(offset, edit.has_value(), {QPalette::Text});
    }
}

void AnalogPage::build(const PageBuild &b)
{
    const state::ControllerState &s = b.state();
    const int slot = b.slot;
    const QString &model = b.model;
    // n is the number of channel rows shown; rows from n up to kRows are hidden below.
    const int n = pages::analogChannelCount(model, s.AICount[slot], s.AOCount[slot]);

    const pages::RangeTabs tabs = pages::rangeTabsFor(n);
    m_tabs->setTabText(0, tabs.tab0Caption);
    m_tabs->setTabVisible(1, tabs.tab1Visible);
    m_tabs->setTabVisible(2, tabs.tab2Visible);

    // All AO boxes are hidden first, and showAoValues() shows them again only on rows that have
    // them, so rows at or beyond n stay hidden.
    for (int row = 0; row < kAoRows; ++row) {
        m_txtAOPowerOn[row]->hide();
        m_txtAOSafe[row]->hide();
    }
    showAoHeadings(b);

    for (int row = 0; row < n; ++row) {
        m_cboRangeCode[row]->show();
        m_lbChannel[row]->show();
        // The plain caption is stored so showAsEdit() can add or drop the marker without repeating
        // it.
        m_channelCaption[std::size_t(row)] = pages::channelCaption(model, row);
        m_lbChannel[row]->setText(m_channelCaption[std::size_t(row)]);
        showAoValues(b, row);
        m_updownAIO_Offset[row]->setVisible(pages::offsetShown(model));
        showRange(b, row);
    }
    // No heading over a column of no boxes.
    for (QLabel *heading : m_lbOffset)
        heading->setVisible(pages::offsetShown(model));
    // The AO boxes of these rows were already hidden above.
    for (int row = n; row < kRows; ++row) {
        m_cboRangeCode[row]->hide();
        m_lbChannel[row]->hide();
        m_updownAIO_Offset[row]->hide();
    }
    // This fills every row, hidden ones included, so a row that reappears later is already
    // current.
    showAiOffsets(b);

    // The CJC check is made on the model name with "Q-" in front.
    m_cmdCJC->setVisible(pages::cjcButtonShown(QStringLiteral("Q-") + model));
    m_page->raise();
    m_cmdFilterSetting->setVisible(pages::filterButtonShown(model));
}

void AnalogPage::showAoHeadings(const PageBuild &b)
{
    // Whether the headings show depends on the model and the controller's I/O library version.
    const bool shown = pages::aoHeadingsShown(b.model, b.state().IOLibVersionNum);
    for (int tab = 0; tab < 2; ++tab) {
        m_labAOPowerOn[tab]->setVisible(shown);
        m_labAOSafe[tab]->setVisible(shown);
    }
    if (!shown)
        return;
    // The captions are only fetched while the headings are visible.
    const app::AoCaptions captions = app::aoValueCaptions(b.ctx);
    showAoValueCaptions(captions.powerOn, captions.safe);
}

void AnalogPage::showAoValues(const PageBuild &b, int row)
{
    const state::ControllerState &s = b.state();
    if (!pages::rowHasAoBoxes(b.model, s.IOLibVersionNum, row))
        return;
    m_txtAOPowerOn[row]->show();
    m_txtAOSafe[row]->show();
    // Without a display scale, the boxes are shown but their text is left as it was.
    if (!b.scale)
        return;
    const auto &powerOn = s.AOPowerOnValue[b.slot];
    if (row >= int(powerOn.size())) {
        // The state keeps no AO values for this channel.
        m_txtAOPowerOn[row]->clear();
        m_txtAOSafe[row]->clear();
        return;
    }
    // A typed value is shown as it was converted, on the range it was converted with. Without a
    // code the engineering value has no range: it shows unknown.
    std::optional<state::Integer> code = b.ctx.session.Edits.rangeCode(b.slot, row);
    // A typed range code takes precedence over the slot record's code, and the result stays empty
    // when neither is known.
    if (!code)
        code = s.SlotRec[b.slot].RangeCode[row].value();
    // Only the Value scale needs a range code. For example, the Value scale with no code gives
    // unknown, while any other scale converts even without a code.
    const bool convertible = code || *b.scale != app::DisplayScale::Value;
    // The fallback 0 is only used with a non-Value scale, since a missing code with the Value
    // scale is never converted.
    const QString key = pages::aoValueKey(s.ModuleName[b.slot], code.value_or(0), pages::isMixedModel(b.model));
    const state::PageEdits &edits = b.ctx.session.Edits;
    const std::optional<state::Integer> powerOnEdit = edits.output(state::OutputEdit::AOPowerOn, b.slot, row);
    const std::optional<state::Integer> safeEdit = edits.output(state::OutputEdit::AOSafe, b.slot, row);
    // A value the controller did not report whole shows unknown, unless the user typed one.
    const auto text = [&](const std::optional<state::Integer> &edit, bool isSafe) {
        const auto shown = [&](state::Integer value) { return pages::aoValueText(value, key, *b.scale); };
        if (!convertible)
            return state::Known<QString>::unknown();
        // A typed value is converted directly; a state value is mapped only if it is known, so an
        // unknown value stays unknown.
        return edit ? state::Known<QString>::of(shown(*edit)) : s.aoValue(isSafe, int(b.slot), row).map(shown);
    };
    showKnown(m_txtAOPowerOn[row], text(powerOnEdit, false));
    showKnown(m_txtAOSafe[row], text(safeEdit, true));
    showAoAsEdit(m_txtAOPowerOn[row], powerOnEdit.has_value());
    showAoAsEdit(m_txtAOSafe[row], safeEdit.has_value());
}

void AnalogPage::showAoValues(const PageBuild &b)
{
    const state::ControllerState &s = b.state();
    if (!state::ControllerState::isSlotIndex(b.slot))
        return;
    // Capped at kAoRows so no row without AO boxes is touched.
    const int n = std::min(pages::analogChannelCount(b.model, s.AICount[b.slot], s.AOCount[b.slot]), kAoRows);
    for (int row = 0; row < n; ++row)
        showAoValues(b, row);
}

void showEditColour(QWidget *widget, bool edit, std::initializer_list<QPalette::ColorRole> roles)
{
    // An empty palette inherits every role again.
    QPalette palette;
    // The widget's palette is copied and only its Active and Inactive groups are recoloured, so
    // the Disabled group keeps its normal colours.
    if (edit) {
        palette = widget->palette();
        for (const QPalette::ColorRole role : roles) {
            palette.setColor(QPalette::Active, role, QColor::fromRgba(kEditColour));
            palette.setColor(QPalette::Inactive, role, QColor::fromRgba(kEditColour));
        }
    }
    widget->setPalette(palette);
}

void AnalogPage::showAoAsEdit(QLineEdit *box, bool edit)
{
    showEditColour(box, edit, {QPalette::Text});
}

void AnalogPage::showAsEdit(int row, bool edit)
{
    if (row < 0 || row >= kRows)
        return;
    const auto r = std::size_t(row);
    QComboBox *box = m_cboRangeCode[r];
    QLabel *caption = m_lbChannel[r];
    // A combo that is not editable has no line edit; that null entry is skipped.
    for (QWidget *w : {static_cast<QWidget *>(box), static_cast<QWidget *>(box->lineEdit())}) {
        if (w)
            showEditColour(w, edit, {QPalette::Text, QPalette::ButtonText, QPalette::WindowText});
    }
    // If build() has not stored a caption yet, the label's current text becomes the base. For
    // example, "Ch3" is shown as "Ch3" plus the marker, and goes back to "Ch3" when the edit is
    // gone.
    if (m_channelCaption[r].isEmpty())
        m_channelCaption[r] = caption->text();
    caption->setText(edit ? m_channelCaption[r] + kEditMarker : m_channelCaption[r]);
}

void AnalogPage::showRanges(const PageBuild &b)
{
    const state::ControllerState &s = b.state();
    const int n = pages::analogChannelCount(b.model, s.AICount[b.slot], s.AOCount[b.slot]);
    // Rows beyond the channel count only lose their edit look; their combos are not refilled.
    for (int row = 0; row < kRows; ++row) {
        if (row < n)
            showRange(b, row);
        else
            showAsEdit(row, false);
    }
}

void AnalogPage::showRange(const PageBuild &b, int row)
{
    // Drawing changes nothing: the box shows the edit, else the stored code (or the default it
    // stands for); an unknown code shows nothing chosen.
    const std::optional<state::Integer> edit = b.ctx.session.Edits.rangeCode(b.slot, row);
    const state::Known<state::Integer> code = edit ? state::Known<state::Integer>::of(*edit) : b.state().rangeCode(b.slot, row);
    // An unknown code is looked up as 0 so the list is still filled, and the next lines then
    // select nothing.
    pages::RangeRow shown = pages::rangeRowOnBuild(b.ctx.session.RangeText, b.model, row, code.value().value_or(0));
    if (!code.known())
        shown.fill.select = catalogue::RangeComboFill::Select::Nothing;
    QComboBox *box = m_cboRangeCode[row];
    // The blocker keeps the refill from emitting the combo's change signals.
    const QSignalBlocker blocker(box);
    catalogue::applyRangeComboFill(box, shown.fill);
    // The edit look follows whether the session holds a typed code for this row.
    showAsEdit(row, b.ctx.session.Edits.rangeCode(b.slot, row).has_value());
}

} // namespace rigwell::gui
