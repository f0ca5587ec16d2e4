#pragma once

#include "fake_controller/fake_controller_state.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace rigwell::fake {

// What an oversized console reply is long when the fault gives no length.
inline constexpr int kFakeOversizeBytes = 2 * 1024 * 1024;

// A fault a test puts on console commands, settings frames or alias datagrams.
struct LinkFault
{
    enum class Action {
        Silent,     // no reply at all
        Delay,      // the reply after delayMs
        MinusOne,   // console: the reply "-1"; settings frames: the failure frame (the
                    // request with its last byte inverted), nothing carried out
        Close,      // the connection is closed instead of a reply (settings frames: after the
                    // first `bytes` bytes of it)
        Short,      // settings frames and console: only the first `bytes` bytes of the reply
        Corrupt,    // settings frames: byte `bytes` of the reply inverted
        Split,      // console: the first `bytes` bytes (0: half), the rest delayMs later
        Oversize,   // console: the reply padded with 'X' to `bytes` bytes (0: 2 MiB), one write
        Nagle,      // console: the first `bytes` bytes and the rest in two sends at once, with
                    // Nagle's algorithm on: the rest waits for the acknowledgement of the first
        Twice,      // console and settings frames: the reply, then a copy of it delayMs later
                    // (0: in the same write)
        Answer,     // console: `text` as the reply and the command not carried out (a set
                    // answered like a success that changed nothing, a read answering a
                    // plausible wrong value); settings frames: `frame` as the reply, or when
                    // empty a write echoed but not carried out, a read with its last byte one
                    // higher
    };
    // Split with several cuts: after byte `at` (counted from the reply's start; below 0, from
    // its end: -1 is before the last byte) the line pauses `pauseMs`; cuts at or beyond the
    // reply's end are ignored; of two cuts at one byte, the longer pause counts.
    struct Cut
    {
        int at;
        int pauseMs;
    };
    Action action = Action::Silent;
    int delayMs = 0;
    int bytes = 0;
    int remaining = -1;   // replies still affected; -1 for ever
    QList<Cut> cuts = {}; // Split: used in place of `bytes` and `delayMs` when not empty
    QString text = {};    // Answer: the console reply
    QByteArray frame = {}; // Answer: the settings-frame reply
    int skip = 0;         // matching requests served normally before the fault applies
};

// Console-only settings of one slot. The model, DI/DO split, counter modes, axis enables and
// DI-counter enables come from the slot list of FakeControllerState, so both links agree.
struct FakeConsoleSlot
{
    QString realModel;                   // reply to idname_real; "" gives the model
    QString firmware = QStringLiteral("!00v1.05!01"); // reply to fwver; "" gives "-1"
    std::array<int, 20> rangeCodes{};    // -1 answers "-1"
    std::array<int, 20> aiOffsets{};
    std::array<int, 8> counterXor{}, lpfStatus{}, lpfUs{}, freqMode{};
    std::array<int, 3> axisMode{};
};

struct FakeIpFilterRow
{
    QString start = QStringLiteral("0.0.0.0");
    QString end = QStringLiteral("0.0.0.0");
    int enable = 0;
};

struct FakeComPort
{
    quint32 baudRate = 115200;
    quint8 dataBits = 8;
    quint8 parity = 0;
    quint8 stopBits = 1;
    quint8 mode = 1;
    quint16 timeout = 200;
};

