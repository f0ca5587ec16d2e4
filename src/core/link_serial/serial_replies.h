#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace rigwell {
class CoreContext;
}
namespace rigwell::watchdog {
class WatchdogResults;
}

namespace rigwell::link_serial {

// The reply branch of the serial result handler: an awaited answer of handle 2 on `mbRTU`,
// stored into the controller state under the pending code it answers, with what the window
// must show announced on the shared controller events.
//
// Answer words are read from the register buffer of handle 2 (the coil buffer for the DO
// read-backs), the slot, channel or port of the answered command from words 3 and 4 of the
// mailbox write block (handle 1). A slot count outside 1 to 8, and a slot, channel or port
// outside the tables, is reported in the status box and stored nowhere; the awaited request
// still ends (a wrong answer is not asked again).
class SerialReplies
{
public:
    using Later = std::function<void()>;

    explicit SerialReplies(CoreContext &ctx) : m_ctx(ctx) {}

    // The watchdog dialog's values (the Ethernet link keeps them); without them the watchdog
    // read stores only WDTDuration.
    void setWatchdog(watchdog::WatchdogResults *watchdog) { m_watchdog = watchdog; }
    // CloseMBRTUConnection, for a probe answered by a station that is not supported.
    void setCloseLink(std::function<void()> close) { m_closeLink = std::move(close); }

    // Stores the answer awaited under `pendingCode`. Message boxes and the closing of the link
    // are handed back in `later`: they run once the pending code has been reset. Every word is
    // checked before any is stored; false when the answer was not stored (reported).
    bool dispatch(int pendingCode, std::vector<Later> &later);

    // "v" A "." B "." C of a version number, each part by integer division and remainder as
    // the controller's number carries them (155 gives v1.5.5, 1234 v12.3.4, -5 v0.0.-5).
    static QString versionText(int number);

private:
    struct Row;
    static const Row *rowOf(int pendingCode);

    void comPort(int t);
    void watchdog(int t);
    void probe(int t);
    void modbusLibVersion(int t);
    void modbusLibDate(int t);
    void ioLibVersion(int t);
    void ioLibDate(int t);
    void readBack(int t);
    void channelConfig(int t);
    void diDoSplit(int t);
    void axisModes(int t);
    void axisEnables(int t);
    void module(int t);
    void slotCount(int t);
    void detectedModule(int t);
    void aiOffsets(int t);
    void freeze(int t);
    void diCounters(int t);
    void rangeCode(int t);

    int word(int position) const;          // answer word, signed 16 bits
    int requestWord(int position) const;   // word of the mailbox write block
    // The 11 characters of a date answer, NUL characters removed; nothing when a word is no
    // character code (reported).
    bool dateText(int t, QString &text);
    // Status line about an answer that is not stored; the answer counts as rejected.
    void outOfRange(int t, const QString &what);
    // Whether `value` lies in [low, high]; reported through outOfRange otherwise.
    bool within(int t, const QString &what, int value, int low, int high);

    CoreContext &m_ctx;
    watchdog::WatchdogResults *m_watchdog = nullptr;
    std::function<void()> m_closeLink;
    std::vector<Later> *m_later = nullptr;
    bool m_rejected = false;   // the answer being dispatched was not stored
};

} // namespace rigwell::link_serial
