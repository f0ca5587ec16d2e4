/*
 * Builds and runs the slot panel. The constructor places a controller picture and one checkable
 * picture button per slot in the host, in twips, and connects the shared controller events to the
 * fillers. Fillers store each slot's Tag and picture; a button's icon is redrawn only when its
 * picture changes, and icons are cached by picture and size. A click, or selectSlotButton, records
 * the current slot and raises the frames. drawSlot then places the module label, picks the page
 * family from the Tag and the slot's first range code, builds that page and sets the page buttons.
 * drawShownSlot repeats drawSlot for the current slot after the state is replaced whole.
 */
#include "gui/pages/slot_panel.h"

#include "core/app/core_context.h"
#include "gui/widgets/named_widget.h"
#include "gui/widgets/twips.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/no_module_page.h"
#include "gui/pages/page_build.h"
#include "gui/pages/page_rules.h"
#include "gui/widgets/page_widgets.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace rigwell::gui {

namespace {
// Places in fmeController_3500E (twips).
constexpr int kPictureLeft = 60, kPictureTop = 300, kPictureHeight = 1140;
// Narrow enough that eight slots end left of the buttons beside the rack (left 3300).
constexpr int kProcessorWidth = 600;
// Slot buttons sit one step of 320 twips apart and are 300 wide, which leaves 20 twips between
// neighbours.
constexpr int kSlotStep = 320, kSlotWidth = 300, kSlotHeight = 1020;
constexpr int kSlotTop = kPictureTop + 60;
// Slot 0 starts at 60+600+10 = 670 twips. Slot 7 then ends at 670+7*320+300 = 3210, inside the
// 3300 noted above.
constexpr int kFirstSlotLeft = kPictureLeft + kProcessorWidth + 10;
constexpr int kLabelTop = 30, kLabelWidth = 1400;
// The module label's left edge lies this far left of its slot button's.
constexpr int kLabelOffset = 600;

QLabel *addControllerPicture(QWidget *host, const char *name, int slotCount)
{
    auto *picture = named<QLabel>(host, QLatin1String(name));
    // The picture spans the processor part, one step per slot and 20 twips more: 600+4*320+20 =
    // 1900 twips for four slots and 3180 for eight. With n slots its right edge is 30 twips past
    // the last button's.
    const int width = kProcessorWidth + slotCount * kSlotStep + 20;
    placeTwips(picture, kPictureLeft, kPictureTop, width, kPictureHeight);
    // The height is converted along the vertical axis, the width and processor part along the
    // default one.
    const QSize size(twipsToPixels(host, width), twipsToPixels(host, kPictureHeight, Qt::Vertical));
    picture->setPixmap(controllerPicture(slotCount, size, twipsToPixels(host, kProcessorWidth)));
    return picture;
}
} // namespace

SlotPanel::SlotPanel(QWidget *host, CoreContext &ctx, ModulePages &pages, Frames frames)
    : QObject(host), m_ctx(ctx), m_pages(pages), m_frames(frames)
{
    // Every slot reads as having no picture until a filler sets one.
    m_pictures.fill(app::SlotPicture::None);
    m_img3431 = addControllerPicture(host, "img3431", 4);
    // Both pictures exist from the start; showSlotButtons decides which one is visible.
    m_img3831 = addControllerPicture(host, "img3831", state::kMaxSlots);
    m_img3831->hide();

    // A QButtonGroup is exclusive by default, so one slot button stays checked; its ids are the
    // slot numbers.
    m_group = new QButtonGroup(this);
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        auto *button = named<QToolButton>(host, arrayName("optSlot", slot));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(QStringLiteral("Slot %1").arg(slot));
        placeTwips(button, kFirstSlotLeft + slot * kSlotStep, kSlotTop, kSlotWidth, kSlotHeight);
        button->setIconSize(button->size());
        m_group->addButton(button, slot);
        // clicked comes from the user or click(), not from setChecked, so checking a button in
        // code builds no page.
        connect(button, &QToolButton::clicked, this, [this, slot] { optSlot_Click(slot); });
        m_buttons[slot] = button;
    }
    m_lbCurrentModule = named<QLabel>(host, QStringLiteral("lbCurrentModule"));
    m_lbCurrentModule->setAlignment(Qt::AlignCenter);
    placeTwips(m_lbCurrentModule, kFirstSlotLeft - kLabelOffset, kLabelTop, kLabelWidth, 255);
    m_lbCurrentModule->hide();

    // The page rules get a slot's model text through this lambda, which reads the Tag stored here.
    m_pages.rules().setSlotModel([this](int slot) { return Tag(slot); });
    // Until a slot total is known (TotalSlot of 0 or less), four buttons and the four-slot picture
    // are shown.
    showSlotButtons(m_ctx.state.TotalSlot > 0 ? m_ctx.state.TotalSlot : 4);

    app::ControllerEvents &events = m_ctx.events;
    connect(&events, &app::ControllerEvents::slotButtonChanged, this, &SlotPanel::setSlotButton);
    connect(&events, &app::ControllerEvents::slotButtonsShown, this, &SlotPanel::showSlotButtons);
    connect(&events, &app::ControllerEvents::stateReplaced, this, &SlotPanel::drawShownSlot);
}

