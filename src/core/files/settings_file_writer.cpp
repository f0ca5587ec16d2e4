#include "core/files/settings_file_writer.h"

#include "core/app/app_texts.h"
#include "core/app/core_context.h"
#include "core/ini/ini_file.h"

#include <algorithm>

namespace rigwell::files {

using settings_key::kConfig;
using settings_key::numbered;
using state::ControllerState;

namespace {

constexpr int kMixedChannels = 8;   // 6 AI and the AO channels 6 and 7
constexpr int kCounterChannels = 8;
constexpr int kAxes = 3;

QString key(const char *name) { return QLatin1String(name); }

const auto asDecimal = [](qint64 value) { return decimalText(value); };
const auto asHex = [](qint64 value) { return hexText(value); };

// A value typed or picked off line is the user's; otherwise the state's, known or not.
state::Known<state::Integer> withEdit(const std::optional<state::Integer> &edit, const state::Known<state::Integer> &held)
{
    return edit ? state::Known<state::Integer>::of(*edit) : held;
}

int bounded(int count, std::size_t size) { return std::clamp(count, 0, int(size)); }

// A block never read as its empty form; a lost one stays unknown (the save refuses it).
template <typename T>
state::Known<T> orEmpty(const state::Known<T> &held)
{
    return held.absent() ? state::Known<T>::of(T{}) : held;
}

// `Controller`: the frame's caption, which begins with the controller's model. A frame nothing
// has named yet still shows its own caption; a reload would take that for the model.
QString savedControllerText(const ControllerState &s)
{
    return s.ControllerCaption == state::kUnnamedControllerCaption ? s.ControllerName : s.ControllerCaption;
}

} // namespace

SettingsFileWriter::SettingsFileWriter(CoreContext &ctx)
    : m_ctx(ctx)
{
}

bool SettingsFileWriter::hasMainPart(const QString &controllerType)
{
    return controllerType != state::kTypeGateway;
}

bool SettingsFileWriter::hasComPart(const ControllerState &s, const QString &controllerType)
{
    return controllerType == state::kTypeGateway
           || s.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController;
}

template <typename T, typename Text>
void SettingsFileWriter::putKnown(const Put &put, const QString &section, const QString &name,
                                  const state::Known<T> &value, const Text &text) const
{
    if (value.known()) {
        put(section, name, text(*value.value()));
        return;
    }
    // Never called for on this controller: saved as the versions before it saved its absence (a
    // [Config] block left out, a module's key left empty).
    if (value.absent()) {
        if (section != kConfig)
            put(section, name, QString());
        return;
    }
    const QString what = value.unknownName().isEmpty() ? section + QLatin1Char('/') + name : value.unknownName();
    if (!m_unknown.contains(what))
        m_unknown << what;
}

bool SettingsFileWriter::writeFile(const QString &path, bool fresh,
                                   const std::function<void(const Put &)> &write)
{
    m_error.clear();
    m_unknown.clear();
    // Written through an INI object of its own: `iniFile` (which the off-line dialogs and the
    // rebuild read) moves to the file only once it is on disk, so a failed save changes nothing.
    ini::IniFile file;
    file.setFileWriter(m_ctx.iniFile.fileWriter());
    file.setFileName(path);
    ini::IniFile::Batch batch(file);
    if (fresh)
        file.startEmpty();
    QString failure;
    const Put put = [&](const QString &section, const QString &name, const QString &value) {
        if (failure.isEmpty() && !file.WriteKey(section, name, value))
            failure = file.lastError();
    };
    write(put);
    if (!m_unknown.isEmpty() && m_error.isEmpty())
        m_error = QStringLiteral("a read or a write's read-back got no whole answer, and the controller did not report "
                                 "these values as its own. Not known: %1. Refresh or connect again to read them; "
                                 "nothing was written")
                      .arg(m_unknown.join(QStringLiteral("; ")));
    if (!failure.isEmpty() || !m_error.isEmpty()) {
        batch.cancel();
        if (m_error.isEmpty())
            m_error = failure;
        return false;
    }
    if (!batch.finish()) {
        m_error = file.lastError();
        return false;
    }
    m_ctx.iniFile.setFileName(path);
    return true;
}

bool SettingsFileWriter::saveSettings(const QString &path)
{
    const ControllerState &s = m_ctx.state;
    // Both parts go into one write: a part that fails leaves the old file as it was.
    return writeFile(path, true, [this, &s](const Put &put) {
        if (hasMainPart(m_ctx.session.ControllerType))
            writeMainPart(put);
        if (hasComPart(s, m_ctx.session.ControllerType))
            writeComPart(put);
    });
}

bool SettingsFileWriter::SaveProjectFile(const QString &path)
{
    return writeFile(path, true, [this](const Put &put) { writeMainPart(put); });
}

bool SettingsFileWriter::SaveProjectCOMSettings(const QString &path)
{
    const ControllerState &s = m_ctx.state;
    // A slot controller that has the COM part adds it to the main part already written.
    const bool addsToMainPart = hasMainPart(m_ctx.session.ControllerType) && hasComPart(s, m_ctx.session.ControllerType);
    return writeFile(path, !addsToMainPart, [this](const Put &put) { writeComPart(put); });
}

void SettingsFileWriter::writeMainPart(const Put &put) const
{
    writeMainConfig(put);
    const int slotCount = std::clamp<int>(m_ctx.state.TotalSlot, 0, state::kMaxSlots);
    for (int slot = 0; slot < slotCount; ++slot)
        if (m_ctx.state.SlotPresent[std::size_t(slot)])
            writeSlot(put, slot);
}

bool SettingsFileWriter::writeComPart(const Put &put)
{
    const ControllerState &s = m_ctx.state;
    // A gateway's file is its COM part, which names its controller; without one the file would
    // not load back.
    if (!hasMainPart(m_ctx.session.ControllerType) && savedControllerText(s).isEmpty()) {
        m_error = QStringLiteral("No controller is shown: there are no COM settings to save.");
        return false;
    }
    put(kConfig, key("Controller"), savedControllerText(s));
    put(kConfig, key("NetID"), decimalText(s.NetID));
    const state::Known<state::Integer> ports = s.totalComPorts();
    putKnown(put, kConfig, key("TotalCOMPort"), ports, asDecimal);
    put(kConfig, key("IP Address"), platform::addressText(s.ConnectedAddress));
    put(kConfig, key("Modbus Version"), s.ModbusLibVersion);
    put(kConfig, key("Kelvix Version"), s.OSVersion);
    put(kConfig, key("Portlane Lib Version"), s.PortlaneLibVersion);
    put(kConfig, key("TCPIP Lib Version"), s.TCPIPLibVersion);
    putKnown(put, kConfig, key("StationPerCOMPort"), s.stationsPerComPort(), asDecimal);
    // Unknown settings write no port: the save fails naming them.
    for (int port = 1; port <= ports.value().value_or(0); ++port) {
        if (port > state::kMaxComPorts) {
            m_error = QStringLiteral("COM port %1 is not one of the ports 1 to %2.").arg(port).arg(state::kMaxComPorts);
            return false;
        }
        using Port = ControllerState::ComPortValues;
        const state::Known<Port> values = s.comPort(port);
        const QString section = settings_key::comSection(port);
        putKnown(put, section, key("EnableMode"), values, [](const Port &v) { return decimalText(v.enableMode); });
        putKnown(put, section, key("Timeout"), values, [](const Port &v) { return decimalText(v.timeout); });
        putKnown(put, section, key("Baudrate"), values, [](const Port &v) { return decimalText(v.baudrate); });
        putKnown(put, section, key("DataBit"), values, [](const Port &v) { return decimalText(v.dataBit); });
        putKnown(put, section, key("Parity"), values, [](const Port &v) { return decimalText(v.parity); });
        putKnown(put, section, key("StopBit"), values, [](const Port &v) { return decimalText(v.stopBit); });
    }
    return true;
}

void SettingsFileWriter::writeMainConfig(const Put &put) const
{
    const ControllerState &s = m_ctx.state;
    put(kConfig, key("Version"), app::mainWindowCaption());
    put(kConfig, key("Controller"), savedControllerText(s));
    put(kConfig, key("TotalSlot"), decimalText(s.TotalSlot));
    put(kConfig, key("IP Address"), platform::addressText(s.ConnectedAddress));
    put(kConfig, key("Alias"), s.ControllerAlias);
    // The library text itself: the version box is emptied by a disconnect, and the version gates
    // the keys below were written by must go with them.
    put(kConfig, key("Modbus Version"), s.ModbusLibVersion);
    put(kConfig, key("I/O Scan Version"), s.IOLibVersion);
    put(kConfig, key("Kelvix Version"), s.OSVersion);
    put(kConfig, key("Portlane Lib Version"), s.PortlaneLibVersion);
    put(kConfig, key("TCPIP Lib Version"), s.TCPIPLibVersion);
    // The watchdog block as last read, confirmed by a set or loaded: the dialog need not be open.
    // Never read (the dialog not opened, a file without it), the block is written empty, as the
    // versions before wrote it then; the whitelist rows the same.
    using Texts = ControllerState::WatchdogTexts;
    const state::Known<Texts> watchdog = orEmpty(s.watchdogTexts());
    putKnown(put, kConfig, key("WDT"), watchdog, [](const Texts &t) { return t.time; });
    putKnown(put, kConfig, key("WDTEventCount"), watchdog, [](const Texts &t) { return t.eventCount; });
    putKnown(put, kConfig, key("CPUStatus"), watchdog, [](const Texts &t) { return t.cpuStatus; });
    putKnown(put, kConfig, key("CPUResetEvents"), watchdog, [](const Texts &t) { return t.cpuResetEvents; });
    putKnown(put, kConfig, key("AIFilterFIFO"), s.aiFilterCount(), asDecimal);
    using Row = ControllerState::IpFilterRow;
    for (int i = 0; i < state::kIpFilterRows; ++i) {
        const state::Known<Row> row = orEmpty(s.ipFilterRow(i));
        putKnown(put, kConfig, numbered("IPFilterStart", i), row, [](const Row &r) { return r.start; });
        putKnown(put, kConfig, numbered("IPFilterEnd", i), row, [](const Row &r) { return r.end; });
        putKnown(put, kConfig, numbered("IPFilterEnable", i), row, [](const Row &r) { return decimalText(r.enable); });
    }
}

void SettingsFileWriter::writeSlot(const Put &put, int slot) const
{
    const ControllerState &s = m_ctx.state;
    const auto i = std::size_t(slot);
    const QString section = settings_key::slotSection(slot);
    const QString &model = s.ModuleName[i];
    put(section, key("Module"), model);
    // A first code not known marks no digital module: the model alone chooses the family.
    switch (savedFamily(model, s.SlotRec[i].RangeCode[0].valueOr(-1))) {
    case SlotFamily::Digital:
        writeDigital(put, section, slot);
        break;
    case SlotFamily::Mixed:
        writeMixed(put, section, slot);
        break;
    case SlotFamily::AnalogOutput:
        for (int ch = 0; ch < bounded(s.AOCount[i], s.AOPowerOnValue[i].size()); ++ch) {
            writeRangeChannel(put, section, slot, ch);
            if (s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe)
                writeAoValues(put, section, slot, ch);
        }
        break;
    case SlotFamily::AnalogInput:
        for (int ch = 0; ch < bounded(s.AICount[i], s.SlotRec[i].RangeCode.size()); ++ch)
            writeRangeChannel(put, section, slot, ch);
        break;
    case SlotFamily::Counter:
        for (int ch = 0; ch < kCounterChannels; ++ch) {
            using Counter = ControllerState::CounterChannelValues;
            const state::Known<Counter> counter = s.counterChannel(slot, ch);
            put(section, numbered("RangeCode_", ch), QStringLiteral("80"));
            putKnown(put, section, numbered("ChannelMode_", ch), counter, [](const Counter &c) { return decimalText(c.mode); });
            putKnown(put, section, numbered("XOR_", ch), counter, [](const Counter &c) { return decimalText(c.xorIndex); });
            putKnown(put, section, numbered("LPF_Status_", ch), counter, [](const Counter &c) { return decimalText(c.lpfStatus); });
            putKnown(put, section, numbered("LPF_Us_", ch), counter, [](const Counter &c) { return decimalText(c.lpfUs); });
            putKnown(put, section, numbered("FreqMode_", ch), counter, [](const Counter &c) { return decimalText(c.freqMode); });
        }
        break;
    case SlotFamily::Axis:
        for (int ch = 0; ch < kAxes; ++ch) {
            put(section, numbered("RangeCode_", ch), QStringLiteral("90"));
            putKnown(put, section, numbered("Enable_", ch), s.channelEnable(slot, ch), asDecimal);
            putKnown(put, section, numbered("Mode_", ch), s.axisMode(slot, ch), asHex);
        }
        break;
    case SlotFamily::Other:
        break;
    }
}

void SettingsFileWriter::writeDigital(const Put &put, const QString &section, int slot) const
{
    const ControllerState &s = m_ctx.state;
    const auto i = std::size_t(slot);
    const QString &model = s.ModuleName[i];
    put(section, key("RangeCode_0"), QStringLiteral("40"));
    if (s.ModbusLibVersionNum >= state::version::kModbusDiCountersAndFreeze && model.startsWith(QLatin1String("34"))) {
        for (int ch = 0; ch < diCounterChannels(model); ++ch)
            putKnown(put, section, numbered("34K_DI_Counter_Enable_", ch), s.channelEnable(slot, ch),
                     asDecimal);
    }
    if (s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe)
        writeDoValues(put, section, slot, s.DOCount[i]);
    if (model == QLatin1String("3550") && s.IOLibVersionNum >= state::version::kIoModule3550)
        putKnown(put, section, key("Config"), s.dioSplit(slot), asHex);
}

void SettingsFileWriter::writeMixed(const Put &put, const QString &section, int slot) const
{
    const ControllerState &s = m_ctx.state;
    const auto i = std::size_t(slot);
    for (int ch = 0; ch < kMixedChannels; ++ch) {
        writeRangeChannel(put, section, slot, ch);
        if (ch >= 6)
            writeAoValues(put, section, slot, ch);
    }
    if (s.ModuleName[i] == QLatin1String("34026P")) {
        for (int ch = 0; ch < 2; ++ch)
            putKnown(put, section, numbered("34K_DI_Counter_Enable_", ch), s.channelEnable(slot, ch),
                     asDecimal);
    }
    writeDoValues(put, section, slot, 2);
}

void SettingsFileWriter::writeRangeChannel(const Put &put, const QString &section, int slot, int ch) const
{
    const ControllerState &s = m_ctx.state;
    // Off line the file's values plus the page's picks are saved; on line what is confirmed.
    const state::Known<state::Integer> code =
        withEdit(m_ctx.session.Online == 0 ? m_ctx.session.Edits.rangeCode(slot, ch) : std::nullopt,
                 s.rangeCode(slot, ch));
    putKnown(put, section, numbered("RangeCode_", ch), code, [](int c) { return twoHexDigits(c); });
    // A code the controller did not report (-1) has no text.
    putKnown(put, section, numbered("Comment_", ch), code, [this](int c) {
        return c >= 0 && c < state::kRangeTextCount ? m_ctx.session.RangeText[std::size_t(c)] : QString();
    });
    putKnown(put, section, numbered("Offset_", ch),
             withEdit(m_ctx.session.Online == 0 ? m_ctx.session.Edits.aiOffset(slot, ch) : std::nullopt,
                      s.aiOffset(slot, ch)),
             asDecimal);
}

void SettingsFileWriter::writeAoValues(const Put &put, const QString &section, int slot, int ch) const
{
    const ControllerState &s = m_ctx.state;
    putKnown(put, section, numbered("PowerOnValue_", ch),
             withEdit(offlineEdit(state::OutputEdit::AOPowerOn, slot, ch), s.aoValue(false, slot, ch)), asDecimal);
    putKnown(put, section, numbered("SafeValue_", ch),
             withEdit(offlineEdit(state::OutputEdit::AOSafe, slot, ch), s.aoValue(true, slot, ch)), asDecimal);
}

std::optional<state::Integer> SettingsFileWriter::offlineEdit(state::OutputEdit kind, int slot, int ch) const
{
    // Off line the values typed or ticked on the pages join the file's; on line only what is confirmed.
    return m_ctx.session.Online == 0 ? m_ctx.session.Edits.output(kind, slot, ch) : std::nullopt;
}

void SettingsFileWriter::writeDoValues(const Put &put, const QString &section, int slot, int channels) const
{
    const ControllerState &s = m_ctx.state;
    const auto i = std::size_t(slot);
    for (int ch = 0; ch < bounded(channels, s.DOPowerOnValue[i].size()); ++ch) {
        putKnown(put, section, numbered("DO_PowerONValue_", ch),
                 withEdit(offlineEdit(state::OutputEdit::DOPowerOn, slot, ch), s.doValue(false, slot, ch)), asDecimal);
        putKnown(put, section, numbered("DO_SafeValue_", ch),
                 withEdit(offlineEdit(state::OutputEdit::DOSafe, slot, ch), s.doValue(true, slot, ch)), asDecimal);
    }
}

} // namespace rigwell::files
