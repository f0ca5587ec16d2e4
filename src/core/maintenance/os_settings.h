#pragma once

#include "core/maintenance/maintenance_window_model.h"

#include <QDateTime>
#include <QString>

// The two flows of the maintenance window that change the controller's settings: its LAN settings
// and its clock. Each value is written, read back and compared through the one confirmed-write
// helper (platform::ConfirmedWrite); the LAN settings take effect with a reset, which is sent
// only when every value matched.
namespace rigwell::maintenance {

class KelvixAPI;

// How far the clock read back may stand from the one set, plus the time since it was set.
inline constexpr int kClockToleranceSecs = 2;

// Writes LAN 1, and LAN 2 when its boxes are filled (sendsLan), from boxes that passed
// invalidIpBoxes: each value is read back and compared before the next is written; then
// "reset". Empty on success; else the failure line, which names the value (and what the
// controller holds), and no reset was sent.
QString writeLanSettings(KelvixAPI &client, const IpBoxes &boxes);

// Sets the controller's date and time to `now` ("date mm/dd/yyyy", "time hh:mm:ss") and reads
// both back; they must stand within kClockToleranceSecs of `now` plus the time since the set.
// Empty on success, else the failure line naming the value.
QString writeDateTime(KelvixAPI &client, const QDateTime &now);

} // namespace rigwell::maintenance