QString SlotPanel::Tag(int slot) const
{
    // A slot outside 0 to kMaxSlots-1 gives an empty string instead of indexing past the array.
    return slot >= 0 && slot < state::kMaxSlots ? m_tags[slot] : QString();
}

app::SlotPicture SlotPanel::picture(int slot) const
{
    return slot >= 0 && slot < state::kMaxSlots ? m_pictures[slot] : app::SlotPicture::None;
}

QToolButton *SlotPanel::optSlot(int slot) const
{
    return slot >= 0 && slot < state::kMaxSlots ? m_buttons[slot] : nullptr;
}

QToolButton *SlotPanel::existingButton(int slot) const
{
    QToolButton *button = optSlot(slot);
    // The slot is reported and null is returned, so every caller returns without touching the
    // arrays.
    if (!button)
        m_ctx.reportStatus(QStringLiteral(" There is no slot %1.").arg(slot));
    return button;
}

void SlotPanel::setSlotPicture(int slot, app::SlotPicture picture)
{
    QToolButton *button = existingButton(slot);
    if (!button)
        return;
    // The picture is stored even when unchanged, so picture() always gives the latest one.
    m_pictures[slot] = picture;
    // Every DI result states every slot again, ten times a second while monitoring: a new icon
    // only for a change, as each one is drawn and cached anew.
    if (m_drawn[slot] == picture)
        return;
    m_drawn[slot] = picture;
    const QSize size = button->iconSize();
    // try_emplace inserts an empty icon only for a new picture and size, and added says whether to
    // draw it. Each pair is therefore drawn once.
    auto [icon, added] = m_icons.try_emplace({picture, size.width(), size.height()});
    // For None the pixmap is null, leaving the button with an empty icon.
    if (added)
        icon->second = QIcon(slotPicture(picture, m_ctx.paths, size));
    button->setIcon(icon->second);
}

void SlotPanel::setSlotButton(int slot, app::SlotPicture picture, const QString &tag)
{
    if (!existingButton(slot))
        return;
    // The Tag is replaced on every call, even when setSlotPicture then finds the picture
    // unchanged.
    m_tags[slot] = tag;
    setSlotPicture(slot, picture);
}

void SlotPanel::showSlotButtons(int totalSlot)
{
    // Buttons from index totalSlot up are hidden; a totalSlot of 0 hides them all.
    for (int slot = 0; slot < state::kMaxSlots; ++slot)
        m_buttons[slot]->setVisible(slot < totalSlot);
    // Only a total of exactly kMaxSlots shows the eight-slot picture. Any other total, such as 1
    // or 4, shows the four-slot one.
    const bool eight = totalSlot == state::kMaxSlots;
    m_img3431->setVisible(!eight);
    m_img3831->setVisible(eight);
}

void SlotPanel::resetSlots(int totalSlot)
{
    // An exclusive group will not uncheck its checked button, so exclusivity is off while every
    // button is cleared and then restored.
    m_group->setExclusive(false);
    for (int slot = 0; slot < state::kMaxSlots; ++slot) {
        setSlotButton(slot, app::SlotPicture::None, QString());
        m_buttons[slot]->setChecked(false);
    }
    m_group->setExclusive(true);
    m_lbCurrentModule->hide();
    showSlotButtons(totalSlot);
}

void SlotPanel::selectSlotButton(int slot)
{
    // Checking a button alone raises no clicked, so the direct call that follows builds the page;
    // an out-of-range slot is reported there.
    if (QToolButton *button = optSlot(slot))
        button->setChecked(true);
    optSlot_Click(slot);
}

