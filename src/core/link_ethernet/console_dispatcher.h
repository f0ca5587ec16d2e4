#pragma once

#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/controller_texts.h"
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

// The one console reply handler (`wsk3500_DataArrival`): takes the pending code and the reply
// text, stores what the reply carries into the controller state and the status box, tells the
// main window through LinkEvents and the shared events what to show, and sets the pending code
// back to idle. Message boxes and the cannot-connect routine run after that reset.
//
// Values from the controller are checked before they index anything: a slot, channel or row
// outside its table gives the status line "3500 DataArrival Subscript out of range" and stores
// nothing; a reply that is no number gives "3500 DataArrival Type mismatch" and its step is
// skipped. Texts kept from a reply (names, versions, dates, whitelist addresses) are cut to
// kMaxControllerText characters (the status box then says so once, as the reply's last line) and
// stored without control characters (storedControllerText), so they can always be shown and saved.
//
// A read-back is read whole before anything is stored: every field of its width and count, each
// number in its range. A refused ("-1"), cut or malformed read-back stores nothing; the status
// line names the value and what is wrong with it, and the handler reports the reply as not taken.
class ConsoleDispatcher
{
public:
    ConsoleDispatcher(CoreContext &core, LinkEvents &events);

    // Returns false when the reply could not be taken (nothing of it stored, a line says why).
    bool wsk3500_DataArrival(platform::PendingCode &pending, const QString &reply);

private:
    // A numbered reply: its code, its text and the pending code it answers.
    struct NumericReply
    {
        int code;
        const QString &text;
        platform::PendingCode &pending;
    };
    using WordHandler = void (ConsoleDispatcher::*)(const QString &reply);
    using NumericHandler = void (ConsoleDispatcher::*)(const NumericReply &reply);

    bool handleWordCode(const QString &code, const QString &reply);
    void handleNumericCode(const NumericReply &reply);

    // Word codes.
    void onFilterEcho(const QString &reply);
    void onFilterCount(const QString &reply);
    void onControllerName(const QString &reply);
    void onOsVersion(const QString &reply);
    void onPortlaneVersion(const QString &reply);
    void onIoLibDate(const QString &reply);
    void onIoLibVersion(const QString &reply);

    // Numbered codes, in code order.
    void onIdName(const NumericReply &r);
    void onTotalSlot(const NumericReply &r);
    void onAxis(const NumericReply &r);
    void onIdNameReal(const NumericReply &r);
    void onFirmware(const NumericReply &r);
    void onAcknowledged(const NumericReply &) {}
    void onModbusLibVersion(const NumericReply &r);
    void onModbusLibDate(const NumericReply &r);
    void onTcpIpLibVersion(const NumericReply &r);
    void onTcpIpLibDate(const NumericReply &r);
    void onNetId(const NumericReply &r);
    void onReadCjc(const NumericReply &r);
    void onSetCjc(const NumericReply &r);
    void onReadCjcStatus(const NumericReply &r);
    void onSetCjcStatus(const NumericReply &r);
    void onAiOffset(const NumericReply &r);
    void onFreeze(const NumericReply &r);
    void onCounterConfig(const NumericReply &r);
    void onCounterSet(const NumericReply &r);
    void onCounterDefault(const NumericReply &r);
    void onDiCounterEnable(const NumericReply &r);
    void onDiCounterEnableSet(const NumericReply &r);
    void on3550Config(const NumericReply &r);
    void on3550ConfigSet(const NumericReply &r);
    void onDiCounterEnable2(const NumericReply &r);
    void onIpFilterRow(const NumericReply &r);
    void onIpFilterRowSet(const NumericReply &r);
    void onIpFilterActive(const NumericReply &r);
    void onIpFilterActiveSet(const NumericReply &r);
    void onRangeCode(const NumericReply &r);
    void onAoPowerOnEcho(const NumericReply &r);
    void onAoSafeEcho(const NumericReply &r);
    void onDoPowerOnEcho(const NumericReply &r);
    void onDoSafeEcho(const NumericReply &r);

    void storeDiCounterEnable(int slot, int firstChannel, const QString &reply);
    void storeAoEcho(int slot, int channel, const QString &reply, bool powerOn);
    void storeDoEcho(int slot, const QString &reply, bool powerOn);

    // "3500 DataArrival " and the reason: the step is skipped.
    void failure(const QString &reason);
    // The cut line, when a text of this reply was cut.
    void reportCut(const QString &code);
    // A read-back that cannot be taken: "3500 DataArrival <what>: <why>; nothing stored".
    void rejected(const QString &reply, const QString &what);
    static QString shownReply(const QString &reply);
    // A status line led by the time of day.
    void status(const QString &text);
    // The cannot-connect routine (`Timer1_Timer`), run when the Modbus library version cannot
    // be read: the message, then Disconnect through the context's operations.
    void Timer1_Timer();
    // Runs after the pending code is reset.
    void later(std::function<void()> action) { m_later.push_back(std::move(action)); }
    void message(const QString &text);
    // A text of the reply as it is kept: bounded, the cut noted for the reply's status line.
    QString kept(const QString &text) { return storedControllerText(text, m_textCut); }

    CoreContext &m_core;
    LinkEvents &m_events;
    std::vector<std::function<void()>> m_later;
    bool m_textCut = false;
    bool m_failed = false;   // this reply was not taken
};

} // namespace rigwell::link_ethernet
