#include "core/files/settings_file_check.h"

#include "core/catalogue/address_layout.h"
#include "core/files/settings_file_format.h"
#include "core/platform/text_files.h"
#include "core/state/controller_state.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace rigwell::files {

namespace {

const char *const kPortKeys[] = {"EnableMode", "Timeout", "Baudrate", "DataBit", "Parity", "StopBit"};

// The [Config] keys every version of the program wrote, in either part (values may be empty: an
// alias that was never set).
const char *const kMainConfigKeys[] = {"Version", "Controller", "TotalSlot", "IP Address", "Alias", "Modbus Version",
                                       "Kelvix Version", "Portlane Lib Version", "TCPIP Lib Version"};
const char *const kComConfigKeys[] = {"Controller", "NetID", "TotalCOMPort", "IP Address", "Modbus Version",
                                      "Kelvix Version", "Portlane Lib Version", "TCPIP Lib Version",
                                      "StationPerCOMPort"};

using Keys = QHash<QString, QString>;   // case-folded key -> value without outer blanks
// The DI counter enables every "34" digital module gets (channels 0 to 15).
constexpr int kLowCounterEnables = 16;

// Tab and line ends are the only control characters of a text file; a CR that does not end a
// line would stay in a value that no save can write again.
bool holdsControlCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                continue;
            return true;
        }
        if (platform::isControlCharacter(u) && u != u'\t' && u != u'\n')
            return true;
    }
    return false;
}

QString folded(const char *name) { return QString::fromLatin1(name).toCaseFolded(); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// "vA.B.C" with one digit each, a date or anything else may follow; "0.0.0" is what a file
// without an I/O library is saved with.
bool isVersionText(const QString &text)
{
    if (text == QLatin1String("0.0.0"))
        return true;
    return text.size() >= 6 && (text[0] == u'v' || text[0] == u'V') && isDigit(text[1]) && text[2] == u'.'
           && isDigit(text[3]) && text[4] == u'.' && isDigit(text[5]);
}

// The lines of the file as sections of keys, read as the INI file reads them (names without
// regard to case, the first of duplicate keys wins); the first line that cannot be one of a
// whole file gives the problem.
std::optional<QString> parseLines(const QString &text, QHash<QString, Keys> &sections)
{
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        return QStringLiteral("its last line has no line end: the file is cut");
    QStringList lines = text.split(u'\n');
    lines.removeLast();   // after the last line end
    Keys *current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                return QStringLiteral("line %1 (\"%2\") is a section name without its \"]\": the file is cut or damaged")
                    .arg(i + 1)
                    .arg(line.left(40));
            current = &sections[line.mid(1, close - 1).trimmed().toCaseFolded()];
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;   // a note by hand ("# ..."): the profile rules skip it
        if (!current)
            continue;   // keys before the first section belong to none
        const QString key = line.left(equals).trimmed().toCaseFolded();
        if (!current->contains(key))
            current->insert(key, line.mid(equals + 1).trimmed());
    }
    return std::nullopt;
}

std::optional<QString> comPartProblem(const QHash<QString, Keys> &sections, const Keys &config)
{
    for (const char *name : kComConfigKeys) {
        if (!config.contains(folded(name)))
            return QStringLiteral("its COM part has no %1 in [Config]: the file is cut").arg(QLatin1String(name));
    }
    for (const char *name : {"NetID", "TotalCOMPort", "StationPerCOMPort"}) {
        if (config.value(QString::fromLatin1(name).toCaseFolded()).isEmpty())
            return QStringLiteral("its COM part has no %1 in [Config]: the file is cut").arg(QLatin1String(name));
    }
    // A port count that is no number is the COM reader's to report.
    const std::optional<qint64> ports = readDecimal(config.value(QStringLiteral("totalcomport")));
    if (!ports)
        return std::nullopt;
    for (int port = 1; port <= std::min<qint64>(*ports, state::kMaxComPorts); ++port) {
        const QString section = settings_key::comSection(port);
        const Keys keys = sections.value(section.toCaseFolded());
        for (const char *name : kPortKeys) {
            if (keys.value(QString::fromLatin1(name).toCaseFolded()).isEmpty())
                return QStringLiteral("[%1] has no %2: the file is cut").arg(section, QLatin1String(name));
        }
    }
    return std::nullopt;
}

