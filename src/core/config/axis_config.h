#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace rigwell {
class CoreContext;
}
namespace rigwell::link_ethernet {
class ConsoleClient;
}
namespace rigwell::link_serial {
class SerialMailbox;
}
namespace rigwell::platform {
class ConfirmedWrite;
}

namespace rigwell::config {

inline constexpr int kEncoderAxes = 3;

// What the encoder page holds when Set is pressed, per axis X, Y, Z.
struct AxisPageFields
{
    // cbo3590AxisMode: 0 Quadrant, 1 CW-CCW, 2 Pulse-Direction; -1 when nothing is chosen.
    std::array<int, kEncoderAxes> modeIndex{-1, -1, -1};
    // The axis's "Enable" option is the one selected.
    std::array<bool, kEncoderAxes> enabled{};
    // False while neither option is selected (an enable the controller did not report).
    std::array<bool, kEncoderAxes> enableChosen{true, true, true};
};

// The mode of a list position in the module's own coding: the 3590 the position x 16, the 3593
// 3 Quadrant, 1 CW-CCW, 2 Pulse-Direction. The same on both links. Nothing for another model or
// a position outside the list.
std::optional<int> axisModeCode(const QString &model, int modeIndex);

// "19!set3590AxisMode s m m m" and "19!set3590Axisenable s e e e" (3593 alike).
QString axisModesText(const QString &model, int slot, const std::array<int, kEncoderAxes> &modes);
QString axisEnablesText(const QString &model, int slot, const std::array<int, kEncoderAxes> &enables);

class AxisConfigEvents : public QObject
{
    Q_OBJECT
public:
    explicit AxisConfigEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void busyLock(bool on);   // LockMe / UnlockMe
    // The slot's page drawn again from the stored settings (optSlot_Click), after a failed run.
    void pageRedrawn(int slot);
};

// `cmdSet3590_Click`: the axis modes and then the axis enables of the current slot's 3590 or
// 3593, over the console (pending code 512) or the command mailbox (31, 33); each is read back
// ("19!Get3590AxisMode s axis" and "19!Get3590AxisEnable s axis", or mailbox 30 and 32) and
// compared with what was sent; only the read-backs are stored, then the map is rebuilt. A run
// fails when an axis has no mode (nothing is sent), or a command is refused ("-1"), unanswered
// within the wait limit or cut by a closed link, or a read-back differs: it stops, reads back
// what it touched and not yet confirmed, rebuilds the map when a read-back was stored, draws the
// page again and writes "Set axis error!" with what failed (the axis and the controller's value)
// to the status box. Off line it does nothing. A run that went through keeps the page as it is.
class AxisConfig
{
public:
    AxisConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox);

    AxisConfigEvents &events() { return m_events; }

    // True when the run went through.
    bool cmdSet3590_Click(const AxisPageFields &page);

private:
    // Reads the three axes' modes or enables; false with `problem` when a read was not taken.
    bool readAxes(const QString &model, int slot, bool enables, QString &problem);
    void send(platform::ConfirmedWrite &run, const QString &model, int slot,
              const std::array<int, kEncoderAxes> &modes, const std::array<int, kEncoderAxes> &enables);

    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    link_serial::SerialMailbox &m_mailbox;
    AxisConfigEvents m_events;
    bool m_stored = false;   // a read-back of this run reached the state
};

} // namespace rigwell::config
