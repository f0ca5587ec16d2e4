// The recovery's reading of the settings file: every value it sends, checked before the first is
// sent, into the working copies.
#include "core/files/recovery.h"

#include "core/files/settings_file_check.h"
#include "core/files/settings_file_format.h"
#include "core/files/settings_file_reader.h"
#include "core/platform/number_text.h"

#include <algorithm>
#include <limits>

namespace rigwell::files {

namespace {

using state::Integer;

const QString kConfig = QStringLiteral("Config");

QString badValue(const QString &section, const QString &key, const QString &text)
{
    return QStringLiteral("%1 of [%2] (\"%3\")").arg(key, section, text);
}

QString slotSection(int slot)
{
    return QStringLiteral("Slot") + QString::number(slot);
}

// The loader's readings of a key (settings_file_format), limited by the one table of key ranges,
// so the recovery sends nothing that a load of the same file refuses. `key` names the range.
std::optional<Integer> inRange(const QString &key, std::optional<qint64> value)
{
    if (!value || *value < std::numeric_limits<Integer>::min() || *value > std::numeric_limits<Integer>::max()
        || !inKeyRange(key, *value))
        return std::nullopt;
    return Integer(*value);
}
std::optional<Integer> rangeCodeOf(const QString &key, const QString &text) { return inRange(key, readHex(text)); }
std::optional<Integer> decimalOf(const QString &key, const QString &text) { return inRange(key, readDecimal(text)); }
std::optional<Integer> valueOf(const QString &key, const QString &text)
{
    const std::optional<Integer> value = readValue(text);
    return inRange(key, value ? std::optional<qint64>(*value) : std::nullopt);
}
// The AO values of an analog output module are read as decimals, those of a mixed module as
// values; a file without them (an older I/O library) sends 0, as the recovery always did.
std::optional<Integer> aoValueOf(bool mixed, const QString &key, const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0;
    return mixed ? valueOf(key, text) : decimalOf(key, text);
}

// "the range codes of slot 1" when every channel of the slot is meant, else the channels named:
// "the range code of slot 1 channel 3", "the AI offsets of slot 1 channels 2, 5".
QString channelsOfSlot(const QString &what, int slot, const QList<int> &channels, int all)
{
    const QString plural = channels.size() > 1 ? QStringLiteral("s") : QString();
    if (channels.size() == all)
        return QStringLiteral("the %1%2 of slot %3").arg(what, plural).arg(slot);
    QStringList numbers;
    for (int ch : channels)
        numbers << QString::number(ch);
    return QStringLiteral("the %1%2 of slot %3 channel%2 %4").arg(what, plural).arg(slot).arg(numbers.join(QStringLiteral(", ")));
}

} // namespace

std::optional<QString> Recovery::readSlotKey(int s, const QString &key, const KeyParse &parse, Integer &out) const
{
    const QString text = slotKey(s, key);
    const std::optional<Integer> value = parse(key, text);
    if (!value)
        return badValue(slotSection(s), key, text);
    out = *value;
    return std::nullopt;
}

std::optional<QString> Recovery::readFileValues(int n, bool powerOnSafe)
{
    m_leftAlone.clear();
    m_fileHolds = {};
    for (int s = 0; s < n; ++s) {
        const RecoveryPlan plan = recoveryPlan(m_configModuleName[s]);
        std::optional<QString> problem = readRangeCodesAndOffsets(s, plan);
        if (!problem)
            problem = readAoValues(s, plan, powerOnSafe);
        if (!problem)
            problem = readDiCounterEnables(s, plan);
        if (!problem)
            problem = readDoValues(s, plan, powerOnSafe);
        if (problem)
            return problem;
    }
    return readConfigValues();
}

std::optional<QString> Recovery::readRangeCodesAndOffsets(int s, const RecoveryPlan &plan)
{
    // A key saved empty (the value was never read from the controller the file was saved from)
    // is left as the controller holds it; a key the file leaves out is not valid.
    QList<int> codesLeft, offsetsLeft;
    const auto read = [&](const QString &key, const KeyParse &parse, std::optional<Integer> &out,
                          QList<int> &left, int ch) -> std::optional<QString> {
        out.reset();
        if (m_file.HasKey(slotSection(s), key) && slotKey(s, key).isEmpty()) {
            left << ch;
            return std::nullopt;
        }
        Integer value = 0;
        if (std::optional<QString> bad = readSlotKey(s, key, parse, value))
            return bad;
        out = value;
        return std::nullopt;
    };
    for (int ch = 0; ch < plan.rangeChannels; ++ch) {
        if (auto bad = read(QStringLiteral("RangeCode_%1").arg(ch), rangeCodeOf, m_fileRangeCode[s][ch], codesLeft, ch))
            return bad;
        if (auto bad = read(QStringLiteral("Offset_%1").arg(ch), decimalOf, m_fileAIOffset[s][ch], offsetsLeft, ch))
            return bad;
    }
    if (!codesLeft.isEmpty())
        m_leftAlone << channelsOfSlot(QStringLiteral("range code"), s, codesLeft, plan.rangeChannels);
    if (!offsetsLeft.isEmpty())
        m_leftAlone << channelsOfSlot(QStringLiteral("AI offset"), s, offsetsLeft, plan.rangeChannels);
    return std::nullopt;
}

bool Recovery::fileHoldsGroup(int s, std::size_t group, const char *base, int first, int count, const QString &what,
                              bool powerOnSafe)
{
    // A group whose keys the file does not all hold with a value is left out whole.
    bool whole = powerOnSafe && count > 0;
    for (int ch = first; whole && ch < first + count; ++ch)
        whole = !slotKey(s, QLatin1String(base) + QString::number(ch)).isEmpty();
    m_fileHolds[s][group] = whole;
    if (powerOnSafe && count > 0 && !whole)
        m_leftAlone << QStringLiteral("the %1 of slot %2").arg(what).arg(s);
    return whole;
}

std::optional<QString> Recovery::readAoValues(int s, const RecoveryPlan &plan, bool powerOnSafe)
{
    const bool mixed = plan.firstAoChannel > 0;
    const KeyParse aoValue = [mixed](const QString &key, const QString &text) { return aoValueOf(mixed, key, text); };
    const int aoEnd = plan.firstAoChannel + plan.aoChannels;
    const bool powerOn = fileHoldsGroup(s, 0, "PowerOnValue_", plan.firstAoChannel, plan.aoChannels,
                                        QStringLiteral("AO power-on values"), powerOnSafe);
    const bool safe = fileHoldsGroup(s, 1, "SafeValue_", plan.firstAoChannel, plan.aoChannels,
                                     QStringLiteral("AO safe values"), powerOnSafe);
    for (int ch = plan.firstAoChannel; powerOn && ch < aoEnd; ++ch)
        if (auto bad = readSlotKey(s, QStringLiteral("PowerOnValue_%1").arg(ch), aoValue, m_fileAOPowerOnValue[s][ch]))
            return bad;
    for (int ch = plan.firstAoChannel; safe && ch < aoEnd; ++ch)
        if (auto bad = readSlotKey(s, QStringLiteral("SafeValue_%1").arg(ch), aoValue, m_fileAOSafeValue[s][ch]))
            return bad;
    return std::nullopt;
}

std::optional<QString> Recovery::readDiCounterEnables(int s, const RecoveryPlan &plan)
{
    const QString section = slotSection(s);
    // A missing enable counts as 0. The second block of 16 only where the file holds some of
    // it (the design's files give every "34" module 16).
    m_fileDIEnables[s] = std::min(plan.diCounterEnables, kDiCounterBlock);
    for (int ch = kDiCounterBlock; ch < plan.diCounterEnables; ++ch) {
        if (m_file.HasKey(section, QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch)))
            m_fileDIEnables[s] = plan.diCounterEnables;
    }
    // A block the file saved in the empty form (enables never read) is not sent as zeros; a key
    // left out counts as 0.
    const auto enablesHeld = [&](int first, int count) {
        for (int ch = first; ch < first + count; ++ch) {
            const QString key = QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch);
            if (m_file.HasKey(section, key) && slotKey(s, key).isEmpty())
                return false;
        }
        return true;
    };
    if (m_fileDIEnables[s] > kDiCounterBlock && !enablesHeld(kDiCounterBlock, m_fileDIEnables[s] - kDiCounterBlock)) {
        m_leftAlone << QStringLiteral("the DI counter enables 16 to 31 of slot %1").arg(s);
        m_fileDIEnables[s] = kDiCounterBlock;
    }
    if (m_fileDIEnables[s] > 0 && !enablesHeld(0, std::min(m_fileDIEnables[s], kDiCounterBlock))) {
        m_leftAlone << QStringLiteral("the DI counter enables of slot %1").arg(s);
        m_fileDIEnables[s] = 0;
    }
    for (int ch = 0; ch < m_fileDIEnables[s]; ++ch)
        if (auto bad = readSlotKey(s, QStringLiteral("34K_DI_Counter_Enable_%1").arg(ch), valueOf, m_fileDIEnable[s][ch]))
            return bad;
    return std::nullopt;
}

