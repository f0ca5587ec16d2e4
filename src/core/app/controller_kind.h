#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell::app {

// The three controller kinds the user chooses from: the chooser's buttons and the Window menu.
enum class ControllerKind { Gateway, EthernetSlot, SerialSlot };

struct KindRow
{
    ControllerKind kind;
    const char *chooserButton;  // frmChooseController button
    const char *windowMenuItem; // Window menu item
    const char *windowMenuCaption;
    const char *controllerType; // ControllerType
    bool mbrtuMode;             // MBRTUMode
};

const KindRow &kindRow(ControllerKind kind);

// Sets ControllerType and MBRTUMode for the kind.
void applyKind(state::SessionState &s, ControllerKind kind);
// The kind that ControllerType and MBRTUMode name; nothing for an unknown type.
std::optional<ControllerKind> kindOf(const state::SessionState &s);

// What the kind shows: the gateway picture (Image1) or the slot-controller one (Image2), the
// IP box or the serial-port list, the gateway panel (fme4988E) or the slot panel (fme3500E).
inline bool showsGatewayPicture(ControllerKind kind) { return kind == ControllerKind::Gateway; }
inline bool showsSerialPortList(ControllerKind kind) { return kind == ControllerKind::SerialSlot; }
inline bool showsGatewayPanel(ControllerKind kind) { return kind == ControllerKind::Gateway; }

} // namespace rigwell::app
