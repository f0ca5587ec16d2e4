#pragma once

#include "core/io_tables/io_tables.h"
#include "core/link_ethernet/controller_handshake.h"
#include "core/link_ethernet/ethernet_link.h"
#include "gui/app/controller_frame.h"
#include "gui/pages/slot_panel.h"
#include "gui/subsystems/subsystems.h"

#include "core/link_ethernet/link_test_support.h"
#include "main_window_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <memory>

namespace rigwell::testing {

// The main window with its subsystems on the fake controller's ephemeral ports: the window a
// user has in front of them, talking to a controller on loopback.
class FakeWindowFixture : public MainWindowFixture
{
protected:
    // The window of `kind` with the subsystems on `ports` (Modbus TCP on `modbusPort`, by default
    // the in-process fake's), loaded and shown, the address box holding 127.0.0.1.
    void openWindow(app::ControllerKind kind, const link_ethernet::LinkPorts &ports, quint16 modbusPort = 0)
    {
        create(kind);
        ctx().abort.setDefaultLimitMs(3000);
        subsystems = std::make_unique<gui::Subsystems>(ctx(), window(), ports);
        // The fixture records the page building; here the slot panel builds the pages.
        window().hooks().optSlot_Click = [this](int slot) { window().slotPanel().optSlot_Click(slot); };
        subsystems->modbusTcpLink().setModbusPort(modbusPort ? modbusPort : fake.settingsServer.port());
        subsystems->ethernetLink().query().setLimits(link_ethernet::QueryLimits{300, 300, 300, 300, 300, 300});
        QObject::connect(&subsystems->ethernetLink().handshake(), &link_ethernet::ControllerHandshake::finished,
                         [this](link_ethernet::HandshakeEnd end) { ends << end; });
        ASSERT_TRUE(load());
        window().show();
        window().showKindControls();
        window().controllerFrame().txtIP()->setText(QStringLiteral("127.0.0.1"));
    }
    void openWindow(app::ControllerKind kind) { openWindow(kind, fake.ports()); }

    // Connect pressed on an Ethernet slot controller: true once the read-out was released and
    // the Modbus TCP link is open.
    bool connectToFake(int waitMs)
    {
        const qsizetype before = ends.size();
        window().controllerFrame().cmdConnect()->click();
        using link_ethernet::testing::waitUntil;
        return waitUntil([&] { return ends.size() > before; }, waitMs)
               && ends.last() == link_ethernet::HandshakeEnd::Released
               && waitUntil([&] { return ctx().Modbus.IsLinkOpen(); }, waitMs);
    }

    void TearDown() override
    {
        subsystems.reset();
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }

    QTreeView *table(const char *name) { return window().findChild<QTreeView *>(QLatin1String(name)); }
    QTreeView *table(io_tables::IoTable t)
    {
        static const char *const names[] = {"lvwDIMapping", "lvwDOMapping", "lvwAIMapping", "lvwAOMapping"};
        return table(names[int(t)]);
    }

    link_ethernet::testing::FakeEthernetController fake;
    std::unique_ptr<gui::Subsystems> subsystems;
    QList<link_ethernet::HandshakeEnd> ends;
};

} // namespace rigwell::testing