std::optional<QString> Recovery::readDoValues(int s, const RecoveryPlan &plan, bool powerOnSafe)
{
    const bool powerOn = fileHoldsGroup(s, 2, "DO_PowerOnValue_", 0, plan.doChannels,
                                        QStringLiteral("DO power-on values"), powerOnSafe);
    const bool safe = fileHoldsGroup(s, 3, "DO_SafeValue_", 0, plan.doChannels, QStringLiteral("DO safe values"),
                                     powerOnSafe);
    for (int ch = 0; powerOn && ch < plan.doChannels; ++ch)
        if (auto bad = readSlotKey(s, QStringLiteral("DO_PowerOnValue_%1").arg(ch), valueOf, m_fileDOPowerOnValue[s][ch]))
            return bad;
    for (int ch = 0; safe && ch < plan.doChannels; ++ch)
        if (auto bad = readSlotKey(s, QStringLiteral("DO_SafeValue_%1").arg(ch), valueOf, m_fileDOSafeValue[s][ch]))
            return bad;
    return std::nullopt;
}

std::optional<QString> Recovery::readConfigValues()
{
    // A file without a filter count (an earlier version's) leaves the controller's alone.
    const QString filterText = m_file.GetKey(kConfig, QStringLiteral("AIFilterFIFO"));
    m_fileAIFilterFIFO.reset();
    if (!filterText.isEmpty()) {
        const std::optional<Integer> filter = valueOf(QStringLiteral("AIFilterFIFO"), filterText);
        if (!filter)
            return badValue(kConfig, QStringLiteral("AIFilterFIFO"), filterText);
        m_fileAIFilterFIFO = *filter;
    }

    // The loader's parser over every key: what a load refuses is not recovered either, and the
    // COM part is sent as the loader reads it.
    // A file saved under a Modbus library below 1.6.6 has no COM part: the controller's system
    // and COM-port settings are then left as they are.
    const QString modbus = m_file.GetKey(kConfig, QStringLiteral("Modbus Version"));
    const bool comPart = m_file.HasKey(kConfig, QStringLiteral("NetID"))
                         || (!modbus.isEmpty()
                             && state::VersionNumber(modbus) >= state::version::kModbusComSettingsOnSlotController);
    const ParsedSettings parsed = parseSettings(m_file, state::kTypeSlotController, comPart);
    if (!parsed.refusals.isEmpty()) {
        // "Settings file COM part: NetID of [Config] is ..." without its prefix and full stop.
        QString refusal = parsed.refusals.first().section(QStringLiteral(": "), 1);
        if (refusal.endsWith(u'.'))
            refusal.chop(1);
        return refusal;
    }
    m_fileSettings.reset();
    if (parsed.comPart) {
        // Taken now with the rest, as the loader read them.
        link_ethernet::SettingsLink::FileSettings settings;
        settings.netIdText = QString::number(parsed.s.NetID);
        settings.stationsText = QString::number(parsed.s.StationPerCOMPort);
        for (int port = 1; port <= std::min<int>(parsed.s.TotalCOMPort, state::kMaxComPorts); ++port) {
            const auto p = std::size_t(port);
            link_ethernet::PortRecord record;
            record.port = quint8(port);
            record.baudRate = parsed.s.COMBaudrate[p];
            record.dataBits = quint8(parsed.s.COMDataBit[p]);
            record.parity = quint8(parsed.s.COMParity[p]);
            record.stopBits = quint8(parsed.s.COMStopBit[p]);
            record.mode = quint8(parsed.s.COMEnableMode[p]);
            record.timeout = parsed.s.COMTimeout[p];
            settings.ports.push_back(record);
        }
        m_fileSettings = settings;
    }

    // A file without a watchdog time leaves the controller's alone.
    m_fileWDTText = m_file.GetKey(kConfig, QStringLiteral("WDT"));
    m_fileWDT.reset();
    if (!m_fileWDTText.isEmpty()) {
        m_fileWDT = platform::parseInteger16(m_fileWDTText);
        if (!m_fileWDT)
            return badValue(kConfig, QStringLiteral("WDT"), m_fileWDTText);
    }
    return std::nullopt;
}

} // namespace rigwell::files
