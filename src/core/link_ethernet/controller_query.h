#pragma once

#include "core/link_ethernet/request_link.h"

#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::link_ethernet {

class AliasClient;
class ConsoleClient;
class LinkEvents;

// Time limits of the read-out's limited requests; tests shorten them. Requests without a limit
// of their own end at the abort token's default limit (30 s), which ends the read-out.
struct QueryLimits
{
    int ipFilterMs = 2000;      // each whitelist request
    int firmwareMs = 1000;      // "19!fwver"
    int module34084Ms = 2000;   // each 34084 channel; the slot is then reported off line
    int module3584Ms = 6000;    // each 3584 channel; the slot is then reported off line
    int module3580Ms = 2000;    // each 3580 channel; the rest of the slot is skipped silently
    int axisModeMs = 1000;      // each 3590/3593 axis mode
};

// How the read-out ended.
enum class ReadOutEnd {
    Completed,          // every step ran, the alias query included
    VersionUnreadable,  // step 1 left ModbusLibVersionNum 0; nothing else was asked
    Ended,              // the link closed, the window closed or a request got no reply in time
};

// Channels whose range codes the read-out asks, by model; 0 for any other model.
int rangeCodeChannelCount(const QString &model);
// The models whose AI offsets the read-out asks: those with range codes but 3588 and 34082.
bool hasAiOffsets(const QString &model);
// The models with the moving-average AI filter: "3526*", "3514*", "3517*".
bool isFilterModel(const QString &model);

// `QueryControllerInfo`: the ordered console read-out of a controller with slots, with its
// version gates, time limits and trace lines (debug.txt). Replies are stored by the console's
// reply handler; this class fixes the order. It ends early, without its later steps, when the
// link closes or a request without a limit of its own gets no reply in time; what it did not
// read is then named in ControllerState::Unread (also what a request whose limit passed stores).
class ControllerQuery
{
public:
    ControllerQuery(CoreContext &core, LinkEvents &events, ConsoleClient &console,
                    AliasClient &alias);

    void setLimits(const QueryLimits &limits) { m_limits = limits; }
    const QueryLimits &limits() const { return m_limits; }

    ReadOutEnd QueryControllerInfo();

    // One request that waits for its reply up to the default limit: true when it was answered.
    // A request left without reply is reported in the status box; false also when the link is
    // gone. With `traced` the command is first written to the trace file.
    bool plain(const QString &code, const QString &command, bool traced = false);
    bool plain(int code, const QString &command, bool traced = false)
    {
        return plain(QString::number(code), command, traced);
    }

private:
    // What a limited request left: answered, its limit passed (the sequence goes on), or the
    // sequence ends (the link is gone, or no reply fitted).
    enum class Limited { Answered, LimitPassed, LinkGone };
    // `unread` names what the request stores, marked unread when its limit passes.
    Limited limited(int code, const QString &command, int limitMs, bool traced,
                    const QString &unread = QString());
    ReadOutEnd readOut();
    void trace(const QString &line);
    void reportBadReply(const QString &code);

    // "19!set_freeze_io_config 1"; a freeze not taken is said in the status box. False when
    // the link is gone.
    bool freezeConfiguration();
    bool readIpFilter();          // step 8
    bool readModules();           // step 9
    bool readRangeCodes();        // step 10
    bool readModuleSettings();    // step 12
    bool readCounterChannels(int slot, const QString &model, int limitMs, bool offLineMessage);
    bool readAxes(int slot, const QString &model);
    bool readDiCounters(int slot, const QString &model);
    bool readAiOffsets();         // step 14
    bool readFilters();           // step 15
    void showFirstModule();       // step 16
    // Waits until no other console request is pending.
    bool idleFirst();

    CoreContext &m_core;
    LinkEvents &m_events;
    ConsoleClient &m_console;
    AliasClient &m_alias;
    QueryLimits m_limits;
    QString m_lastCommand; // where a cut read-out stopped
};

} // namespace rigwell::link_ethernet
