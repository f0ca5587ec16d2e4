/*
 * Reads a settings file into a ControllerState and shows it. load reads the bytes once through
 * readSettingsFile and parses them with parseSettings into a fresh ParsedSettings. It stores and
 * announces the result only when nothing was refused and no firmware update is needed; otherwise
 * takeRefusal gives the message later. Parser reads the main part ([Config] and each [Slot<n>])
 * and then the COM part. SlotKeys reads one slot's keys into a SlotValues copy that is written
 * back only when every key was good. Each COM key's failure is thrown as a ComFailure and caught
 * per key. m_fileProblem and m_refusals keep the outcome of the last load until takeRefusal clears
 * them.
 */
#include "core/files/settings_file_reader.h"

#include "core/app/core_context.h"
#include "core/files/settings_file_check.h"
#include "core/ini/ini_file.h"
#include "core/link_ethernet/com_port_modes.h"
#include "core/io_tables/tag_file.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <limits>

namespace rigwell::files {

using settings_key::kConfig;
using settings_key::numbered;
using state::ControllerState;
using state::Integer;

namespace {

constexpr Integer kDigitalCode = 0x40;
// Axis channels get this code set by the reader; the file holds no range code for them.
constexpr Integer kAxisCode = 0x90;
// Digital modules read channels 0 to 31 of their counter enable and DO keys.
constexpr int kDigitalChannels = 32;
// Mixed modules: DI counter and DO keys on channels 0 and 1. AO power-on and safe values only from
// channel 6 up, so channels 6 and 7 of eight.
constexpr int kMixedDigitalChannels = 2;
constexpr int kMixedFirstAo = 6;
// Bounds of Integer, checked before a read number is cast down.
constexpr qint64 kIntegerMin = std::numeric_limits<Integer>::min();
constexpr qint64 kIntegerMax = std::numeric_limits<Integer>::max();

QString key(const char *name) { return QLatin1String(name); }

// Whether `text`'s first four characters match "39?<last>".
bool matches39(const QString &text, QChar last)
{
    // The third character is not checked: "3912" and "39A2" both match '2'.
    return text.size() >= 4 && text.at(0) == u'3' && text.at(1) == u'9' && text.at(3) == last;
}

app::SlotPicture pictureOf(const QString &model)
{
    if (matches39(model, u'2'))
        return app::SlotPicture::Module39x2;
    if (matches39(model, u'4'))
        return app::SlotPicture::Module39x4;
    return app::SlotPicture::Front;
}

// One slot's channel values, changed by the reader and stored only when every key was good.
struct SlotValues
{
    state::SlotRecType rec;
    std::array<state::Value<Integer>, 21> offset;
    std::array<state::Value<Integer>, 33> enable;
    std::array<state::Value<Integer>, 33> doPowerOn, doSafe;
    std::array<state::Value<Integer>, 9> aoPowerOn, aoSafe;
    std::array<state::Value<Integer>, 9> mode, xorFlag, lpfStatus, lpfUs, freqMode;
    std::array<state::Value<Integer>, 4> axisMode;
    state::Value<state::Long> dioConfig;

