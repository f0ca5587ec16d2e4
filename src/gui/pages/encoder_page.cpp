/*
 * Builds the encoder settings page and shows a slot's stored axis settings on it. The constructor
 * lays out one row per axis, holding a label, a mode list and a Disable/Enable radio pair. Each
 * pair sits in its own button group whose ids are the option indexes, so axisEnableIndex reads the
 * checked id straight back. build fills each mode list with its signals blocked, passes each
 * stored enable value through selectEnable, and then raises the page in front of the others.
 */
#include "gui/pages/encoder_page.h"

#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/pages/page_build.h"
#include "gui/widgets/known_look.h"
#include "gui/widgets/page_widgets.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace rigwell::gui {

namespace {
// Row tops in twips: axis 0 at 720, axis 1 at 1140, axis 2 at 1560.
constexpr int kFirstRowTop = 720, kRowStep = 420;
constexpr int kEnableFrameTop = 420;
const char *const kAxisNames[] = {"X-axis", "Y-axis", "Z-axis"};
const char *const kEnableArrays[] = {"opt3590XAxisEnable", "opt3590YAxisEnable",
                                     "opt3590ZAxisEnable"};
} // namespace

EncoderPage::EncoderPage(QWidget *panel)
{
    m_page = addPageFrame(panel, QStringLiteral("fme3590"),
                          QStringLiteral("3590/3593W (Encoder) Settings"));
    addLabel(m_page, QStringLiteral("lb3590AxisModeHeading"), QStringLiteral("Axis Mode"), 1500,
             420, 2000);
    auto *enableFrame = named<QGroupBox>(m_page, QStringLiteral("fme3590AxisEnable"));
    enableFrame->setTitle(QStringLiteral("Axis Enable"));
    placeTwips(enableFrame, 3900, kEnableFrameTop, 3000, 1650);
    const QStringList modes{QStringLiteral("Quadrant"), QStringLiteral("CW-CCW"),
                            QStringLiteral("Pulse-Direction")};
    for (int axis = 0; axis < kAxes; ++axis) {
        const int top = kFirstRowTop + axis * kRowStep;
        addLabel(m_page, arrayName("lb3590Axis", axis), QLatin1String(kAxisNames[axis]), 240,
                 top + 30, 1100);
        m_axisMode[axis] = addList(m_page, arrayName("cbo3590AxisMode", axis), modes, 1500, top,
                                   2000);
        // One exclusive group per axis, so checking an option unchecks only the other option of
        // that same axis.
        m_enableGroup[axis] = new QButtonGroup(enableFrame);
        const char *captions[] = {"Disable", "Enable"};
        for (int index = 0; index < 2; ++index) {
            auto *option = named<QRadioButton>(enableFrame, arrayName(kEnableArrays[axis], index));
            option->setText(QLatin1String(captions[index]));
            // The options are children of the enable frame, so their top is the row top less the
            // frame top. For axis 0 that is 720 - 420 = 300, which keeps each pair level with its
            // axis row.
            placeTwips(option, 240 + index * 1300, top - kEnableFrameTop, 1200, 300);
            // The id equals the option index, 0 for Disable and 1 for Enable, and it is what
            // checkedId returns.
            m_enableGroup[axis]->addButton(option, index);
            m_enable[axis][index] = option;
        }
    }
    m_cmdSet3590 = addButton(m_page, QStringLiteral("cmdSet3590"), QStringLiteral("Set"), 5865,
                             3570);
}

int EncoderPage::axisEnableIndex(int axis) const
{
    // checkedId gives -1 when neither option of the group is checked. at() throws for an axis
    // outside 0 to kAxes - 1.
    return m_enableGroup.at(axis)->checkedId();
}

void EncoderPage::selectEnable(int axis, int value)
{
    QButtonGroup *group = m_enableGroup[axis];
    // Only 0 and 1 name an option. Checking one clears the other through the exclusive group.
    if (value == 0 || value == 1) {
        m_enable[axis][value]->setChecked(true);
        return;
    }
    // An enable value the switch does not have shows neither option.
    group->setExclusive(false);
    for (QRadioButton *option : m_enable[axis])
        option->setChecked(false);
    group->setExclusive(true);
}

void EncoderPage::build(const PageBuild &b)
{
    const state::ControllerState &s = b.state();
    for (int axis = 0; axis < kAxes; ++axis) {
        // Setting the stored mode must not emit the list's change signals as if the user had
        // picked it.
        const QSignalBlocker blocker(m_axisMode[axis]);
        // A known mode code becomes its list position for this model. The unknown case is handed
        // to showKnown as it stands.
        showKnown(m_axisMode[axis], s.axisMode(b.slot, axis).map([&](state::Integer mode) {
            return pages::axisModePosition(b.model, mode);
        }));
    }
    // An unknown enable shows neither option, as a value the switch does not have.
    for (int axis = 0; axis < kAxes; ++axis)
        selectEnable(axis, s.channelEnable(b.slot, axis).map(toInt).value().value_or(-1));
    // The pages share one area, so the page raised last is the one seen.
    m_page->raise();
}

} // namespace rigwell::gui
