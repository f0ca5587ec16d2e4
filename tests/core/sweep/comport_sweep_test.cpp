// The fault sweep of the COM-port, system-settings and alias flows, on the slot controller and
// on the gateway controller: every settings frame and alias datagram of a flow disturbed once.
// After each run: "ok" only when the ports, the system settings and the alias the program holds
// (and a saved file) equal the controller's; after a failure the same, and a line says what
// failed.
#include "sweep_harness.h"

#include "core/files/settings_file_format.h"

#include <QCoreApplication>

namespace {

using namespace rigwell;
using namespace rigwell::sweep;
using link_ethernet::ComPortPanel;
using link_ethernet::ExchangeResult;

// Two ports keep the read-back short.
constexpr int kPorts = 2;

// `com2Mode` 5 is a mode the panel does not list.
bool readSettings(Rig &r, int com2Mode = 0)
{
    r.fake.console.comPortCount = kPorts;
    // Settings away from the factory defaults, so Restore changes every port.
    r.fake.console.comPorts[1] = fake::FakeComPort{19200, 7, 2, 2, 3, 500};
    r.fake.console.comPorts[2] = fake::FakeComPort{57600, 8, 1, 1, quint8(com2Mode), 100};
    return r.link.wsk502().ReadSystemSettings();
}

// The system settings and every port field, each beside its settings-file key.
QList<Held> settingsHeld(Rig &r)
{
    const state::ControllerState &s = r.rig.s;
    const fake::FakeConsoleState &f = r.fake.console;
    QList<Held> out{
        {"NetID", QString::number(s.NetID), QString::number(r.fake.controller.unitId()), "Config", "NetID"},
        {"stations per COM port", QString::number(s.StationPerCOMPort), QString::number(f.stationsPerPort), "Config",
         "StationPerCOMPort"},
        {"COM ports", QString::number(s.TotalCOMPort), QString::number(f.comPortCount), "Config", "TotalCOMPort"},
    };
    for (int port = 1; port <= kPorts; ++port) {
        const auto p = std::size_t(port);
        const fake::FakeComPort &c = f.comPorts[p];
        const QString section = files::settings_key::comSection(port);
        const auto field = [&](const char *key, qint64 stored, qint64 held) {
            out << Held{QStringLiteral("COM%1 %2").arg(port).arg(QLatin1String(key)), QString::number(stored),
                        QString::number(held), section, QLatin1String(key)};
        };
        field("Baudrate", s.COMBaudrate[p], c.baudRate);
        field("DataBit", s.COMDataBit[p], c.dataBits);
        field("Parity", s.COMParity[p], c.parity);
        field("StopBit", s.COMStopBit[p], c.stopBits);
        field("EnableMode", s.COMEnableMode[p], c.mode);
        field("Timeout", s.COMTimeout[p], c.timeout);
    }
    return out;
}

bool setPort(Rig &r, const char *port)
{
    const ComPortPanel panel{QLatin1String(port), QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("1"), 1,
                             QStringLiteral("Modbus TCP-to-RTU Gateway"), QStringLiteral("250")};
    return r.link.wsk502().SetCOMPortSettings(panel) == ExchangeResult::Replied
           && r.rig.ctx.status.text().endsWith(QLatin1String("Set COM port ok"));
}

bool statusEndsOk(Rig &r, ExchangeResult result, const char *ok)
{
    return result == ExchangeResult::Replied && r.rig.ctx.status.text().endsWith(QLatin1String(ok));
}

// A read that finds COM2 in no known mode: its rewrite as a virtual COM port waits for the
// event loop, so the flow is the rewrite alone.
bool readUnknownMode(Rig &r)
{
    return readSettings(r, 5);
}

bool rewrite(Rig &r)
{
    QCoreApplication::processEvents();
    return r.rig.ctx.status.text().endsWith(QLatin1String("Set COM port ok"));
}

bool setAlias(Rig &r)
{
    return r.link.Winsock1().cmdSetAlias_Click(QStringLiteral("pump-7"));
}

bool readAlias(Rig &r)
{
    r.link.Winsock1().setReplyLimitMs(kWaitLimitMs);
    return r.link.Winsock1().readAlias();
}

const QList<Flow> kFlows{
    {"COM port, slot controller",
     [](Rig &) {},
     [](Rig &r) { return setPort(r, "COM1"); },
     settingsHeld,
     {},
     {},
     {},
     [](Rig &r) { return readSettings(r); }},
    {"COM port, gateway",
     [](Rig &) {},
     [](Rig &r) { return setPort(r, "COM2"); },
     settingsHeld,
     {},
     {},
     {.gateway = true},
     [](Rig &r) { return readSettings(r); }},
    {"system settings, gateway",
     [](Rig &) {},
     [](Rig &r) {
         return statusEndsOk(r, r.link.wsk502().SetSystemSettings(QStringLiteral("7"), QStringLiteral("20")),
                             "Set system setting ok");
     },
     settingsHeld,
     {},
     {},
     {.gateway = true},
     [](Rig &r) { return readSettings(r); }},
    {"Restore, gateway",
     [](Rig &) {},
     [](Rig &r) { return statusEndsOk(r, r.link.wsk502().RestoreSettings(), "Set COM port ok"); },
     settingsHeld,
     {},
     {},
     {.gateway = true},
     [](Rig &r) { return readSettings(r); }},
    {"virtual-COM rewrite, gateway",
     [](Rig &) {},
     rewrite,
     settingsHeld,
     {},
     {},
     {.gateway = true},
     readUnknownMode},
    {"alias, slot controller", [](Rig &) {}, setAlias,
     [](Rig &r) {
         // The report gives the alias lower-cased; the flow writes it so.
         return QList<Held>{{"alias", r.rig.s.ControllerAlias, r.fake.console.alias, "Config", "Alias"}};
     },
     {}, {}, {}, readAlias},
    {"alias, gateway", [](Rig &) {}, setAlias,
     [](Rig &r) {
         // The gateway's settings file does not keep the alias.
         return QList<Held>{{"alias", r.rig.s.ControllerAlias, r.fake.console.alias}};
     },
     {}, {}, {.gateway = true}, readAlias},
};

RIGWELL_SWEEP_FLOWS(ComPortSweep, kFlows);

} // namespace