    // Starts from slot i's current rows, so any row a family's reads skip keeps its value when
    // storeInto writes it back.
    static SlotValues of(const ControllerState &s, std::size_t i)
    {
        return {s.SlotRec[i],     s.AIOffset[i],  s.ChannelEnable[i], s.DOPowerOnValue[i],
                s.DOSafeValue[i], s.AOPowerOnValue[i], s.AOSafeValue[i], s.ChannelMode[i],
                s.ChannelXOR[i],  s.LPFStatus[i], s.LPFUs[i],         s.FreqMode[i],
                s.AxisMode[i],    s.DIOConfig[i]};
    }
    // Copies every row back; Parser::slot calls it only after all reads of the slot succeeded.
    void storeInto(ControllerState &s, std::size_t i) const
    {
        s.SlotRec[i] = rec;
        s.AIOffset[i] = offset;
        s.ChannelEnable[i] = enable;
        s.DOPowerOnValue[i] = doPowerOn;
        s.DOSafeValue[i] = doSafe;
        s.AOPowerOnValue[i] = aoPowerOn;
        s.AOSafeValue[i] = aoSafe;
        s.ChannelMode[i] = mode;
        s.ChannelXOR[i] = xorFlag;
        s.LPFStatus[i] = lpfStatus;
        s.LPFUs[i] = lpfUs;
        s.FreqMode[i] = freqMode;
        s.AxisMode[i] = axisMode;
        s.DIOConfig[i] = dioConfig;
    }
};
// Ties these local sizes to the state's rows, so a change of row length fails the build here by
// name.
static_assert(std::tuple_size_v<decltype(ControllerState::AIOffset)::value_type> == 21);
static_assert(std::tuple_size_v<decltype(ControllerState::ChannelEnable)::value_type> == 33);
static_assert(std::tuple_size_v<decltype(ControllerState::AOPowerOnValue)::value_type> == 9);
static_assert(std::tuple_size_v<decltype(ControllerState::AxisMode)::value_type> == 4);

// The keys of one [Slot<n>] section in their encodings. Each read stores into its target and
// returns true, or remembers the first bad key and returns false.
class SlotKeys
{
public:
    // Keeps a reference to the file, which must outlive this object.
    SlotKeys(const ini::IniFile &file, QString section) : m_file(file), m_section(std::move(section)) {}

    QString text(const QString &name) const { return m_file.GetKey(m_section, name); }

    bool rangeCode(int ch, Integer &out)
    {
        const QString name = numbered("RangeCode_", ch);
        const QString t = text(name);
        const auto code = readHex(t);
        // The table limits range codes to 0 to 0xFF: "40" reads 0x40, "100" is refused.
        if (!code || !inKeyRange(name, *code))
            return bad(name, t);
        out = Integer(*code);
        return true;
    }
    // A code saved empty (never read) stays unknown.
    bool rangeCode(int ch, state::Value<Integer> &out)
    {
        // An empty text forgets the value and succeeds. Otherwise storeKnown parses into a
        // temporary and assigns only on success, so a bad key leaves `out` as it was.
        return unknownWhenEmpty("RangeCode_", ch, out) || storeKnown(out, [&](Integer &n) { return rangeCode(ch, n); });
    }
    bool decimal(const char *base, int ch, Integer &out)
    {
        const QString name = numbered(base, ch);
        const QString t = text(name);
        const auto number = readDecimal(t);
        // The Integer check comes first, so "70000" is refused even for a key the table does not
        // limit.
        if (!number || *number < kIntegerMin || *number > kIntegerMax || !inKeyRange(name, *number))
            return bad(name, t);
        out = Integer(*number);
        return true;
    }
    bool hex16(const char *base, int ch, Integer &out)
    {
        const QString name = numbered(base, ch);
        const QString t = text(name);
        const auto number = readHex(t);
        // "FFF0" gives -16 through asInteger16; "1FFFF" is refused before it could be masked.
        if (!number || *number > 0xFFFF || !inKeyRange(name, *number))
            return bad(name, t);
        out = asInteger16(*number);
        return true;
    }
    bool hex16(const char *base, int ch, state::Value<Integer> &out)
    {
        return unknownWhenEmpty(base, ch, out) || storeKnown(out, [&](Integer &n) { return hex16(base, ch, n); });
    }
    bool hex32(const QString &name, state::Value<state::Long> &out)
    {
        state::Long mask = 0;
        if (!hex32(name, mask))
            return false;
        // Set only once the read has succeeded.
        out = mask;
        return true;
    }
    bool hex32(const QString &name, state::Long &out)
    {
        const QString t = text(name);
        const auto number = readHex(t);
        if (!number || !inKeyRange(name, *number))
            return bad(name, t);
        // readHex allows at most eight digits, so the quint32 cast keeps the whole value.
        out = state::Long(quint32(*number));
        return true;
    }
    // A key saved empty (a value never read) or missing stays unknown.
    bool decimal(const char *base, int ch, state::Value<Integer> &out)
    {
        return unknownWhenEmpty(base, ch, out) || storeKnown(out, [&](Integer &n) { return decimal(base, ch, n); });
    }
    bool value(const char *base, int ch, state::Value<Integer> &out)
    {
        // Same order as the other Value overloads: empty forgets, anything else must parse.
        return unknownWhenEmpty(base, ch, out) || storeKnown(out, [&](Integer &n) { return value(base, ch, n); });
    }
    // A missing key or a text without a number at its start reads 0.
    bool value(const char *base, int ch, Integer &out)
    {
        const QString name = numbered(base, ch);
        const QString t = text(name);
        // Only the leading number counts, rounded: "12.6abc" reads 13.
        const auto number = readValue(t);
        if (!number || !inKeyRange(name, *number))
            return bad(name, t);
        out = *number;
        return true;
    }

