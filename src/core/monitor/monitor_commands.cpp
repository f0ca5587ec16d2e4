#include "core/monitor/monitor_commands.h"

#include "core/app/busy_flows.h"
#include "core/app/core_context.h"
#include "core/catalogue/address_layout.h"
#include "core/link_ethernet/modbus_tcp_link.h"
#include "core/monitor/output_writes.h"
#include "core/platform/number_text.h"

namespace rigwell::monitor {

using modbus::ModbusMaster;
namespace serial = modbus::serial_handle;

namespace {
// Further property of `mbRTU` set before the serial reads are defined. Our master keeps it
// without effect: it repeats and paces the reads on its own.
constexpr int kSerialPollOption = 50;
// The names the runner's refusal gives them.
const QString kMonitorFlow = QStringLiteral("Monitor");
const QString kMonitorIntervalFlow = QStringLiteral("Monitor Timer Interval");
} // namespace

MonitorCommands::MonitorCommands(CoreContext &ctx, ModbusTcpLink &tcpLink, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_tcpLink(tcpLink)
{
}

bool MonitorCommands::isMonitoring() const { return m_tcpLink.isMonitoringEnabled(); }

bool MonitorCommands::isSerialPollDefined(int handle) const
{
    return handle >= serial::kPollDI && handle <= serial::kPollAO
           && m_serialDefined[std::size_t(handle - serial::kPollDI)];
}

void MonitorCommands::mnuTimerEnable_Click()
{
    if (isMonitoring())
        stopMonitoring();
    else
        startMonitoring();
}

bool MonitorCommands::startMonitoring()
{
    if (!isLinkOpen())
        return true;
    const auto flow = app::startFlow(m_ctx, kMonitorFlow);
    if (!flow)
        return false;
    if (m_ctx.session.MBRTUMode) {
        m_ctx.mbRTU.PollOption = kSerialPollOption;
        defineSerialPollRequests();
    }
    // On the Ethernet link the reads run as the link's opening last defined them.
    setChecked(true);
    emit monitorPictureShown(kPictureRunning);
    startPollRequests();
    return true;
}

void MonitorCommands::stopMonitoring()
{
    setChecked(false);
    emit monitorPictureShown(kPictureStopped);
    stopPollRequests();
}

namespace {
std::optional<qint16> hexInterval(const QString &text)
{
    const std::optional<double> number = typedNumber(text, true);
    if (!number || *number < -32768 || *number > 32767)
        return std::nullopt;
    return qint16(*number);
}
} // namespace

void MonitorCommands::mnuTimerInterval_Click()
{
    const auto flow = app::startFlow(m_ctx, kMonitorIntervalFlow);
    if (!flow)
        return;
    const QString prompt = QStringLiteral("Enter the required Timer interval in milliseconds.\r\n"
                                          "The current interval = %1 ms.")
                               .arg(m_ctx.session.PollInterval);
    const std::optional<QString> answer = m_ctx.platform.prompter.inputText(QString(), prompt, QString());
    if (!answer || answer->isEmpty())
        return;
    // "&H10" is 16, as every box that takes "&H" reads it.
    const std::optional<qint16> value = answer->trimmed().startsWith(QLatin1String("&H"), Qt::CaseInsensitive)
                                            ? hexInterval(*answer)
                                            : platform::parseInteger16(*answer);
    if (!value || *value > kLongestIntervalMs) {
        m_ctx.platform.prompter.plain(m_ctx.Lng_Getkey(QStringLiteral("Message"), QStringLiteral("Input_Error")));
        return;
    }
    if (*value <= 0) {
        // The picture stays as it is; PollInterval keeps the last accepted value.
        stopPollRequests();
        setChecked(false);
        m_trendTimer.set(0, false);
        return;
    }
    // Defined and started whatever the link and the check mark, as the menu always did; the
    // picture is left alone.
    m_ctx.session.PollInterval = *value;
    definePollRequests(*value);
    startPollRequests();
    setChecked(true);
    m_trendTimer.setIntervalMs(m_ctx.session.PollInterval);
}

bool MonitorCommands::isLinkOpen() const
{
    return m_ctx.session.MBRTUMode ? m_ctx.mbRTU.IsLinkOpen() : m_ctx.Modbus.IsLinkOpen();
}

void MonitorCommands::setChecked(bool checked)
{
    m_tcpLink.setMonitoringEnabled(checked);
    emit timerEnableChecked(checked);
}

void MonitorCommands::definePollRequests(int periodMs)
{
    if (m_ctx.session.MBRTUMode)
        defineSerialPollRequests();
    else
        m_tcpLink.definePollRequests(periodMs, m_ctx.session.PollInterval);
}

void MonitorCommands::startPollRequests()
{
    if (!m_ctx.session.MBRTUMode) {
        m_tcpLink.startPollRequests();
        return;
    }
    for (int handle = serial::kPollDI; handle <= serial::kPollAO; ++handle)
        if (isSerialPollDefined(handle))
            m_ctx.mbRTU.StartRequest(handle);
}

void MonitorCommands::stopPollRequests()
{
    if (!m_ctx.session.MBRTUMode) {
        m_tcpLink.stopPollRequests();
        return;
    }
    for (int handle = serial::kPollDI; handle <= serial::kPollAO; ++handle)
        m_ctx.mbRTU.StopRequest(handle);
}

void MonitorCommands::defineSerialPollRequests()
{
    ModbusMaster &master = m_ctx.mbRTU;
    const state::ControllerState &s = m_ctx.state;
    const int unit = s.NetID;
    const int period = m_ctx.session.PollInterval;
    // Past a point the map does not know nothing is read: its layout there is a guess.
    const std::array<int, catalogue::kMapAreas> quantities = catalogue::pollQuantities(s);
    for (int handle = serial::kPollDI; handle <= serial::kPollAO; ++handle) {
        const std::size_t i = std::size_t(handle - serial::kPollDI);
        const int quantity = quantities[i];
        bool defined = false;
        // An empty table gets no read, as on the Ethernet link.
        if (quantity > 0) {
            switch (handle) {
            case serial::kPollDI: defined = master.DefineReadDiscreteInputs(handle, unit, 0, quantity, period); break;
            case serial::kPollDO: defined = master.DefineReadCoils(handle, unit, 0, quantity, period); break;
            case serial::kPollAI: defined = master.DefineReadInputRegisters(handle, unit, 0, quantity, period); break;
            case serial::kPollAO: defined = master.DefineReadHoldingRegisters(handle, unit, 0, quantity, period); break;
            }
        }
        if (!defined)
            master.StopRequest(handle);
        m_serialDefined[i] = defined;
    }
}

} // namespace rigwell::monitor
