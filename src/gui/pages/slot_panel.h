#pragma once

#include "core/app/display_scale.h"
#include "core/pages/page_choice.h"
#include "core/state/controller_state.h"
#include "gui/pages/slot_pictures.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

class QButtonGroup;
class QLabel;
class QToolButton;
class QWidget;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class ModulePages;

// The slot panel of a slot controller: the controller picture (img3431 or img3831) with one
// picture button per slot, optSlot(0 To 7), and the module label lbCurrentModule over the
// current slot. Choosing a slot builds the settings page of its module (optSlot_Click).
//
// The slot-list fillers (console and serial read-outs, the settings-file loader, the monitor's
// on-line states) set each button's picture and Tag, the model text the pages read, and show
// the buttons of the controller's slots.
class SlotPanel : public QObject
{
    Q_OBJECT
public:
    // Frames that every page build shows and stacks.
    struct Frames
    {
        QWidget *fme3500E = nullptr;
        QWidget *fme4988E = nullptr;
        QWidget *fmeController = nullptr;
    };
    // The panel is created inside `host` (fmeController_3500E).
    SlotPanel(QWidget *host, CoreContext &ctx, ModulePages &pages, Frames frames);

    // The Click of the slot buttons and the one way to build the page of slot `index` (again).
    void optSlot_Click(int index);
    // Switches slot button `slot` on, which builds its page.
    void selectSlotButton(int slot);
    // The shown slot's module label and page drawn again from the state as it is now (a state
    // replaced whole); the status line and the frames stay.
    void drawShownSlot();

    // Fillers: picture and Tag of a slot button; a picture alone; the buttons of `totalSlot`
    // slots shown with their controller picture, the others hidden. The links and loaders reach
    // the first and the last through the shared controller events, connected here.
    void setSlotButton(int slot, app::SlotPicture picture, const QString &tag);
    void setSlotPicture(int slot, app::SlotPicture picture);
    void showSlotButtons(int totalSlot);
    // A new slot controller set-up: every button empty and unchosen, `totalSlot` shown.
    void resetSlots(int totalSlot);

    QString Tag(int slot) const;
    app::SlotPicture picture(int slot) const;
    QToolButton *optSlot(int slot) const;
    QLabel *lbCurrentModule() const { return m_lbCurrentModule; }
    QLabel *img3431() const { return m_img3431; }
    QLabel *img3831() const { return m_img3831; }

private:
    // The button of a slot; a slot outside 0 to 7 is reported in the status box.
    QToolButton *existingButton(int slot) const;
    void drawSlot(int slot, QToolButton *button);
    void buildPage(pages::PageFamily family, int slot, const QString &model);
    void applyPageButtons(pages::PageFamily family, const QString &model);

    CoreContext &m_ctx;
    ModulePages &m_pages;
    Frames m_frames;
    QLabel *m_img3431 = nullptr;
    QLabel *m_img3831 = nullptr;
    QLabel *m_lbCurrentModule = nullptr;
    QButtonGroup *m_group = nullptr;
    std::array<QToolButton *, state::kMaxSlots> m_buttons{};
    std::array<QString, state::kMaxSlots> m_tags{};
    std::array<app::SlotPicture, state::kMaxSlots> m_pictures{};
    // The picture each button's icon was last drawn with; none before the first.
    std::array<std::optional<app::SlotPicture>, state::kMaxSlots> m_drawn{};
    // Each picture drawn once per size: modules that go on and off line every poll switch
    // between the same few icons.
    std::map<std::tuple<app::SlotPicture, int, int>, QIcon> m_icons;
};

} // namespace rigwell::gui