    const QString &badKey() const { return m_badKey; }
    const QString &badText() const { return m_badText; }

private:
    bool unknownWhenEmpty(const char *base, int ch, state::Value<Integer> &out) const
    {
        if (!text(numbered(base, ch)).isEmpty())
            return false;
        out.forget();
        return true;
    }
    template <typename Read>
    static bool storeKnown(state::Value<Integer> &out, Read read)
    {
        Integer n = 0;
        if (!read(n))
            return false;
        out = n;
        return true;
    }
    bool bad(const QString &name, const QString &t)
    {
        // Callers stop at the first false, so this holds the first bad key of the slot.
        m_badKey = name;
        m_badText = t;
        return false;
    }

    const ini::IniFile &m_file;
    QString m_section;
    QString m_badKey;
    QString m_badText;
};

// Reads the channel keys of a module by its family into `v`; false at the first bad key.
bool readChannels(SlotKeys &keys, const ReadPlan &plan, const ControllerState &s, SlotValues &v)
{
    // AO power-on and safe values are read only when the file's I/O library has the watchdog and
    // power-on feature.
    const bool aoValues = s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe;
    for (int ch = 0; ch < plan.channels; ++ch) {
        const auto c = std::size_t(ch);
        switch (plan.family) {
        case SlotFamily::Mixed:
        case SlotFamily::AnalogOutput:
        case SlotFamily::AnalogInput: {
            // All three analog families read a range code and an offset per channel; AnalogInput
            // stops there.
            if (!keys.rangeCode(ch, v.rec.RangeCode[c]) || !keys.decimal("Offset_", ch, v.offset[c]))
                return false;
            if (plan.family == SlotFamily::AnalogInput || !aoValues)
                break;
            if (plan.family == SlotFamily::Mixed) {
                // On a Mixed module only channels from 6 up carry AO values, read loosely by
                // value. A pure AO module reads them strictly as decimals on every channel.
                if (ch >= kMixedFirstAo
                    && (!keys.value("PowerOnValue_", ch, v.aoPowerOn[c]) || !keys.value("SafeValue_", ch, v.aoSafe[c])))
                    return false;
            } else if (!keys.decimal("PowerOnValue_", ch, v.aoPowerOn[c]) || !keys.decimal("SafeValue_", ch, v.aoSafe[c])) {
                return false;
            }
            break;
        }
        case SlotFamily::Counter:
            if (!keys.decimal("ChannelMode_", ch, v.mode[c]) || !keys.decimal("XOR_", ch, v.xorFlag[c])
                || !keys.decimal("LPF_Status_", ch, v.lpfStatus[c]) || !keys.decimal("LPF_Us_", ch, v.lpfUs[c])
                || !keys.decimal("FreqMode_", ch, v.freqMode[c]))
                return false;
            break;
        case SlotFamily::Axis:
            // Set before the reads, but a failed read discards the whole SlotValues anyway.
            v.rec.RangeCode[c] = kAxisCode;
            if (!keys.decimal("Enable_", ch, v.enable[c]) || !keys.hex16("Mode_", ch, v.axisMode[c]))
                return false;
            break;
        case SlotFamily::Digital:
        // kReadPlans holds neither family, so this only ends the loop should one appear.
        case SlotFamily::Other:
            return true;
        }
    }
    if (plan.family != SlotFamily::Mixed)
        return true;
    // After the channel loop: the Mixed module's two digital channels, at indexes 0 and 1.
    for (int ch = 0; ch < kMixedDigitalChannels; ++ch) {
        const auto c = std::size_t(ch);
        if (!keys.value("34K_DI_Counter_Enable_", ch, v.enable[c]) || !keys.value("DO_PowerONValue_", ch, v.doPowerOn[c])
            || !keys.value("DO_SafeValue_", ch, v.doSafe[c]))
            return false;
    }
    return true;
}

bool readDigital(SlotKeys &keys, const QString &model, const ControllerState &s, SlotValues &v)
{
    // Both conditions are needed: the Modbus library version, and a model name starting with "34".
    if (s.ModbusLibVersionNum >= state::version::kModbusDiCountersAndFreeze && model.startsWith(QLatin1String("34"))) {
        for (int ch = 0; ch < kDigitalChannels; ++ch)
            if (!keys.value("34K_DI_Counter_Enable_", ch, v.enable[std::size_t(ch)]))
                return false;
    }
    if (s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe) {
        for (int ch = 0; ch < kDigitalChannels; ++ch) {
            const auto c = std::size_t(ch);
            if (!keys.value("DO_PowerONValue_", ch, v.doPowerOn[c]) || !keys.value("DO_SafeValue_", ch, v.doSafe[c]))
                return false;
        }
    }
    // The 3550 keeps a 32-bit mask in its slot section's `Config` key, read as hexadecimal.
    if (model == QLatin1String("3550") && s.IOLibVersionNum >= state::version::kIoModule3550)
        return keys.hex32(key("Config"), v.dioConfig);
    return true;
}

// The COM part's reads: each failure ends the reader with its description.
struct ComFailure
{
    QString description;
};

qint64 comDecimal(const ini::IniFile &file, const QString &section, const char *name)
{
    // Falls back to the Integer range for a name the table lacks; every name the COM part passes
    // is in kKeyRanges.
    const KeyRange range = keyRange(key(name)).value_or(KeyRange{kIntegerMin, kIntegerMax});
    const qint64 low = range.low;
    const qint64 high = range.high;
    const QString t = file.GetKey(section, key(name));
    const auto number = readDecimal(t);
    if (!number)
        throw ComFailure{QStringLiteral("%1 of [%2] is \"%3\", not a whole number.").arg(key(name), section, t)};
    if (*number < low || *number > high)
        throw ComFailure{QStringLiteral("%1 of [%2] is %3, not a number from %4 to %5.")
                             .arg(key(name), section, t)
                             .arg(low)
                             .arg(high)};
    return *number;
}

// The loader's rules over one file, into a fresh state; stores and shows nothing.
class Parser
{
public:
    Parser(const ini::IniFile &file, ParsedSettings &p) : m_file(file), m_p(p) {}

