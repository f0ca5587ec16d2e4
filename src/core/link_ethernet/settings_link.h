#pragma once

#include "core/link_ethernet/link_events.h"
#include "core/link_ethernet/request_link.h"
#include "core/link_ethernet/settings_frames.h"
#include "core/platform/confirmed_write.h"

#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

namespace rigwell {
class CoreContext;
}
namespace rigwell::state {
struct ControllerState;
}

namespace rigwell::link_ethernet {

// What the COM-port panel holds when its Set button is pressed.
struct ComPortPanel
{
    QString portText;        // cboCOMPort, "COM1" to "COM8": the port is the last character
    QString baudRateText;    // cboBaudrate
    QString dataBitsText;    // cboDataBit
    QString stopBitsText;    // cboStopBit
    int parityIndex = -1;    // cboParity list index, -1 when none is chosen
    QString modeText;        // cboEnableMode
    QString timeoutText;     // txtTimeOut
};

// The settings socket `wsk502`: binary settings frames on TCP port 502. It reads the library
// version, the system settings and every COM port, and writes the system settings and one port
// at a time, each exchange serialised by the pending code (`SettingsFrameCode`).
//
// A reply is framed by the length in its Modbus TCP header and matched by transaction id,
// function 0x6B and sub-function; any other bytes are dropped (and traced). An exception frame
// of the same transaction and unit (function 0xEB) is the controller's refusal: the exchange
// ends at once as BadReply and the line names the exception. A reply that stops
// short is handed on after a settle time; it is reported and stores nothing, and the pending
// code is always reset. No frame is sent while the socket is not connected.
class SettingsLink final : public RequestLink
{
    Q_OBJECT
public:
    SettingsLink(CoreContext &core, LinkEvents &events, QObject *parent = nullptr);

    // The web address shown with the update message.
    void setFirmwarePage(const QString &address) { m_firmwarePage = address; }
    void setSettleMs(int ms) { m_settleMs = ms; }

    // The read sequence: library information, system information and every COM port. A step
    // without its reply, or a port reply that is cut or names another port, ends it with a
    // line: the system and COM port settings are unknown (shown and saved as such) until a read
    // ends whole, and the settings writes are not offered. True when every step was read.
    bool ReadSystemSettings();
    // Sub-function 2 from the system panel's texts (txtInternalID, txtStationPerCOMPort).
    ExchangeResult WriteSystemSettings(const QString &netIdText, const QString &stationsText);
    // Sub-function 2 from section Config of the settings file that iniFile points at.
    ExchangeResult WriteSystemSettingsFromFile();
    // Sub-function 4 for the port chosen in the panel; only while Online is 1. A matched echo
    // is stored; a differing one (the failure frame) stores nothing.
    ExchangeResult WriteCOMPortSettings(const ComPortPanel &panel);
    // `cmdSetCOMPortSetting_Click`: the port frame from the panel, then everything read back and
    // compared: the port with what was sent, the system settings and the other ports with what
    // was held before (not judged when that was unknown). Only the read-back is stored; "Set
    // COM port ok" only when all of it matches, otherwise a line naming the port (or setting)
    // and the controller's value, and BadReply when the write itself got its reply. Boxes left
    // blank because the port's settings are unknown send nothing and are named.
    ExchangeResult SetCOMPortSettings(const ComPortPanel &panel);
    // Sub-function 4 for every port of the settings file; only while Online is 1.
    ExchangeResult WriteCOMPortSettingsFromFile();
    // The system settings and ports of the settings file that iniFile points at, as the writers
    // send them, read once: a recovery takes them before its first send, so nothing done with
    // iniFile meanwhile (a Save) changes what it writes. Nothing when fileSettingsProblem() has
    // one.
    struct FileSettings
    {
        QString netIdText, stationsText;
        std::vector<PortRecord> ports;
    };
    std::optional<FileSettings> fileSettings() const;
    // Sub-function 4 for each of `ports` in turn, for a run its caller confirms by reading the
    // settings back: no echo is stored; an echo that differs ends it (BadReply). Only while
    // Online is 1.
    ExchangeResult WriteCOMPortSettings(const std::vector<PortRecord> &ports);
    // What the two writers above would refuse in the file that iniFile points at: the key and its
    // section, or nothing when every value they send is valid. Nothing is sent.
    std::optional<QString> fileSettingsProblem() const;
    // Why the last write of `what` was not confirmed: refused with its exception, not taken, or
    // no reply to it (which says nothing of what the controller did).
    QString notTakenText(ExchangeResult result, const QString &what) const;
    // `cmdSetSystemSetting_Click`: the system frame from the panel's texts, then the system
    // settings read back and compared with what was sent: only what the controller reads back
    // is stored, "Set system setting ok" only when it matches; otherwise a line that names the
    // settings the controller holds, and BadReply when the write itself got its reply.
    ExchangeResult SetSystemSettings(const QString &netIdText, const QString &stationsText);
    // `cmdRestoreSetting_Click`: the factory defaults, unit id 1 and 10 stations per port, then
    // every port 1 to TotalCOMPort with restoredPort(); then everything read back and compared
    // with the defaults. A step that is not taken ends the writes; what was touched is read back
    // and the line names what failed.
    ExchangeResult RestoreSettings();
    // Restore's settings of one port: 9600 baud, 8 data bits, no parity, 1 stop bit,
    // "Modbus TCP-to-RTU Gateway" (position 1 of the Ethernet list), time-out 200.
    static ComPortPanel restoredPort(int port);
    static constexpr int kRestoredNetId = 1;
    static constexpr int kRestoredStationsPerPort = 10;