// What the controller's console (TCP 10000), settings frames (TCP 502, beside Modbus TCP) and
// alias service (UDP 54988) know and how they misbehave. Tests set the public fields directly.
class FakeConsoleState : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSlots = 8;
    static constexpr int kComPorts = 8;
    static inline const QString kAnyCommand = QStringLiteral("*");
    static constexpr int kAnyFrame = -1;

    explicit FakeConsoleState(FakeControllerState &controller, QObject *parent = nullptr);
    FakeControllerState &controller() { return m_controller; }
    const FakeControllerState &controller() const { return m_controller; }

    // The slot count the controller reports: its padded slot list, 1, 4 or 8.
    int reportedSlotCount() const;

    // Console identity and versions (the library numbers come from the controller's versions).
    QString nameReply = QStringLiteral("10Q3KE8 4");  // reply to "10": "Q-3831"
    QString osVersion = QStringLiteral("Kelvix 2.3.1");
    QString portlaneReply = QStringLiteral("011.0.5");
    QString modbusLibDate = QStringLiteral("aug 28 2024");
    QString tcpipLibVersion = QStringLiteral("1.2.0");
    QString tcpipLibDate = QStringLiteral("Jan 10 2024");
    QString ioLibDate = QStringLiteral("Feb 12 2024");
    std::optional<QString> totalSlotReply;             // default: reportedSlotCount()
    std::array<FakeConsoleSlot, kSlots> consoleSlots{};
    std::array<FakeIpFilterRow, 6> ipFilter{};
    bool ipFilterActive = false;
    bool freezeIoConfig = true;
    // A cleared freeze flag makes the controller take the modules it detects (realModel) as its
    // configuration, as a refresh expects; off by default so realModel alone only tells.
    bool adoptDetectedOnUnfreeze = false;
    int filterCount = 4;
    double cjcValue = 25.5;
    bool cjcEnabled = true;
    double cjcAdjust = 0;   // the adjustment setcjc took last
    int replyDelayMs = 0;   // every console reply this much later, as a controller takes time
    // Console replies one after the other, as the controller's console writes them: a reply
    // starts only after the last part of the one before (a Split or Delay holds the next back).
    bool repliesInTurn = false;
    // Every console reply without a fault of its own is written in these parts.
    QList<LinkFault::Cut> cutsInEveryReply;
    // When set, in place of cutsInEveryReply: the parts of each such reply, by its command and
    // its size (a network stack that hands each reply over in other pieces).
    std::function<QList<LinkFault::Cut>(const QString &command, int size)> cutsOfReply;

    // Settings frames.
    int comPortCount = 4;
    quint8 reservedSystemByte = 0x5A;
    int stationsPerPort = 10;
    std::array<FakeComPort, kComPorts + 1> comPorts{};  // ports 1 to 8
    int libraryYear = 24, libraryMonth = 8, libraryDay = 28;

    // Alias service.
    QString alias = QStringLiteral("line-1");
    QString mac = QStringLiteral("00:0e:c6:12:34:56");
    std::optional<QString> aliasReportOverride;        // the whole report text

    // Console: the reply to one exact command text, in place of the computed one.
    void setReply(const QString &command, const QString &reply) { m_replies.insert(command, reply); }
    void clearReplies() { m_replies.clear(); }
    std::optional<QString> replyOverride(const QString &command) const;
    // Console faults by command word ("10", "ModbusLibVersion", "IDName", ...), or by a whole
    // command text ("19!get_ipfilter 3"), which is looked up first; kAnyCommand, looked up last,
    // matches every command (its `skip` counts the commands it lets pass).
    void addConsoleFault(const QString &word, const LinkFault &fault) { addFault(m_consoleFaults, word, fault); }
    std::optional<LinkFault> takeConsoleFault(const QString &word) { return takeFault(m_consoleFaults, word); }

    // Settings frames: replies and faults by key, 10700 + item, 1071, 1072, 10730 + port or
    // 10740 + port; kAnyFrame, looked up last, matches every frame.
    void setFrameReply(int key, const QByteArray &reply) { m_frameReplies.insert(key, reply); }
    void clearFrameReplies() { m_frameReplies.clear(); }
    std::optional<QByteArray> frameReplyOverride(int key) const;
    void addFrameFault(int key, const LinkFault &fault) { addFault(m_frameFaults, QString::number(key), fault); }
    std::optional<LinkFault> takeFrameFault(int key) { return takeFault(m_frameFaults, QString::number(key)); }

    // Alias: no answer to the next `count` datagrams (-1: never again).
    void silenceAlias(int count = -1) { m_aliasSilent = count; }
    bool takeAliasSilence();
    // Alias faults by the datagram's code ("00" query, "01" write): Silent; Short (the first
    // `bytes` bytes of the answer); Answer (`text`, or when empty: a write acknowledged but not
    // carried out, a query answered with a report of another alias).
    void addAliasFault(const QString &code, const LinkFault &fault) { addFault(m_aliasFaults, code, fault); }
    std::optional<LinkFault> takeAliasFault(const QString &code) { return takeFault(m_aliasFaults, code); }

    void clearFaults();

    // Logs, oldest first.
    QStringList commandLog;        // console commands as received
    QList<QByteArray> frameLog;    // settings frames as received
    QList<QByteArray> aliasLog;    // alias datagrams as received
    void logCommand(const QString &command);
    void logFrame(const QByteArray &frame);
    void logAlias(const QByteArray &datagram);

    // Power-on and safe value commands (set_ao_poweron, set_ao_safe, set_do_poweron,
    // set_do_safe): they store into the fixed Modbus blocks (AO holding registers 320 and 384,
    // DO coils 320 and 576, per slot 8 registers or 32 coils) and answer the value or mask as
    // stored; "-1" for an empty slot or a bad argument. Nothing for any other command word.
    std::optional<QString> powerOnSafeReply(const QString &word, const QStringList &args);

    // Takes the fault of a console command or settings frame, the specific key first, and says so.
    std::optional<LinkFault> takeCommandFault(const QString &command, const QString &word);
    std::optional<LinkFault> takeFrameFaultFor(int key);

signals:
    void commandReceived(const QString &command);
    // A fault was applied to a console command ("10", "19!getrangecode 0 1") or a settings frame
    // ("frame 1071"); `onAny` when it was the fault on every command or frame.
    void faultTaken(rigwell::fake::LinkFault::Action action, const QString &request, bool onAny);
    void frameReceived(const QByteArray &frame);
    void aliasReceived(const QByteArray &datagram);

private:
    using FaultTable = QHash<QString, QList<LinkFault>>;
    static void addFault(FaultTable &table, const QString &key, const LinkFault &fault);
    static std::optional<LinkFault> takeFault(FaultTable &table, const QString &key);

    FakeControllerState &m_controller;
    QHash<QString, QString> m_replies;
    QHash<int, QByteArray> m_frameReplies;
    FaultTable m_consoleFaults;
    FaultTable m_frameFaults;
    FaultTable m_aliasFaults;
    int m_aliasSilent = 0;
};

// "A.B.C" of a version number A*100 + B*10 + C.
QString fakeVersionText(int number);

} // namespace rigwell::fake