// Blocks of [Config] that earlier versions of the program did not write: each is there whole or
// not at all (its keys then read as the Parts give an absent key); a part of one is a cut.
QList<QStringList> optionalConfigBlocks()
{
    QList<QStringList> blocks{{QStringLiteral("I/O Scan Version")},
                              {QStringLiteral("WDT"), QStringLiteral("WDTEventCount"), QStringLiteral("CPUStatus"),
                               QStringLiteral("CPUResetEvents")},
                              {QStringLiteral("AIFilterFIFO")},
                              {}};
    for (int i = 0; i < state::kIpFilterRows; ++i) {
        for (const char *name : {"IPFilterStart", "IPFilterEnd", "IPFilterEnable"})
            blocks.last() << settings_key::numbered(name, i);
    }
    return blocks;
}

std::optional<QString> mainConfigProblem(const Keys &config)
{
    const auto missing = [](const QString &name) {
        return QStringLiteral("its [Config] has no %1: the file is cut").arg(name);
    };
    for (const char *name : kMainConfigKeys) {
        if (!config.contains(folded(name)))
            return missing(QLatin1String(name));
    }
    for (const QStringList &block : optionalConfigBlocks()) {
        const auto held = [&config](const QString &key) { return config.contains(key.toCaseFolded()); };
        if (!std::any_of(block.begin(), block.end(), held))
            continue;
        for (const QString &key : block) {
            if (!held(key))
                return missing(key);
        }
    }
    return std::nullopt;
}

// The library number of a version key as the loader takes it; "0.0.0" and "" give 0.
int fileVersion(const Keys &config, const char *name)
{
    const QString text = config.value(folded(name));
    return isVersionText(text) && text != QLatin1String("0.0.0") ? versionNumberOf(text) : 0;
}