    // Rebuilds the mode lines from the stored settings (after a system write or a file load).
    void UpdateCOMPortModes();

    // Members of the link.
    const QByteArray &SettingsFrameBytes() const { return m_frame; }
    int SettingsFrameLength() const { return int(m_frame.size()); }
    const QByteArray &SettingsReplyBytes() const { return m_reply; }
    quint8 ReservedSystemByte() const { return m_reservedSystemByte; }

    // The system-information step of the reply handler.
    void ParseSystemInfo();
    // Stores the port record of the last reply (only when it is whole and names `askedPort`,
    // when one is given) and rebuilds the port list and mode lines. True when it was stored.
    bool ShowCOMPortModes(bool fromEcho = false, int askedPort = 0);

    // One exchange with an already built frame; `code` from settings_code.
    ExchangeResult exchangeFrame(int code, const QByteArray &frame,
                                 int limitMs = platform::kNoLimit);

signals:
    // A reply (or the controller's refusal) to the pending frame came.
    void replyCame();

private:
    void bytesArrived(const QByteArray &bytes) override;
    void aboutToSend(const QByteArray &bytes) override;
    // No frame is sent into a stream that is out of step until it has been quiet.
    bool gathering() const override { return m_resyncing; }
    void wsk502_DataArrival();
    qsizetype frameSizeAtStart() const;
    bool answersFrameSent(qsizetype size) const;
    bool refusesFrameSent(qsizetype size) const;
    bool answersEarlierFrame(qsizetype at) const;
    void takeReplyFrame();
    void dropCollected(qsizetype count, const char *what);
    void onLibraryVersion();
    void onSystemWriteEcho();
    void onPortReply();
    bool echoMatches();
    ExchangeResult writePort(const PortRecord &record);
    std::optional<PortRecord> panelRecord(const ComPortPanel &panel);
    // What the read sequence stores, one text per item: the system settings, then each port.
    static QStringList heldSettings(const state::ControllerState &s);
    // One confirmed run over the settings link: `writes` sends and reports each write to `run`
    // (false: stop); then everything is read back and compared item by item with what `wanted`
    // builds from the settings held before the run, or, when those were unknown, from the
    // read-back's. After a failure the panels show what the program holds again, port
    // `shownPort` chosen.
    using Writes = std::function<bool(platform::ConfirmedWrite &, const platform::ConfirmedWrite::Setting &)>;
    using Wanted = std::function<QStringList(const state::ControllerState &held)>;
    bool confirmSettings(const Wanted &wanted, const Writes &writes, QString &problem, int shownPort = 0);
    void showHeldSettings(int shownPort);
    void showSystemPanel();
    // The frames of ReadSystemSettings, which marks what they leave known or unknown.
    bool readSettingsFrames();
    void scheduleVirtualComRewrite(int port);
    // The rewrite of a port of no known mode as a virtual COM port, confirmed by its read-back.
    void rewritePort(const PortRecord &record);
    void reportNotSent(ExchangeResult result, int code);
    void later(std::function<void()> action) { m_later.push_back(std::move(action)); }
    void status(const QString &text);

    CoreContext &m_core;
    LinkEvents &m_events;
    QByteArray m_frame;               // SettingsFrameBytes: the last frame sent
    QByteArray m_reply;               // SettingsReplyBytes: the last reply
    QByteArray m_collected;           // bytes of the reply being collected
    // The Modbus exception code with which the controller refused the frame sent, if it did.
    std::optional<quint8> m_refusal;
    QList<QByteArray> m_earlierKeys;  // sub-function and item or port of earlier frames
    QTimer m_settle;
    int m_settleMs = 150;
    bool m_resyncing = false;         // out of step: bytes are dropped until the line is quiet
    quint8 m_reservedSystemByte = 0;
    int m_stationsSent = 0;           // stations per port of the last system write
    bool m_systemEchoMatched = false; // the last system write was echoed unchanged
    bool m_confirmingSystem = false;  // SetSystemSettings runs: its own line says "ok"
    bool m_portEchoMatched = false;   // the last port write was echoed unchanged
    bool m_confirmingPorts = false;   // a confirmed run: the echo is not stored, no "ok" line
    QString m_firmwarePage;
    std::vector<std::function<void()>> m_later;
    // Ports read during the running read sequence, and those it has rewritten.
    bool m_reading = false;
    bool m_portStored = false;        // the last port reply was stored
    bool m_systemStored = false;      // the last system information reply was stored
    QSet<int> m_portsRead;
    QSet<int> m_portsRewritten;
};


} // namespace rigwell::link_ethernet
