#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <deque>
#include <optional>
#include <set>
#include <vector>

#include "core/modbus/modbus_frame.h"
#include "core/modbus/modbus_link.h"

namespace rigwell::platform {
class LinkSilence;
}

namespace rigwell::modbus {

// Codes of ResultError. 10 and 15 are the ones callers tell apart; every other code is "another
// error".
enum ErrorCode : int {
    NoError = 0,
    TimeOutError = 10,     // no (matching) reply within TimeoutMs, or the TCP connection did not come
    ReplyError = 15,       // exception reply, or a frame with a bad checksum, length or echo
    LinkClosedError = 20,  // run on a closed link, CloseLink with the run pending, link reopened
    LinkFailedError = 21,  // connection refused or dropped, port could not be opened, I/O error
    NotDefinedError = 22,  // handle out of range or never defined
};

// Modbus master over TCP or a serial line (RTU or ASCII). Requests are defined per handle and run
// once or cyclically; each run ends in exactly one ResultOk or ResultError, always delivered
// through the event loop, never from inside a call; results that are ready together go out in one
// pass, in the order the runs ended. One request is on the wire at a time; one-shot runs go before
// cyclic ones. An RTU request waits for 3.5 characters of line silence (see SerialLink). On a
// serial line a reply is found by its framing and checksum whatever pieces it comes in, the
// request's own echo in front of it dropped; a frame of our station that is no reply waits for a
// later one, and the run ends with ReplyError at its time-out when none comes, or once the line
// has stopped for a short grace after a frame of ours with a bad checksum. A run that timed out
// keeps the next request of its function to its station off the line for a window in which its
// reply may still come (kLateWindowAfterTimeOutMs); what arrives meanwhile is dropped.
//
// With a platform::LinkSilence set, a run that heard nothing within TimeoutMs (or a connection that
// did not come) marks the link silent for the flow: one-shot runs then end at once with
// TimeOutError, unsent, until bytes come again or the flow ends. Cyclic runs still go out.
//
// After OpenLink the link counts as open until CloseLink. When a TCP connection fails or drops,
// the run in progress fails and the next run connects again (waiting at most TimeoutMs); a serial
// port that fails is likewise reopened by the next run.
class ModbusMaster : public QObject
{
    Q_OBJECT
public:
    static constexpr int HandleCount = 64;
    // Serial: how long after a time-out a late reply is still dropped rather than sent after
    // (at most TimeoutMs).
    static constexpr int kLateWindowAfterTimeOutMs = 500;

    explicit ModbusMaster(QObject *parent = nullptr);
    ~ModbusMaster() override;

    // Link settings, read by OpenLink.
    int ComPort = 0;          // 0: Modbus TCP; otherwise serial on SerialDevice
    QString SerialDevice;     // e.g. /dev/ttyUSB0
    int IPOctet1 = 0;
    int IPOctet2 = 0;
    int IPOctet3 = 0;
    int IPOctet4 = 0;
    int TcpPort = 502;
    int BaudIndex = 5;        // 2..11: 1200, 2400, 4800, 9600, 14000, 19200, 38400, 56000, 57600, 115200
    int DataBitsCode = 1;     // 1 eight, 0 seven
    int ParityCode = 0;       // 0 none, 1 odd, 2 even
    int StopBitsCode = 0;     // 0 one, 1 two
    int AsciiMode = 0;        // 0 RTU, 1 ASCII
    int TimeoutMs = 3000;     // ms, > 0; read on every send, so a change applies to the next request
    int PollOption = 0;       // kept for callers; no effect
    QString Tag = QStringLiteral("-1"); // caller's pending reply code; storage only
    // Serial: the line is already known to echo our requests (the station search heard it), so
    // a new link treats it as LineEchoes() from its first request on.
    bool LineEchoKnown = false;

    // Opens the link (TCP connects in the background). Unchanged settings on an open link keep it;
    // changed ones reopen it and end the pending runs with LinkClosedError. False on bad settings
    // or a serial port that cannot be opened.
    bool OpenLink();
    // Stops every cyclic run and ends each pending run with LinkClosedError.
    void CloseLink();
    bool IsLinkOpen() const { return m_linkOpen; }
    // What the flows learn of this link's silence; none: every run goes out.
    void setSilence(platform::LinkSilence *silence) { m_silence = silence; }

    // Definitions: 0-based addresses; quantity 0 runs without traffic and succeeds. A handle may
    // be redefined at any time; a run in progress keeps the definition it started with.
    bool DefineReadCoils(int handle, int unitId, int start, int quantity, int periodMs);
    bool DefineReadDiscreteInputs(int handle, int unitId, int start, int quantity, int periodMs);
    bool DefineReadHoldingRegisters(int handle, int unitId, int start, int quantity, int periodMs);
    bool DefineReadInputRegisters(int handle, int unitId, int start, int quantity, int periodMs);
    bool DefineWriteCoils(int handle, int unitId, int start, int quantity, int periodMs);
    bool DefineWriteRegisters(int handle, int unitId, int start, int quantity, int periodMs);
    bool DefineWriteCoil(int handle, int unitId, int address, int periodMs);
    bool DefineWriteRegister(int handle, int unitId, int address, int periodMs);