    void mainPart();
    void comPart(bool gateway);

private:
    QString config(const char *name) const { return m_file.GetKey(kConfig, key(name)); }
    // Stored trimmed and compared trimmed, so the leading space of every message is dropped and
    // load adds one back.
    void refuse(const QString &text)
    {
        // A key both parts of a file hold is refused once.
        if (!m_p.refusals.contains(text.trimmed()))
            m_p.refusals << text.trimmed();
    }
    void refuseConfigKey(const QString &name, const QString &text, const char *expected)
    {
        refuse(QStringLiteral(" Settings file: %1 = \"%2\" is not %3.").arg(name, text, QLatin1String(expected)));
    }
    void takeFileAddress(const QString &text);
    void slot(int slot);

    const ini::IniFile &m_file;
    ParsedSettings &m_p;
};

void Parser::takeFileAddress(const QString &text)
{
    // The file names its controller by this address alone, read by the one address rule; the
    // PC's networks do not matter for a name. The box shows the text as the next Connect's input.
    m_p.ipText = text;
    m_p.s.ConnectedAddress = platform::parseIpAddress(text);
    if (!text.isEmpty() && !m_p.s.ConnectedAddress)
        refuseConfigKey(key("IP Address"), text, "an IP address (four numbers from 0 to 255 without leading zeros)");
}

void Parser::mainPart()
{
    ControllerState &s = m_p.s;
    {
        // A refused count leaves TotalSlot at the fresh state's value.
        const QString total = config("TotalSlot");
        const auto number = readDecimal(total);
        if (number && inKeyRange(key("TotalSlot"), *number))
            s.TotalSlot = Integer(*number);
        else
            refuseConfigKey(key("TotalSlot"), total, "a slot count from 0 to 8");
    }
    // Keys every save writes are taken as they are: an empty value empties the field.
    takeFileAddress(config("IP Address"));
    s.ControllerAlias = config("Alias");
    s.ModbusLibVersion = config("Modbus Version");
    s.ModbusLibVersionNum = Integer(versionNumberOf(s.ModbusLibVersion));
    // An empty version stays empty (the status box shows it as 0.0.0); a file of a version that
    // did not write the key gets the text the Parts give it.
    s.IOLibVersion = m_file.HasKey(kConfig, key("I/O Scan Version")) ? config("I/O Scan Version")
                                                                      : QStringLiteral("0.0.0");
    s.IOLibVersionNum = Integer(versionNumberOf(s.IOLibVersion));
    s.OSVersion = config("Kelvix Version");
    s.PortlaneLibVersion = config("Portlane Lib Version");
    s.TCPIPLibVersion = config("TCPIP Lib Version");
    // Read as the recovery reads it, so a file loaded and saved again keeps its filter.
    if (const QString t = config("AIFilterFIFO"); !t.isEmpty()) {
        if (const auto fifo = readValue(t); fifo && inKeyRange(key("AIFilterFIFO"), *fifo))
            s.AIFilterFIFO = Integer(*fifo);
        else
            refuseConfigKey(key("AIFilterFIFO"), t, "a whole number");
    }

    // The watchdog block as the file keeps it, for the next save and the dialog; texts unchanged.
    // A file of a version that did not write the block leaves it never read.
    if (m_file.HasKey(kConfig, key("WDT"))) {
        s.WDTText = config("WDT");
        s.WDTEventCountText = config("WDTEventCount");
        s.CPUStatusText = config("CPUStatus");
        s.CPUResetEventsText = config("CPUResetEvents");
    }

    s.ControllerCaption = config("Controller");
    // The "qN" prefix is kept in COM2Available, which announce uses to leave COM2 out of a slot
    // controller's port list.
    s.COM2Available = s.ControllerCaption.startsWith(QLatin1String("qN"));

    // The whitelist block, there whole or not at all: without it the rows stay never read.
    if (s.IOLibVersionNum >= state::version::kIoWhitelistFilterWatchdogMs
        && m_file.HasKey(kConfig, numbered("IPFilterStart", 0))) {
        for (int i = 0; i < state::kIpFilterRows; ++i) {
            const auto row = std::size_t(i);
            s.IPFilterStart[row] = m_file.GetKey(kConfig, numbered("IPFilterStart", i));
            s.IPFilterEnd[row] = m_file.GetKey(kConfig, numbered("IPFilterEnd", i));
            const QString enableKey = numbered("IPFilterEnable", i);
            const QString enable = m_file.GetKey(kConfig, enableKey);
            // An empty enable reads 0 here, where most other empty keys are refused.
            const auto number = enable.isEmpty() ? std::optional<qint64>(0) : readDecimal(enable);
            if (number && *number >= kIntegerMin && *number <= kIntegerMax && inKeyRange(enableKey, *number))
                s.IPFilterEnable[row] = Integer(*number);
            else
                refuseConfigKey(enableKey, enable, "a whole number");
        }
    }

    // The kMaxSlots bound also limits the loop when TotalSlot was left unread.
    for (int n = 0; n < s.TotalSlot && n < state::kMaxSlots; ++n)
        slot(n);
}

void Parser::slot(int slot)
{
    ControllerState &s = m_p.s;
    const auto i = std::size_t(slot);
    SlotKeys keys(m_file, settings_key::slotSection(slot));
    const QString model = keys.text(key("Module"));
    // No `Module`: the slot stays absent and none of its other keys is read.
    if (model.isEmpty())
        return;
    s.SlotPresent[i] = true;
    s.ModuleName[i] = model;

    const std::optional<ReadPlan> plan = readPlan(model);
    // A module the file keeps no settings of (the 34082) has a section with `Module` alone.
    if (!plan && keys.text(key("RangeCode_0")).isEmpty())
        return;
    SlotValues values = SlotValues::of(s, i);
    bool good = keys.rangeCode(0, values.rec.RangeCode[0]);
    if (good) {
        if (values.rec.RangeCode[0] == kDigitalCode)
            good = readDigital(keys, model, s, values);
        else if (plan)
            good = readChannels(keys, *plan, s, values);
    }
    // One refusal per slot, naming its first bad key. The slot's rows stay as they were, though
    // SlotPresent and ModuleName are already set.
    if (!good) {
        refuse(QStringLiteral(" Settings file: %1 = \"%2\" of [%3] is not valid.")
                   .arg(keys.badKey(), keys.badText(), settings_key::slotSection(slot)));
        return;
    }
    values.storeInto(s, i);
}

void Parser::comPart(bool gateway)
{
    ControllerState &s = m_p.s;
    // Every failure is named; the file is refused whole when there is one.
    const auto decimal = [&](const QString &section, const char *name) -> std::optional<qint64> {
        try {
            return comDecimal(m_file, section, name);
        } catch (const ComFailure &failure) {
            refuse(QStringLiteral(" Settings file COM part: ") + failure.description);
            return std::nullopt;
        }
    };
    if (const auto id = decimal(kConfig, "NetID"))
        s.NetID = Integer(*id);
    if (auto ports = decimal(kConfig, "TotalCOMPort")) {
        // TotalCOMPort may hold up to 32767; anything above kMaxComPorts is cut down with a note,
        // not refused.
        if (*ports > state::kMaxComPorts) {
            m_p.notes << QStringLiteral(" TotalCOMPort %1 is more than %2; %2 are used.")
                             .arg(*ports)
                             .arg(state::kMaxComPorts);
            *ports = state::kMaxComPorts;
        }
        s.TotalCOMPort = Integer(*ports);
    }
    // A gateway has no main part, so these [Config] keys are taken here instead.
    if (gateway) {
        takeFileAddress(config("IP Address"));
        s.ModbusLibVersion = config("Modbus Version");
        s.OSVersion = config("Kelvix Version");
        s.PortlaneLibVersion = config("Portlane Lib Version");
        s.TCPIPLibVersion = config("TCPIP Lib Version");
        s.ControllerAlias = config("Alias");
    }
    // Taken from the Modbus Version text directly, not from the state field, which a gateway only
    // sets above.
    s.SettingsLibVersionNum = Integer(versionNumberOf(config("Modbus Version")));
    // The loader stops at the update message; a recovery writes the COM part whatever its version.
    m_p.updateNeeded = s.SettingsLibVersionNum < state::version::kSettingsUpdateMessageBelow;
    // The loader names the controller of a COM part by it; a recovery that writes the COM part of
    // a file the loader reads none of needs no name.
    const QString controller = config("Controller");
    // An empty Controller is refused only for a gateway or for a new enough Modbus library. A
    // recovery that writes the COM part of an older file allows it.
    if (controller.isEmpty() && (gateway || m_p.s.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController))
        refuse(QStringLiteral(" Settings file COM part: Controller of [Config] is empty."));
    // The first space-separated word: "A B" gives "A".
    s.ControllerName = controller.section(u' ', 0, 0);
    s.ControllerCaption = controller;
    if (const auto stations = decimal(kConfig, "StationPerCOMPort"))
        s.StationPerCOMPort = Integer(*stations);

    // Ports are numbered from 1 and index the COM arrays by that number.
    for (int port = 1; port <= std::min<int>(s.TotalCOMPort, state::kMaxComPorts); ++port) {
        const auto n = std::size_t(port);
        const QString section = settings_key::comSection(port);
        if (const auto v = decimal(section, "EnableMode"))
            s.COMEnableMode[n] = Integer(*v);
        if (const auto v = decimal(section, "Timeout"))
            s.COMTimeout[n] = quint16(*v);
        if (const auto v = decimal(section, "Baudrate"))
            s.COMBaudrate[n] = quint32(*v);
        if (const auto v = decimal(section, "DataBit"))
            s.COMDataBit[n] = Integer(*v);
        if (const auto v = decimal(section, "Parity"))
            s.COMParity[n] = Integer(*v);
        if (const auto v = decimal(section, "StopBit"))
            s.COMStopBit[n] = Integer(*v);
    }
}

} // namespace

// The COM part is decided after the main part, because it depends on the Modbus library version
// the main part read. A gateway skips the main part.
ParsedSettings parseSettings(const ini::IniFile &file, const QString &controllerType, bool alwaysComPart)
{
    ParsedSettings parsed;
    Parser parser(file, parsed);
    const bool gateway = controllerType == state::kTypeGateway;
    if (!gateway)
        parser.mainPart();
    parsed.comPart = gateway || alwaysComPart
                     || parsed.s.ModbusLibVersionNum >= state::version::kModbusComSettingsOnSlotController;
    if (parsed.comPart)
        parser.comPart(gateway);
    return parsed;
}

SettingsFileReader::SettingsFileReader(CoreContext &ctx, SettingsFileEvents &events)
    : m_ctx(ctx), m_events(events)
{
}

QString SettingsFileReader::updateMessage()
{
    return QStringLiteral("Please update the Modbus firmware to ver. 1.5.5 or later.");
}

std::optional<QString> SettingsFileReader::takeRefusal(const QString &path)
{
    // A file problem comes first. Both fields are exchanged, so a second call gives nothing.
    if (const std::optional<QString> problem = std::exchange(m_fileProblem, std::nullopt))
        return refusedFileMessage(path, *problem);
    const QStringList refused = std::exchange(m_refusals, {});
    if (refused.isEmpty())
        return std::nullopt;
    // The heading names only the file name; then one line per refusal.
    return QStringLiteral("%1 was not loaded; these settings are not valid:\n%2")
        .arg(QFileInfo(path).fileName(), refused.join(u'\n'));
}

bool SettingsFileReader::load(const QString &path, const std::function<void()> &accepted)
{
    // Clears the outcome of the previous load, so takeRefusal speaks of this one only.
    m_fileProblem.reset();
    m_refusals.clear();
    // One read: the bytes checked whole are the bytes parsed.
    const SettingsFileBytes read = readSettingsFile(path);
    if (read.problem) {
        m_fileProblem = read.problem;
        // Nothing is parsed; takeRefusal later turns the problem into the refusal message.
        return false;
    }
    ini::IniFile content;
    content.setContent(read.bytes);
    const bool gateway = m_ctx.session.ControllerType == state::kTypeGateway;
    // Everything into a fresh value: what the file does not hold stays empty, and a file with
    // any bad key changes nothing.
    ParsedSettings parsed = parseSettings(content, m_ctx.session.ControllerType);
    // An old Modbus library ends the load with a warning and a disconnect, and leaves no refusal
    // for takeRefusal.
    if (parsed.updateNeeded) {
        m_ctx.platform.prompter.warning(updateMessage());
        m_ctx.operations.cmdDisconnect_Click();
        return false;
    }
    if (!parsed.refusals.isEmpty()) {
        // Also in the status box, where the next line replaces them.
        for (const QString &refusal : std::as_const(parsed.refusals))
            m_ctx.reportStatus(u' ' + refusal);
        m_refusals = parsed.refusals;
        return false;
    }
    // Runs after every check and before the state is replaced.
    if (accepted)
        accepted();
    for (const QString &note : std::as_const(parsed.notes))
        m_ctx.reportStatus(note);
    m_ctx.iniFile.setFileName(path);
    // The whole state is replaced by the parsed one, so anything the file lacks is empty
    // afterwards.
    m_ctx.stateWriter({}) = parsed.s;
    m_ctx.session.IPText = parsed.ipText;
    // Edits are cleared because the new state replaces whatever they were made against.
    m_ctx.session.Edits.clear();
    announce(parsed, gateway);
    return true;
}

void SettingsFileReader::announce(const ParsedSettings &p, bool gateway)
{
    // Reads the state just stored by load, not the ParsedSettings copy.
    const ControllerState &s = m_ctx.state;
    emit m_events.ipAddressShown(p.ipText);
    emit m_ctx.events.aliasShown(s.ControllerAlias);
    io_tables::TagFile(m_ctx).OpenTagFile(s.ConnectedAddress);
    app::showModbusLibVersion(m_ctx, s.ModbusLibVersion);
    if (!gateway) {
        m_ctx.status.setText(s.IOLibVersion.isEmpty() ? QStringLiteral("0.0.0") : s.IOLibVersion);
        // The DO power-on and safe frames follow the I/O library when a page is built.
        emit m_ctx.events.watchdogButtonEnabled(s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe);
    }
    emit m_ctx.events.controllerCaptionShown(s.ControllerCaption);
    emit m_ctx.events.aliasShown(s.ControllerAlias);
    if (!gateway) {
        // Exactly four slots shows four buttons; any other count shows kMaxSlots.
        emit m_ctx.events.slotButtonsShown(s.TotalSlot == 4 ? 4 : state::kMaxSlots);
        const bool whitelist = s.IOLibVersionNum >= state::version::kIoWhitelistFilterWatchdogMs;
        emit m_ctx.events.ipFilterButtonVisible(whitelist);
        for (int i = 0; whitelist && i < state::kIpFilterRows; ++i)
            emit m_ctx.events.ipFilterRowShown(i, s.ipFilterRow(i));
        for (int slot = 0; slot < s.TotalSlot && slot < state::kMaxSlots; ++slot) {
            const QString &model = s.ModuleName[std::size_t(slot)];
            // An empty model name shows the slot as None.
            emit m_ctx.events.slotButtonChanged(slot, model.isEmpty() ? app::SlotPicture::None : pictureOf(model), model);
        }
    }
    if (!p.comPart) {
        // Without a COM part the COM settings button is turned off and nothing else is shown.
        emit m_ctx.events.comPortSettingButtonEnabled(false);
        return;
    }

    const bool netIdEditable = m_ctx.session.ControllerType != state::kTypeSlotController;
    emit m_ctx.events.systemPanelShown(link_ethernet::heldNetId(s, m_ctx.session.ControllerType), netIdEditable,
                                       s.stationsPerComPort());
    // All port labels are hidden first; the last line of this method then shows the labels of the
    // new state.
    QList<app::ModeLabel> hidden;
    for (int port = 1; port <= state::kMaxComPorts; ++port)
        hidden.append({port, false, QString()});
    emit m_ctx.events.modeLabelsShown(hidden);

    QStringList items;
    QList<int> ports;
    const QString &type = m_ctx.session.ControllerType;
    if (type == state::kTypeGateway || type == state::kTypeSlotController) {
        // For example, a slot controller without COM2 and TotalCOMPort = 3 lists COM1 and COM3,
        // and selects index 1. Other controller types get an empty list and index -1.
        const bool skipsCom2 = type == state::kTypeSlotController && !s.COM2Available;
        for (int port = 1; port <= std::min<int>(s.TotalCOMPort, state::kMaxComPorts); ++port) {
            if (port == 2 && skipsCom2)
                continue;
            items << settings_key::comSection(port);
            ports << port;
        }
    }
    emit m_ctx.events.comPortListShown(items, ports, int(items.size()) - 1);
    if (type == state::kTypeSlotController)
        emit m_ctx.events.comPortSettingButtonEnabled(true);
    // Left off right after a load.
    emit m_ctx.events.settingsWriteEnabled(false);
    emit m_ctx.events.modeLabelsShown(link_ethernet::updateModeLines(s, type));
}

} // namespace rigwell::files
