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

namespace rigwell::config {

inline constexpr int kEncoderAxes = 3;

// What the encoder page holds when Set is pressed, per axis X, Y, Z.
struct AxisPageFields
{
    // cbo3590AxisMode: 0 Quadrant, 1 CW-CCW, 2 Pulse-Direction; -1 when nothing is chosen.
    std::array<int, kEncoderAxes> modeIndex{-1, -1, -1};
    // The axis's "Enable" option is the one selected.
    std::array<bool, kEncoderAxes> enabled{};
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
};

// `cmdSet3590_Click`: the axis modes and then the axis enables of the current slot's 3590 or
// 3593, over the console (pending code 512) or the command mailbox (31, 33); each is stored as
// soon as its command was accepted, then the map is rebuilt. A run fails when an axis has no
// mode (nothing is sent), or a command is refused ("-1"), unanswered within the wait limit or
// cut by a closed link: it stops and writes "Set axis error!" to the status box (the map is
// rebuilt when the modes were stored). Off line it does nothing. The page is not redrawn.
class AxisConfig
{
public:
    AxisConfig(CoreContext &ctx, link_ethernet::ConsoleClient &console, link_serial::SerialMailbox &mailbox);

    AxisConfigEvents &events() { return m_events; }

    // True when the run went through.
    bool cmdSet3590_Click(const AxisPageFields &page);

private:
    // The serial controller's Set: modes and enables written, both read back and compared; after
    // a failure both are read again. `problem` names what failed, for the failure line.
    bool sendOverMailbox(int slot, const std::array<int, kEncoderAxes> &modes,
                         const std::array<int, kEncoderAxes> &enables, bool &stored, QString &problem);
    bool send(const QString &model, int slot, const std::array<int, kEncoderAxes> &modes,
              const std::array<int, kEncoderAxes> &enables, bool &stored);

    CoreContext &m_ctx;
    link_ethernet::ConsoleClient &m_console;
    link_serial::SerialMailbox &m_mailbox;
    AxisConfigEvents m_events;
};

} // namespace rigwell::config