    void RunRequest(int handle);
    // Runs now and then every period until StopRequest; a tick that finds the handle's run still
    // pending is skipped. On a closed link the first run fails and nothing repeats.
    void StartRequest(int handle);
    // Stops the repetition; a run already pending still ends with its event.
    void StopRequest(int handle);
    // Ends the handle's runs that have not ended yet, queued or on the wire, with TimeOutError
    // (their events follow as ever); a reply that comes later is dropped. For a caller whose own
    // deadline is shorter than TimeoutMs and who sends again.
    //
    // On a serial line a reply carries nothing that names its request, so a run ended while on
    // the wire leaves its reply window open (TimeoutMs from its send): until it has passed, no
    // other request goes on the line and whatever arrives is dropped. Only RunAgain's copy of
    // the same request may go meanwhile.
    void EndRuns(int handle);
    // Sends the handle's request again while its earlier copy may still be answered: ends the run
    // still out as EndRuns does and runs the handle anew as another copy of it; a reply to either
    // copy answers it. The copy goes on the line once the earlier copy's answer, had it come in
    // the least time (LineTimeMs), is off the wire (on a bus the two would collide). Its own reply
    // window is then open too until the later copy's has passed, since the reply taken may have
    // been the earlier one's.
    void RunAgain(int handle);
    // True from the call that queues a run until the run ends (its event follows through the
    // event loop).
    bool IsRequestPending(int handle) const;
    // Run numbers of a handle, counted from 1: RunRequest and every cyclic tick queue the next
    // one (also a run that fails at once). The runs of a handle that only runs once end in the
    // order they were queued, so while ResultOk or ResultError of a handle is being delivered,
    // RunsEnded(handle) is the number of the run it reports.
    quint64 RunsQueued(int handle) const;
    quint64 RunsEnded(int handle) const;
    // Number of the handle's run whose request went on the line last (requestSent); a run may
    // wait in the queue behind another request or a reply window for up to TimeoutMs each.
    quint64 RunsSent(int handle) const;
    // Exception code of the handle's last run when it ended with an exception reply (code 15),
    // otherwise 0 (also for a bad frame); read it while its ResultError is delivered.
    int LastExceptionCode(int handle) const;
    // Serial: the least time a run of `handle` needs before its whole reply can be here: the
    // line's silence, the wire time of the request and of its longest reply at the line's baud
    // and framing, and the station's turnaround (with a USB adapter's tick). Every limit on the
    // request is at least this: the reply time-out (whatever TimeoutMs says) and a caller's own
    // deadline for an attempt. 0 on TCP.
    int LineTimeMs(int handle) const;
    // Serial: the line was heard to echo our requests (a 2-wire adapter). From then on a single
    // write's copy in front of its answer is taken as the echo, and the station's own answer is
    // awaited after it before the next request goes out. A new link starts from LineEchoKnown.
    bool LineEchoes() const { return m_lineEchoes; }

    // Buffers, 0-based. Reads fill them before ResultOk; writes send what they hold when the
    // request goes out (FC5 coil 0, FC6 register 0, FC15/16 the first `quantity` entries).
    // Out-of-range reads give 0; out-of-range writes are ignored.
    qint16 RegisterValue(int handle, int index) const;
    void setRegisterValue(int handle, int index, int value); // low 16 bits are kept
    bool CoilValue(int handle, int index) const;
    void setCoilValue(int handle, int index, bool value);
    // Registers 2k (low word) and 2k+1 (high word).
    qint32 LongValue(int handle, int k) const;
    void setLongValue(int handle, int k, qint32 value);

signals:
    void ResultOk(int handle);
    void ResultError(int handle, int code);
    // OpenLink started a new link (not when it kept an open one with the same settings).
    void linkOpened();
    // CloseLink closed the link; emitted at once, before the pending runs' events go out.
    void linkClosed();
    // TCP bytes that answered no request on the wire were dropped (for the trace).
    void frameDropped(const QString &what);
    // The first request of a run of `handle` was handed to the line (RunsSent has its number).
    // May come from inside RunRequest: a receiver only takes note.
    void requestSent(int handle);

private:
    struct Definition
    {
        bool defined = false;
        quint8 function = 0;
        quint8 unit = 0;
        quint16 start = 0;
        int quantity = 0;
        int periodMs = 0;
    };
    struct Run
    {
        int handle = 0;
        Definition definition;
        int done = 0;                 // items already transferred
        QList<quint16> registers;     // read values, committed on success
        QList<bool> bits;
        quint64 number = 0;           // the handle's run number
        quint64 request = 0;          // copies of one request share it (RunAgain)
        bool reframed = false;        // sent again on a new connection (reframe)
    };
    // A serial reply that may still come for a run ended on the wire.
    struct LateReplyWindow
    {
        quint64 request = 0;
        qint64 endsMs = 0;
        int unit = -1;       // -1: holds every request; else only those to this station
        int function = -1;   // and, when not -1, of this function
        // When the ended run's answer, sent at once, is off the wire: a copy of the same request
        // waits until then, every other request until endsMs.
        qint64 wireEndsMs = 0;
    };
    struct Handle
    {
        Definition definition;
        QList<quint16> registers;
        QList<bool> bits;
        QTimer *cycle = nullptr;
        int pendingRuns = 0;
        quint64 runsQueued = 0;
        quint64 runsEnded = 0;
        quint64 runsSent = 0;
        quint8 lastException = 0;
    };
    enum class Wait { None, Connection, Reply };
    struct Result
    {
        int handle = 0;
        int code = 0;
        quint8 exception = 0;
    };