// The keys the writer gives the module of slot `slot` (`counts` holds the address map of the
// file's modules, as the writer's state held it), in the order it writes them.
//
// The design's writer gives every "34" digital module 16 counter enables, the 34040 too; ours
// gives the 34040 32. So a 34040 needs all 32 only where its section holds some of 16 to 31.
QStringList slotKeys(const state::ControllerState &counts, int slot, state::Integer code0, const Keys &held)
{
    const auto i = std::size_t(slot);
    const QString &model = counts.ModuleName[i];
    const int modbus = counts.ModbusLibVersionNum;
    const int io = counts.IOLibVersionNum;
    const bool aoValues = io >= state::version::kIoWatchdogAndPowerOnSafe;
    QStringList keys;
    const auto numbered = [&keys](std::initializer_list<const char *> names, int ch) {
        for (const char *name : names)
            keys << settings_key::numbered(name, ch);
    };
    const auto doValues = [&](int channels) {
        for (int ch = 0; ch < std::clamp(channels, 0, 33); ++ch)
            numbered({"DO_PowerONValue_", "DO_SafeValue_"}, ch);
    };
    switch (savedFamily(model, code0)) {
    case SlotFamily::Digital:
        keys << QStringLiteral("RangeCode_0");
        if (modbus >= state::version::kModbusDiCountersAndFreeze && model.startsWith(QLatin1String("34"))) {
            const auto highHeld = [&held](int ch) {
                return held.contains(settings_key::numbered("34K_DI_Counter_Enable_", ch).toCaseFolded());
            };
            int enables = diCounterChannels(model);
            if (enables > kLowCounterEnables) {
                bool high = false;
                for (int ch = kLowCounterEnables; ch < enables && !high; ++ch)
                    high = highHeld(ch);
                enables = high ? enables : kLowCounterEnables;
            }
            for (int ch = 0; ch < enables; ++ch)
                numbered({"34K_DI_Counter_Enable_"}, ch);
        }
        if (aoValues)
            doValues(counts.DOCount[i]);
        if (model == QLatin1String("3550") && io >= state::version::kIoModule3550)
            keys << QStringLiteral("Config");
        break;
    case SlotFamily::Mixed:
        for (int ch = 0; ch < 8; ++ch) {
            numbered({"RangeCode_", "Comment_", "Offset_"}, ch);
            if (ch >= 6)
                numbered({"PowerOnValue_", "SafeValue_"}, ch);
        }
        for (int ch = 0; model == QLatin1String("34026P") && ch < 2; ++ch)
            numbered({"34K_DI_Counter_Enable_"}, ch);
        doValues(2);
        break;
    case SlotFamily::AnalogOutput:
        for (int ch = 0; ch < std::clamp<int>(counts.AOCount[i], 0, 9); ++ch) {
            numbered({"RangeCode_", "Comment_", "Offset_"}, ch);
            if (aoValues)
                numbered({"PowerOnValue_", "SafeValue_"}, ch);
        }
        break;
    case SlotFamily::AnalogInput:
        for (int ch = 0; ch < std::clamp<int>(counts.AICount[i], 0, state::kRangeCodesPerSlot); ++ch)
            numbered({"RangeCode_", "Comment_", "Offset_"}, ch);
        break;
    case SlotFamily::Counter:
        for (int ch = 0; ch < 8; ++ch)
            numbered({"RangeCode_", "ChannelMode_", "XOR_", "LPF_Status_", "LPF_Us_", "FreqMode_"}, ch);
        break;
    case SlotFamily::Axis:
        for (int ch = 0; ch < 3; ++ch)
            numbered({"RangeCode_", "Enable_", "Mode_"}, ch);
        break;
    case SlotFamily::Other:
        break;
    }
    return keys;
}

// A slot section that lacks a key its module always gets: the file ends inside it.
std::optional<QString> slotPartProblem(const QHash<QString, Keys> &sections, const Keys &config)
{
    // A slot count that is no number is the reader's to report.
    const std::optional<qint64> total = readDecimal(config.value(QStringLiteral("totalslot")));
    if (!total || *total < 0 || *total > state::kMaxSlots)
        return std::nullopt;
    state::ControllerState counts;
    counts.TotalSlot = state::Integer(*total);
    counts.ModbusLibVersionNum = state::Integer(fileVersion(config, "Modbus Version"));
    counts.IOLibVersionNum = state::Integer(fileVersion(config, "I/O Scan Version"));
    for (int slot = 0; slot < *total; ++slot) {
        const auto i = std::size_t(slot);
        const QString section = settings_key::slotSection(slot);
        const auto found = sections.constFind(section.toCaseFolded());
        if (found == sections.constEnd())
            continue;   // no module in the slot
        // The writer gives a section only to a module, `Module` first.
        if (!found->contains(QStringLiteral("module")))
            return QStringLiteral("[%1] has no Module: the file is cut").arg(section);
        const Keys &keys = *found;
        const QString model = keys.value(QStringLiteral("module"));
        if (model.isEmpty())
            continue;
        counts.SlotPresent[i] = true;
        counts.ModuleName[i] = model;
        counts.SlotRec[i].RangeCode[0] =
            state::Integer(readHex(keys.value(QStringLiteral("rangecode_0"))).value_or(0) & 0xFF);
        if (const auto mask = readHex(keys.value(QStringLiteral("config"))))
            counts.DIOConfig[i] = state::Long(quint32(*mask));
    }
    // The map marks a digital module as one (range code 40) whatever the file says, as it did
    // in the state the file was saved from.
    catalogue::computeAddressLayout(counts);
    for (int slot = 0; slot < *total; ++slot) {
        const auto i = std::size_t(slot);
        if (!counts.SlotPresent[i])
            continue;
        const QString section = settings_key::slotSection(slot);
        const Keys keys = sections.value(section.toCaseFolded());
        for (const QString &key : slotKeys(counts, slot, counts.SlotRec[i].RangeCode[0].valueOr(0), keys)) {
            if (!keys.contains(key.toCaseFolded()))
                return QStringLiteral("[%1] (module %2) has no %3: the file is cut").arg(section, counts.ModuleName[i], key);
        }
    }
    return std::nullopt;
}

} // namespace