void SlotPanel::optSlot_Click(int index)
{
    QToolButton *button = existingButton(index);
    if (!button)
        return;
    if (m_frames.fme3500E) {
        m_frames.fme3500E->show();
        m_frames.fme3500E->raise();
    }
    if (m_frames.fme4988E)
        m_frames.fme4988E->hide();
    if (m_frames.fmeController)
        m_frames.fmeController->raise();

    // drawShownSlot later reads this session value back to redraw the same slot.
    m_ctx.session.CurrentSlot = static_cast<state::Integer>(index);
    {
        // The button's signals are blocked while it is checked here, so this check emits none.
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
    // The status line shows the slot's Tag, a space and the module's firmware version.
    m_ctx.status.setText(Tag(index) + u' ' + m_ctx.state.ModuleFwVer[index]);
    drawSlot(index, button);
}

void SlotPanel::drawShownSlot()
{
    const int slot = m_ctx.session.CurrentSlot;
    // Only a slot controller with a current slot inside 0 to kMaxSlots-1 is redrawn; otherwise
    // nothing changes.
    if (m_ctx.session.ControllerType != state::kTypeSlotController || slot < 0 || slot >= state::kMaxSlots)
        return;
    drawSlot(slot, m_buttons[slot]);
}

void SlotPanel::drawSlot(int index, QToolButton *button)
{
    const state::ControllerState &s = m_ctx.state;
    const QString model = Tag(index);
    if (!model.isEmpty()) {
        m_lbCurrentModule->show();
        // A module name as long as a controller may send (64 characters) is cut to the label,
        // the whole name its tool tip.
        const QString caption = QStringLiteral("Q-") + model;
        const QFontMetrics metrics(m_lbCurrentModule->font());
        const int room = m_lbCurrentModule->contentsRect().width() - 2;
        // A caption wider than the room is cut at the right, and its full text goes to the tool
        // tip. A caption that fits clears any earlier tool tip.
        const bool cut = metrics.horizontalAdvance(caption) > room;
        m_lbCurrentModule->setText(cut ? metrics.elidedText(caption, Qt::ElideRight, room) : caption);
        m_lbCurrentModule->setToolTip(cut ? caption : QString());
        // The label follows its button: slot 2 at 670+2*320 = 1310 twips puts the label's left
        // edge at 710.
        setTwipsLeft(m_lbCurrentModule, twipsRect(button).x() - kLabelOffset);
    } else {
        m_lbCurrentModule->hide();
    }
    // A first code not known marks no digital module: the model alone chooses the page.
    const pages::PageFamily family = pages::choosePageFamily(model, s.SlotRec[index].RangeCode[0].valueOr(-1));
    buildPage(family, index, model);
    applyPageButtons(family, model);
}

void SlotPanel::buildPage(pages::PageFamily family, int slot, const QString &model)
{
    using pages::PageFamily;
    // Every page build gets the same context, slot, model and the session's chosen scale.
    const PageBuild b{m_ctx, slot, model, m_ctx.session.ScaleChosen};
    PageRules &rules = m_pages.rules();
    switch (family) {
    case PageFamily::Analog:
        m_pages.analog().build(b);
        // Analog modules that have a DIO page also get their digital page prepared, with the
        // rules.
        if (pages::hasAnalogDioPage(model))
            m_pages.digital().prepareAnalogDio(b, rules);
        break;
    case PageFamily::Counter:
        m_pages.counter().build3580(b, rules);
        break;
    case PageFamily::Encoder:
        m_pages.encoder().build(b);
        break;
    case PageFamily::Module34082:
        m_pages.counter().build34082(b);
        break;
    case PageFamily::Digital:
        m_pages.digital().buildDigital(b, rules);
        break;
    case PageFamily::NoModule:
        m_pages.noModule().build();
        break;
    }
}

void SlotPanel::applyPageButtons(pages::PageFamily family, const QString &model)
{
    const pages::PageButtons buttons = pages::pageButtonsFor(family, model);
    // Each entry pairs a visibility decision with the button of the built page that it governs.
    const std::pair<const std::optional<bool> &, QPushButton *> targets[] = {
        {buttons.cmdDOPage, m_pages.analog().cmdDOPage()},
        {buttons.cmdAIPage, m_pages.digital().cmdAIPage()},
        {buttons.cmd34KDIOPage, m_pages.analog().cmd34KDIOPage()},
    };
    for (const auto &[shown, button] : targets) {
        // An empty optional leaves that button as the page build left it.
        if (shown)
            button->setVisible(*shown);
    }
}

} // namespace rigwell::gui
