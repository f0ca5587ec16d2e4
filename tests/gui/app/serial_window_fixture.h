#pragma once

// The serial controller's window on line with a fake line's station, put on line the way a user
// does it (Connect, search, the station's Connect), for the window tests of the serial link.

#include "main_window_fixture.h"

#include "gui/link_serial/search_dialog.h"
#include "gui/subsystems/subsystems.h"
#include "support/serial_rig.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace rigwell::testing {

// The main window of the serial slot controller on line with the station of a fake line.
class SerialWindowFixture : public MainWindowFixture
{
protected:
    // Starts the line with `options`, builds and shows the window, then Connect, the station
    // search and its Connect: on line when no assertion failed.
    void connectOverTheLine(const SerialRigOptions &options)
    {
        ASSERT_TRUE(line.start(options)) << line.errorString().toStdString();
        f.serialPorts.setNames({line.masterEnd()});
        create(app::ControllerKind::SerialSlot);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window());
        ASSERT_TRUE(load());
        window().show();
        window().hooks().cmdConnect_Click();
        QPointer<gui::frmSearch> dialog = subsystems->stationSearch();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(searchStations(ctx(), *dialog));
        dialog->cmdConnect()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(ctx().session.Online, 1);
    }
    void TearDown() override
    {
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    FakeSerialLine line;
    std::unique_ptr<gui::Subsystems> subsystems;
};

} // namespace rigwell::testing
