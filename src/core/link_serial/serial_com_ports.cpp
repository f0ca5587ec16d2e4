/*
 * Turns the COM-port panel's typed fields into command 34's values, lays out the serial
 * controller's COM-port panel and runs the set and read commands through the serial link's
 * mailbox. cmdSetCOMPortSetting_Click converts the fields, sends them through SetCOMPortMBRTU
 * inside a ConfirmedWrite, then reads all four ports back through ReadCOMPortMBRTU and compares
 * the port's text with what was sent. ReadCOMPortMBRTU queries command 35 one port at a time,
 * stops at the first failure and then marks the COM settings as lost. Each public operation raises
 * the busy lock and lowers it on every path it returns by.
 */
#include "core/link_serial/serial_com_ports.h"

#include "core/platform/confirmed_write.h"
#include "core/platform/number_text.h"

#include "core/app/core_context.h"
#include "core/link_serial/mailbox_codes.h"
#include "core/link_serial/serial_link.h"
#include "core/modbus/request_handles.h"
#include "core/platform/pending_code.h"
#include "core/state/com_port_blanks.h"
#include "core/state/controller_state.h"
#include "core/state/lost_values.h"

namespace rigwell::link_serial {

using platform::wholeNumber;

namespace {

// Command 34's block: the port at word 3, the baud rate at words 4 and 5 (position 2 of the
// 32-bit buffer), then data bits, parity, stop bits, time-out and mode.
constexpr int kBaudRatePair = 2;
// The answer length in words passed to each command 35 query.
constexpr int kReplyWords = 7;


// Either reading of a register's 16 bits, or of a pair's 32.
std::optional<qint64> word16(const QString &text)
{
    // The bounds span both the signed and the unsigned reading of 16 bits, so "-1" and "65535"
    // both pass and "65536" does not.
    return wholeNumber(text, -32768, 65535);
}

std::optional<qint64> word32(const QString &text)
{
    // As for word16, but over 32 bits: "-1" and "4294967295" both pass.
    return wholeNumber(text, -2147483648LL, 4294967295LL);
}

// A port's setting as the failure line names it.
QString comPortText(const ComPortSetting &c)
{
    return QStringLiteral("%1 baud, %2 data bits, parity %3, %4 stop bits, time-out %5, mode %6")
        .arg(c.baudRate)
        .arg(c.dataBits)
        .arg(c.parity)
        .arg(c.stopBits)
        .arg(c.timeout)
        .arg(c.mode);
}

// Boxes left blank because the port's settings are unknown: the line that names them, or nothing.
QString notKnownLine(const state::ControllerState &s, const ComPortFields &fields)
{
    // Only ports 1 to kPorts give a line: "COM3" gives 3, while "COM9" or "COM0" give nothing, so
    // the caller falls back to its generic message.
    const auto port = wholeNumber(fields.portText.right(1), 1, SerialComPanel::kPorts);
    return port ? state::comPortBlanksLine(s, int(*port), fields) : QString();
}

} // namespace

std::optional<int> serialPortModeCode(const QString &modeText)
{
    // The comparison is exact text, so "debug" or a trailing blank matches no entry and gives no
    // code.
    static const struct
    {
        const char *text;
        int code;
    } kModes[] = {{"Programming", 2}, {"Modbus/RTU Slave", 3}, {"Modbus/ASCII Slave", 6}, {"Debug", 4}};
    for (const auto &mode : kModes) {
        if (modeText == QLatin1String(mode.text))
            return mode.code;
    }
    return std::nullopt;
}

std::optional<ComPortSetting> convertComPortFields(const ComPortFields &fields)
{
    const QString last = fields.portText.right(1);
    // Only the last character is checked, so "COM3" and "X3" both give port 3, and the digits 0
    // and 5 to 9 pass here.
    const bool portIsDigit = last.size() == 1 && last[0] >= QLatin1Char('0') && last[0] <= QLatin1Char('9');
    const auto baud = word32(fields.baudRateText);
    const auto dataBits = word16(fields.dataBitsText);
    const auto stopBits = word16(fields.stopBitsText);
    const auto timeout = word16(fields.timeoutText);
    const auto mode = serialPortModeCode(fields.modeText);
    // The parity bound matches word16's range; the unchosen default of -1 lies inside it.
    if (!portIsDigit || !baud || !dataBits || !stopBits || !timeout || !mode || fields.parityIndex < -32768
        || fields.parityIndex > 65535)
        return std::nullopt;
    ComPortSetting setting;
    // digitValue turns the character '3' into 3.
    setting.port = last[0].digitValue();
    setting.baudRate = *baud;
    setting.dataBits = int(*dataBits);
    setting.parity = fields.parityIndex;
    setting.stopBits = int(*stopBits);
    setting.timeout = int(*timeout);
    setting.mode = *mode;
    return setting;
}

QString serialModeLine(int port, int mode)
{
    QString text;
    switch (mode) {
    // These codes are the ones kModes offers, so every mode the panel can send has a named line;
    // any other code shows "---(other)".
    case 2: text = QStringLiteral(" = Programming Mode"); break;
    case 3: text = QStringLiteral(" = Modbus/RTU Slave"); break;
    case 4: text = QStringLiteral(" = Debug Mode"); break;
    case 6: text = QStringLiteral(" = Modbus/ASCII Slave"); break;
    default: text = QStringLiteral(" = ---(other)"); break;
    }
    // Port 2 with mode 3 gives "COM2 = Modbus/RTU Slave".
    return QStringLiteral("COM") + QString::number(port) + text;
}

SerialComPanel serialComPanel(const state::ControllerState &s, bool linkOpen)
{
    SerialComPanel panel;
    // The state's COM arrays are indexed by port number 1 to 4, as COMEnableMode[port] shows.
    for (int port = 1; port <= SerialComPanel::kPorts; ++port) {
        panel.ports.append(QStringLiteral("COM") + QString::number(port));
        // A port whose settings are unknown shows no mode: its line names the port alone, as
        // on the Ethernet panel.
        panel.modeLines.append(s.comPort(port).known() ? serialModeLine(port, s.COMEnableMode[size_t(port)])
                                                       : QStringLiteral("COM") + QString::number(port));
    }
    panel.internalIdText = QString::number(s.NetID);
    panel.stationsText = QStringLiteral("-");
    panel.setEnabled = linkOpen;
    return panel;
}

SerialComPorts::SerialComPorts(CoreContext &ctx, SerialLink &link) : m_ctx(ctx), m_link(link)
{
    // The callback is keyed by this object, and the destructor clears it under the same key.
    m_ctx.operations.ReadCOMPortMBRTU.set(this, [this](int station) { ReadCOMPortMBRTU(station); });
}

SerialComPorts::~SerialComPorts()
{
    m_ctx.operations.ReadCOMPortMBRTU.clear(this);
}

MailboxEnd SerialComPorts::SetCOMPortMBRTU(int station, const ComPortFields &fields)
{
    modbus::ModbusMaster &master = m_ctx.mbRTU;
    // The link is checked before conversion, so off line the answer is NotOpen even when the
    // fields are bad.
    if (!master.IsLinkOpen())
        return MailboxEnd::NotOpen;
    const std::optional<ComPortSetting> setting = convertComPortFields(fields);
    if (!setting)
        return MailboxEnd::Refused;

    emit m_events.busyLock(true);
    SerialMailbox &mailbox = m_link.mailbox();
    MailboxEnd end = MailboxEnd::Refused;
    // When the mailbox does not become idle, the end is NotOpen if the link closed meanwhile, else
    // Refused.
    if (!mailbox.waitForIdle()) {
        end = master.IsLinkOpen() ? MailboxEnd::Refused : MailboxEnd::NotOpen;
    } else {
        // kSetComPort is one of the endsWithWrite codes, so the request ends with its write on
        // handle 1 and no answer is awaited.
        master.Tag = QString::number(command::kSetComPort);
        // The baud rate's pair is filled after the block, through the master's 32-bit buffer.
        const QList<int> data{setting->port, 0, 0, setting->dataBits, setting->parity,
                              setting->stopBits, setting->timeout, setting->mode};
        if (mailbox.prepareCommand(station, command::kSetComPort, data)) {
            // Going through quint32 keeps the bit pattern: 3000000000 becomes a negative qint32
            // with the same 32 bits.
            master.setLongValue(modbus::serial_handle::kMailboxWrite, kBaudRatePair, qint32(quint32(setting->baudRate)));
            end = mailbox.SendMBRTUCommand();
        } else {
            // With no block prepared, the tag goes back to idle so no reply is awaited for a
            // command never sent.
            master.Tag = platform::PendingCode::idleCode();
        }
    }
    emit m_events.busyLock(false);
    return end;
}

bool SerialComPorts::ReadCOMPortMBRTU(int station)
{
    if (!m_ctx.mbRTU.IsLinkOpen())
        return false;
    emit m_events.busyLock(true);
    bool read = true;
    // The loop stops at the first port not read; later ports are not queried.
    for (int port = 1; port <= SerialComPanel::kPorts && read; ++port) {
        read = m_link.mailbox().query(command::kComPort, command::kComPort, {port}, station, kReplyWords)
               == MailboxEnd::Done;
        if (!read)
            m_ctx.reportStatus(QStringLiteral(" Read COM port settings error! COM%1 was not read; the port settings "
                                              "are not known until a read confirms them.")
                                   .arg(port));
    }
    // What an earlier read found may no longer be the controller's: no save takes it until a whole
    // read of the ports confirms them (the last port's answer does).
    if (!read)
        state::LostValues::hook(m_ctx, {{state::ValueKind::ComSettings}})();
    // The panel is shown whether or not every port was read, with Set enabled by the link's state
    // at this moment.
    emit m_events.comPanelShown(serialComPanel(m_ctx.state, m_ctx.mbRTU.IsLinkOpen()));
    emit m_events.busyLock(false);
    return read;
}

bool SerialComPorts::cmdSetCOMPortSetting_Click(const ComPortFields &fields)
{
    if (!m_ctx.mbRTU.IsLinkOpen())
        return false;
    emit m_events.busyLock(true);
    const std::optional<ComPortSetting> setting = convertComPortFields(fields);
    if (!setting) {
        // When some boxes were left blank because the port's settings are unknown, that line
        // replaces the generic messages below.
        if (const QString line = notKnownLine(m_ctx.state, fields); !line.isEmpty()) {
            m_ctx.reportStatus(line);
            emit m_events.busyLock(false);
            return false;
        }
        // The mode is tested again only to choose between the two messages.
        m_ctx.reportStatus(!serialPortModeCode(fields.modeText)
                               ? QStringLiteral(" COM port settings not sent: the mode \"%1\" is not one the "
                                                "list offers; choose a mode.")
                                     .arg(fields.modeText)
                               : QStringLiteral(" COM port settings not sent: a port, a baud rate, data bits, "
                                                "stop bits, parity and a time-out are needed as numbers."));
        emit m_events.busyLock(false);
        return false;
    }
    // The station is always the controller's NetID from the state.
    const int station = m_ctx.state.NetID;
    const int port = setting->port;
    // The four ports read back lay the panel out; the port set is compared with what was sent.
    const state::ControllerState &s = m_ctx.state;
    // s is captured by reference so the lambda reads the table after ReadCOMPortMBRTU has
    // refreshed it; an unread table or a port outside 1 to 4 gives nothing to compare.
    const platform::ConfirmedWrite::Setting readBack{
        QStringLiteral("COM%1").arg(port), [this, station, port, &s]() -> std::optional<QString> {
            if (!ReadCOMPortMBRTU(station) || port < 1 || port > SerialComPanel::kPorts)
                return std::nullopt;
            const auto p = std::size_t(port);
            return comPortText({port, s.COMBaudrate[p], s.COMDataBit[p], s.COMParity[p], s.COMStopBit[p],
                                s.COMTimeout[p], s.COMEnableMode[p]});
        }};
    platform::ConfirmedWrite run;
    // SetCOMPortMBRTU runs as an argument, before writtenOrStop decides from its end whether to go
    // on.
    if (m_link.mailbox().writtenOrStop(run, readBack, SetCOMPortMBRTU(station, fields),
                                       QStringLiteral("the setting of COM%1").arg(port))) {
        // As the registers carry them: the baud rate 32 bits, the time-out 16, the rest signed 16.
        ComPortSetting sent = *setting;
        // Normalised as the table holds the values: a baud rate of -1 becomes 4294967295, a
        // time-out of -1 becomes 65535, and data bits of 65535 become -1, so equal register bits
        // compare equal as text.
        sent.baudRate = quint32(sent.baudRate);
        sent.timeout = quint16(sent.timeout);
        for (int *word : {&sent.dataBits, &sent.parity, &sent.stopBits})
            *word = qint16(*word);
        run.confirm(readBack, comPortText(sent));
    }
    // finish gives the outcome of the whole run; on failure its problem text follows the error
    // prefix.
    const bool ok = run.finish();
    if (!ok)
        m_ctx.reportStatus(QStringLiteral(" Set COM port error! ") + run.problem());
    emit m_events.busyLock(false);
    return ok;
}

} // namespace rigwell::link_serial
