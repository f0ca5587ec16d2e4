/*
 * Maps each controller kind to its row of chooser, menu and session values, and converts between a
 * kind and the session's ControllerType and MBRTUMode. applyKind writes a row's two session
 * values, and kindOf reads them back.
 */
#include "core/app/controller_kind.h"

#include <array>

namespace rigwell::app {

namespace {
// The rows are in enum order because kindRow indexes by the enum's value. The two slot kinds share
// one controllerType text and differ only in mbrtuMode.
constexpr std::array<KindRow, 3> kKinds{{
    {ControllerKind::Gateway, "cmdMBTCP_4E", "mnuWindows_4988E", "4988E-MTCP", "MBTCP_4E", false},
    {ControllerKind::EthernetSlot, "cmdMBTCP_3E", "mnuWindows_3500E", "3500E-MTCP", "MBTCP_3E",
     false},
    {ControllerKind::SerialSlot, "cmdMBRTU_3R", "mnuWindows_3500R", "3500R-MRTU", "MBTCP_3E", true},
}};
} // namespace

const KindRow &kindRow(ControllerKind kind) { return kKinds[static_cast<int>(kind)]; }

void applyKind(state::SessionState &s, ControllerKind kind)
{
    const KindRow &row = kindRow(kind);
    s.ControllerType = QString::fromLatin1(row.controllerType);
    s.MBRTUMode = row.mbrtuMode;
}

std::optional<ControllerKind> kindOf(const state::SessionState &s)
{
    if (s.ControllerType == state::kTypeGateway)
        return ControllerKind::Gateway;
    if (s.ControllerType == state::kTypeSlotController)
        return s.MBRTUMode ? ControllerKind::SerialSlot : ControllerKind::EthernetSlot;
    return std::nullopt;
}

} // namespace rigwell::app
