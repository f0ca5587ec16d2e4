#pragma once

#include "core/maintenance/maintenance_window_model.h"
#include "core/platform/clock.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The two flows of the maintenance window that change the controller's settings: its LAN settings
// and its clock. Each value is written, read back and compared through the one confirmed-write
// helper (platform::ConfirmedWrite); the LAN settings take effect with a reset, which is sent
// only when every value matched.
namespace rigwell::maintenance {

class KelvixAPI;

// How far the clock read back may stand from the one set, plus the time since it was set.
inline constexpr int kClockToleranceSecs = 2;
// A time read within this long after midnight may belong to the day after the date read before
// it; far more than the reply time of one command.
inline constexpr int kMidnightWindowSecs = 60;

// Writes LAN 1, and LAN 2 when its boxes are filled (sendsLan), from boxes that passed
// invalidIpBoxes: each value is read back and compared before the next is written; then
// "reset". Empty on success; else the failure line, and no reset was sent. Each value ends taken
// (read back equal), not taken (the controller answered another value, named), unknown (no reply
// to its read-back: "sent but not confirmed") or not sent; the line names the values taken before
// the one that stopped the run, since the controller applies them at its next restart.
QString writeLanSettings(KelvixAPI &client, const IpBoxes &boxes);

// Load Settings: the six values asked in the boxes' order. A value no reply of its own held
// leaves its box empty and is named in `unread` (ipValueName), never a default in its place.
// A LAN 2 value the controller answers with "Bad command" (a controller with one LAN) leaves
// its box empty and is not named: the controller has no such value.
struct LanReading
{
    IpBoxes boxes;
    QStringList unread;
};
LanReading readLanSettings(KelvixAPI &client);

// The controller's clock as one instant: "date", then "time", and "date" again when the time is
// within kMidnightWindowSecs after midnight (the read may have crossed it; the time then goes
// with the later date). A part no reply held stays empty. `timeAsked` is the PC's clock when
// "time" went out, the moment the controller's reading belongs to.
struct ClockReading
{
    std::optional<QDate> date;
    std::optional<QTime> time;
    QDateTime timeAsked;
    // The date and time together; nothing unless both were read.
    std::optional<QDateTime> instant() const;
};
ClockReading readControllerClock(KelvixAPI &client, const platform::Clock &pc);

// Sets the controller's clock from the PC's: "date" with the PC's date when it goes out, "time"
// with the PC's time when it goes out, seconds rounded, and "date" again when that time belongs
// to the next day. Then reads the clock back as one instant (readControllerClock); it must
// stand within kClockToleranceSecs of the time set plus the time since. A read-back that gets no
// reply or differs is followed by a closing read, and the last read answered judges the clock;
// with none answered the line says "sent but not confirmed", never "not saved". Times are the
// wall clock's, as the controller keeps them: a daylight-saving change of the PC in between
// shifts nothing. Empty on success, else the failure line.
QString writeDateTime(KelvixAPI &client, const platform::Clock &pc);

} // namespace rigwell::maintenance
