#pragma once

#include "core/link_serial/serial_readout.h"

#include <QObject>
#include <QString>

#include <functional>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_serial {

class SerialLink;

// What opening the serial link asks the main window to show.
class SerialOpenEvents : public QObject
{
    Q_OBJECT
public:
    explicit SerialOpenEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    // fme3500E shown and brought to the front, then fmeController.
    void slotPanelShown();
    // The serial controller's on-line layout: fme3500E shown, fme4988E hidden, Image1 hidden,
    // Image2 shown; fme3500E, fmeController_3500E and fmeController brought to the front.
    void onlineLayoutShown();
};

// `OpenMBRTUConnection` and the serial Disconnect. The search has given `mbRTU` its settings;
// the open writes [Main] COM, opens the link, probes the station (input register 1000 must
// hold 3500), switches the window on line for the serial controller and runs the read-out,
// then the COM-port read.
class SerialOpen
{
public:
    // Registers DisconnectMBRTU on the context's operations while it lives; after the read-out
    // it reads the COM ports through them (ReadCOMPortMBRTU).
    SerialOpen(CoreContext &ctx, SerialLink &link);
    ~SerialOpen();
    SerialOpen(const SerialOpen &) = delete;
    SerialOpen &operator=(const SerialOpen &) = delete;

    SerialOpenEvents &events() { return m_events; }
    SerialReadout &readout() { return m_readout; }

    // `comIndex` is the index of the chosen item of cmbCOMPort. Returns "" when the open ran to
    // its end (also when the station proved unsupported or the read-out stopped: the window is
    // off line then and the user was told), else why the link could not be opened.
    QString OpenMBRTUConnection(int netId, int comIndex);

    // Disconnect in serial mode: the freeze flag set (command 19, 1) as a whole mailbox
    // transaction and read back (command 18); a freeze not confirmed is said in the status box;
    // then CloseMBRTUConnection.
    void DisconnectMBRTU();

private:
    // The probe got no answer after its attempts: said so, and the link is closed.
    void refuseSilentStation(int netId);

    CoreContext &m_ctx;
    SerialLink &m_link;
    SerialOpenEvents m_events;
    SerialReadout m_readout;
};

} // namespace rigwell::link_serial
