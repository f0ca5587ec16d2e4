#pragma once

#include "core/link_ethernet/link_events.h"

#include <QString>

#include <functional>
#include <vector>

namespace rigwell {
class CoreContext;
namespace platform {
class PendingCode;
}
} // namespace rigwell

namespace rigwell::link_ethernet {

// Pending codes of the console that are words.
namespace console_code {
inline const QString kGetFilter = QStringLiteral("GetFilter");
inline const QString kSetFilter = QStringLiteral("SetFilter");
inline const QString kController = QStringLiteral("Controller");
inline const QString kKelvix = QStringLiteral("Kelvix");
inline const QString kPortlane = QStringLiteral("Portlane");
inline const QString kIOLibDate = QStringLiteral("IOLibDate");
inline const QString kIOLibVersion = QStringLiteral("IOLibVersion");
} // namespace console_code

// The one console reply handler (`wsk3500_DataArrival`): takes the pending code and the reply
// text, stores what the reply carries into the controller state and the status box, tells the
// main window through LinkEvents and the shared events what to show, and sets the pending code
// back to idle. Message boxes and the cannot-connect routine run after that reset.
//
// Values from the controller are checked before they index anything: a slot, channel or row
// outside its table gives the status line "3500 DataArrival Subscript out of range" and stores
// nothing; a reply that is no number gives "3500 DataArrival Type mismatch" and its step is
// skipped.
class ConsoleDispatcher
{
public:
    ConsoleDispatcher(CoreContext &core, LinkEvents &events);

    // The address typed in `txtIP`; the controller name reply writes it into the tag file.
    void setAddressText(const QString &ipText) { m_ipText = ipText; }
    // The cannot-connect routine (`Timer1_Timer`), run when the Modbus library version cannot
    // be read.
    void setCannotConnect(std::function<void()> routine) { m_cannotConnect = std::move(routine); }

    void wsk3500_DataArrival(platform::PendingCode &pending, const QString &reply);

private:
    bool handleWordCode(const QString &code, const QString &reply);
    void handleNumericCode(int code, const QString &reply, platform::PendingCode &pending);

    void onTotalSlot(const QString &reply);
    void onIdName(int slot, const QString &reply);
    void onAxis(int k, const QString &reply);
    void onModbusLibVersion(const QString &reply);
    void onNetId(const QString &reply, platform::PendingCode &pending);
    void onCjc(int code, const QString &reply);
    void onAiOffset(int slot, const QString &reply);
    void onFreeze(const QString &reply);
    void onCounterConfig(int k, const QString &reply);
    void onDiCounterEnable(int slot, int firstChannel, const QString &reply);
    void onIpFilterRow(int row, const QString &reply);
    void onDoEcho(int slot, const QString &reply, bool powerOn);

    // "3500 DataArrival " and the reason: the step is skipped.
    void failure(const QString &reason);
    // A status line led by the time of day.
    void status(const QString &text);
    // Runs after the pending code is reset.
    void later(std::function<void()> action) { m_later.push_back(std::move(action)); }
    void message(const QString &text);

    CoreContext &m_core;
    LinkEvents &m_events;
    QString m_ipText;
    std::function<void()> m_cannotConnect;
    std::vector<std::function<void()>> m_later;
};

} // namespace rigwell::link_ethernet