SettingsFileBytes readSettingsFile(const QString &path)
{
    SettingsFileBytes read;
    const QFileInfo info(path);
    if (!info.isFile()) {
        read.problem = QStringLiteral("it is not there or not a file");
        return read;
    }
    const QString tooLarge =
        QStringLiteral("it is larger than %1 KB, far more than any settings file").arg(kMaxSettingsFileBytes / 1024);
    if (info.size() > kMaxSettingsFileBytes) {
        read.problem = tooLarge;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        read.problem = QStringLiteral("it cannot be read (%1)").arg(file.errorString());
        return read;
    }
    // Read no further than the bound, whatever the file has grown to since; a buffer of the
    // size seen, not of the bound, since a settings file is a few KB.
    read.bytes = file.read(info.size() + 1);
    if (read.bytes.size() > info.size())
        read.bytes += file.read(kMaxSettingsFileBytes + 1 - read.bytes.size());
    if (read.bytes.size() > kMaxSettingsFileBytes)
        read.problem = tooLarge;
    else
        read.problem = settingsBytesProblem(read.bytes);
    return read;
}

std::optional<QString> settingsFileProblem(const QString &path)
{
    return readSettingsFile(path).problem;
}

std::optional<QString> settingsBytesProblem(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return QStringLiteral("it is not a text file (it holds NUL bytes, as binary and UTF-16 files do)");
    // Settings files are written as UTF-8: a line that is not would be read as another code page
    // and saved back changed.
    if (const std::optional<int> line = platform::firstLineNotUtf8(bytes))
        return QStringLiteral("line %1 is not UTF-8 text").arg(*line);
    const QString text = platform::decodeText(bytes);
    if (holdsControlCharacter(text))
        return QStringLiteral("it is not a text file (it holds control characters)");

    QHash<QString, Keys> sections;
    if (const std::optional<QString> problem = parseLines(text, sections))
        return problem;
    const Keys config = sections.value(QStringLiteral("config"));
    if (config.isEmpty())
        return QStringLiteral("it has no [Config] section: it is not a settings file");
    const bool slotFile = !config.value(QStringLiteral("totalslot")).isEmpty();
    if (!slotFile && config.value(QStringLiteral("controller")).isEmpty())
        return QStringLiteral("its [Config] has neither TotalSlot nor Controller: it is not a settings file");
    for (const char *name : {"Modbus Version", "I/O Scan Version"}) {
        const QString version = config.value(QString::fromLatin1(name).toCaseFolded());
        if (!version.isEmpty() && !isVersionText(version))
            return QStringLiteral("its %1 \"%2\" is not a version").arg(QLatin1String(name), version.left(40));
    }
    if (slotFile) {
        if (std::optional<QString> problem = mainConfigProblem(config))
            return problem;
        if (std::optional<QString> problem = slotPartProblem(sections, config))
            return problem;
    }
    const QString modbus = config.value(QStringLiteral("modbus version"));
    const bool comPart = !slotFile
                         || (!modbus.isEmpty()
                             && state::VersionNumber(modbus) >= state::version::kModbusComSettingsOnSlotController);
    if (comPart)
        return comPartProblem(sections, config);
    return std::nullopt;
}

QString refusedFileMessage(const QString &path, const QString &problem)
{
    return QStringLiteral("%1 is not used: %2.").arg(QFileInfo(path).fileName(), problem);
}

} // namespace rigwell::files
