#pragma once

#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {
class EthernetLink;
}

namespace rigwell::link_serial {
class SerialLink;
class SerialReadout;
}

namespace rigwell::config {

// The two buttons a controller with a changed (not frozen) I/O configuration shows.
//
// `cmdMoreInfo_IO_Match_3500E_Click` asks which module the controller detects in every slot
// (console "19!idname_real s" with code 384 + s, or mailbox command 3 with code 384 + s), so the
// identity window can put `RealModuleName` beside `ModuleName`.
//
// `cmdRefresh_3500E_Click` makes the controller take the detected modules (freeze flag cleared,
// then set: console "19!set_freeze_io_config 0/1" with code 896, or mailbox command 19), lets it
// settle for 1.5 s and reads the whole controller again. Monitoring is offered again afterwards
// only while the controller is on line and the flag read back is set (a refresh that sent
// nothing leaves that to the freeze query under way).
//
// On the console what the refresh changes is confirmed: the flag is read back as set and the
// modules are read before the read-out, which must store the same ones; afterwards the modules
// configured must be the ones detected. A run that fails part-way reads the flag and the modules
// back (and rebuilds the map when they changed) before its status line says what failed.
//
// Every wait is bounded by the default wait limit; a request left without a reply, or a link that
// closes, ends the sequence with a status line (the mailbox reports its own failures and closes
// the link).
class ModuleRefresh
{
public:
    static constexpr int kSettleMs = 1500;

    ModuleRefresh(CoreContext &ctx, link_ethernet::EthernetLink &ethernet, link_serial::SerialLink &serial,
                  link_serial::SerialReadout &readout);

    // The pause after the freeze flag is set again; tests record it instead of sleeping.
    void setPause(std::function<void(int ms)> pause) { m_pause = std::move(pause); }

    // True when every slot was asked and the identity window is to be shown.
    bool cmdMoreInfo_IO_Match_3500E_Click();
    // True when the controller took the flag and was read again whole.
    bool cmdRefresh_3500E_Click();

private:
    bool identityEthernet();
    bool identitySerial();
    bool refreshEthernet();
    bool refreshSerial();
    bool onLine() const;

    CoreContext &m_ctx;
    link_ethernet::EthernetLink &m_ethernet;
    link_serial::SerialLink &m_serial;
    link_serial::SerialReadout &m_readout;
    std::function<void(int ms)> m_pause;
    bool m_sent = false; // the refresh wrote the flag (and so read it back)
};

} // namespace rigwell::config