    bool define(int handle, quint8 function, int unitId, int start, int quantity, int periodMs);
    bool validHandle(int handle) const { return handle >= 0 && handle < HandleCount; }
    void enqueue(int handle, bool cyclic, quint64 request = 0);
    bool holdForLateReplies(const Run &next);
    void openLateWindowAfterTimeOut(const Run &run);
    void endSoonAfterBadFrame();
    void noteEcho();
    void pump();
    bool skipSilentRun();
    static QString runName(const Run &run);
    void schedulePump();
    void sendChunk();
    PduRequest chunkRequest(const Run &run) const;
    void onReceived(const QByteArray &data);
    void onReplyFrame(const Adu &adu);
    void acceptReply(DecodedReply &&reply);
    void onTcpReceived(const QByteArray &data);
    void onFrameGap();
    void clearRx();
    void takeRtuFrames();
    void takeAsciiFrames();
    // The reply taken from a whole frame of our unit and function: true when it ended the wait
    // (values taken, or an exception reply), false when it is no answer to the request.
    bool takeSerialReply(const Adu &adu);
    bool answersActive(const Adu &adu) const;
    void reframe();
    void onTimer();
    // The time-out from now: TimeoutMs, at least `leastMs`, and `extraMs` on top.
    void armTimeout(int extraMs = 0, int leastMs = 0);
    static int lineTimeMs(const LinkSettings &settings, const PduRequest &request);
    void deliverResults();
    void onLinkLost();
    void finishActive(int code, quint8 exception = 0);
    void failQueued(int code);
    void failAll(int code);
    void post(int handle, int code, quint8 exception = 0);
    void closeLink();
    std::optional<LinkSettings> currentSettings() const;

    std::array<Handle, HandleCount> m_handles;
    std::deque<Run> m_oneShotQueue;
    std::deque<Run> m_cyclicQueue;
    std::optional<Run> m_active;
    PduRequest m_activeRequest;       // chunk on the wire
    quint16 m_transactionId = 0;
    QByteArray m_rx;
    // RTU: where frames may begin in m_rx, ascending: its first byte, every silence after bytes
    // and the end of every whole frame that was not the reply (an echo, another station's).
    // Only starts that may still give the reply are kept, so they all lie within the longest
    // frame from the end: the work is bounded by bytes, however many pieces the reply came in.
    std::set<qsizetype> m_rxStarts{0};
    // The request on the wire as sent: an exact copy of it in front of the reply is the line's
    // echo (2-wire RS-485), unless the reply itself is the same bytes (single writes).
    QByteArray m_sentFrame;
    bool m_echoDroppable = false;
    bool m_echoDropped = false;   // the echo of the request on the wire has been dropped
    // The line was heard to echo a request whose reply differs from it (OpenLink sets it from
    // LineEchoKnown).
    bool m_lineEchoes = false;
    // A frame of our unit and function came but was no reply (bad checksum or content): the
    // run waits on for a later start and ends as a bad frame, not a time-out, if none comes.
    bool m_badFrameSeen = false;
    bool m_badChecksumSeen = false;   // of them, one with a bad checksum (endSoonAfterBadFrame)
    // One timer for the connection wait or the reply time-out (never both). It is moved only
    // when the deadline comes before it; when it fires early it sleeps again until the deadline.
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_deadlineMs = 0;
    qint64 m_replyDeadlineMs = 0;     // the request's whole time-out (a bad frame may end it sooner)
    qint64 m_wireEndsMs = 0;          // serial: the reply to the request on the wire, sent at once, is here
    qint64 m_timerDueMs = 0;
    Wait m_wait = Wait::None;
    // Results wait here for one pass of the event loop, which delivers all of them in order.
    std::deque<Result> m_results;
    QTimer m_deliverTimer;
    bool m_pumpScheduled = false;
    // Serial: reply windows of runs ended on the wire; the line waits on them (m_holdTimer).
    std::vector<LateReplyWindow> m_lateReplies;
    QTimer m_holdTimer;
    quint64 m_requestCount = 0;
    bool m_linkOpen = false;
    LinkSettings m_settings;
    ModbusLink *m_link = nullptr;
    platform::LinkSilence *m_silence = nullptr;
    bool m_heardSinceSend = false;   // bytes came since the request on the wire was sent
};

} // namespace rigwell::modbus
