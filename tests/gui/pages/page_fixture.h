#pragma once

#include "support/writable_state.h"
#include "gui/app/main_window_fixture.h"
#include "gui/pages/analog_page.h"
#include "gui/pages/counter_pages.h"
#include "gui/pages/digital_pages.h"
#include "gui/pages/encoder_page.h"
#include "gui/pages/module_pages.h"
#include "gui/pages/page_rules.h"
#include "gui/pages/slot_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

namespace rigwell::testing {

// A slot controller's main window with its real slot panel and pages. Tests put modules into
// the shared state and the slot buttons as the slot-list fillers do, build a page with
// optSlot_Click and look at the controls.
class PageFixture : public MainWindowFixture
{
protected:
    // The values start as a read-out of zeros would leave them; a test loses what it needs unknown.
    void SetUp() override
    {
        start(app::ControllerKind::EthernetSlot);
        rigwell::testing::readAsZero(st());
    }

    state::ControllerState &st() { return rigwell::testing::writable(ctx()); }
    state::SessionState &session() { return ctx().session; }
    gui::SlotPanel &panel() { return window().slotPanel(); }
    gui::ModulePages &pages() { return window().modulePages(); }
    gui::AnalogPage &analog() { return pages().analog(); }
    gui::DigitalPages &digital() { return pages().digital(); }
    gui::CounterPages &counter() { return pages().counter(); }
    gui::EncoderPage &encoder() { return pages().encoder(); }
    gui::PageRules &rules() { return pages().rules(); }

    // A module as a filler leaves it: name, Tag, picture, firmware; its other tables cleared.
    void putModule(int slot, const QString &model, int firstCode = 0)
    {
        state::ControllerState &s = st();
        s.ModuleName[slot] = model;
        s.SlotPresent[slot] = !model.isEmpty();
        s.ModuleFwVer[slot] = model.isEmpty() ? QString() : QStringLiteral("v1.2");
        s.SlotRec[slot] = {};
        s.SlotRec[slot].RangeCode[0] = static_cast<state::Integer>(firstCode);
        s.AICount[slot] = s.AOCount[slot] = s.DICount[slot] = s.DOCount[slot] = 0;
        panel().setSlotButton(slot, model.isEmpty() ? app::SlotPicture::None : app::SlotPicture::Front,
                              model);
    }
    void setCounts(int slot, int ai, int ao, int di = 0, int dout = 0)
    {
        st().AICount[slot] = static_cast<state::Integer>(ai);
        st().AOCount[slot] = static_cast<state::Integer>(ao);
        st().DICount[slot] = static_cast<state::Integer>(di);
        st().DOCount[slot] = static_cast<state::Integer>(dout);
    }
    void setVersions(int modbusLib, int ioLib)
    {
        st().ModbusLibVersionNum = static_cast<state::Integer>(modbusLib);
        st().IOLibVersionNum = static_cast<state::Integer>(ioLib);
    }
    void show(int slot) { panel().optSlot_Click(slot); }
    QString front() { return pages().frontPage(); }

    // Shown or hidden by the program (whatever its tab or page shows).
    static bool shown(const QWidget *w) { return w && !w->isHidden(); }
    // A user's pick of an item, which raises `activated` also for the item already shown.
    static void pick(QComboBox *box, int index)
    {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }
};

} // namespace rigwell::testing
