/*
 * Lookup tables and number encodings for settings files, with no state beyond constant tables.
 * savedFamily picks a slot's key group: the range code of channel 0 first, then the writer's model
 * lists in order. readPlan gives the reader's family and channel count from its own table, and
 * keyRange and inKeyRange look up the allowed values of a numeric key after keyBase strips its
 * trailing number. The text helpers write decimal and upper-case hexadecimal, and the read helpers
 * take those texts back strictly, giving nothing for anything else.
 */
#include "core/files/settings_file_format.h"

#include "core/catalogue/address_layout.h"
#include "core/platform/number_text.h"

#include <string_view>

namespace rigwell::files {

namespace {

// The writer's lists, in the order it tries them.
constexpr struct
{
    SlotFamily family;
    // A space-separated model list, handed whole to catalogue::isListedModel.
    std::string_view models;
} kSavedFamilies[] = {
    {SlotFamily::Mixed, "34026P 3526"},
    {SlotFamily::AnalogOutput,
     "3524 34024 34022 34026 34028 34028C 34028U 34028V 34028V-20 34024C 34024U 3588 3524U"},
    {SlotFamily::AnalogInput,
     "34017D 34017D-SE 34018Z 34019Z 34017Z 34017Z-SE 34017 34018 34019 3514 3514-SE 3517 3517-SE "
     "3517HS-SE 34017RC 34017R 34018R 34019R 34017-A5 34018P 34005 34H17 34015 34016 34013 3515 "
     "3515-12 3518 3518-16"},
    {SlotFamily::Counter, "3580 3584 34084"},
    {SlotFamily::Axis, "3590 3593"},
};

// The reader's channels per model. Every model the writer gives channel keys is here, with the
// channel count the address map gives it, so what one writes the other reads.
constexpr struct
{
    SlotFamily family;
    // The reader reads channels 0 to channels - 1 of a model in this list.
    int channels;
    std::string_view models;
} kReadPlans[] = {
    {SlotFamily::Mixed, 8, "34026P 3526"},
    {SlotFamily::AnalogOutput, 8, "34028 34028C 34028U 34028V 34028V-20 3588"},
    {SlotFamily::AnalogOutput, 2, "34022 34026"},
    {SlotFamily::AnalogOutput, 4, "3524 34024 34024C 34024U 3524U"},
    {SlotFamily::AnalogInput, 4, "34013"},
    {SlotFamily::AnalogInput, 10, "34017Z 34018Z 34019Z"},
    {SlotFamily::AnalogInput, 20, "34017Z-SE"},
    {SlotFamily::AnalogInput, 8,
     "34017D 3517 34017 34018 34019 34017RC 34017R 34018R 34019R 34017-A5 34018P 3514 34005 34H17 "
     "3515 3518"},
    {SlotFamily::AnalogInput, 16, "34017D-SE 3517-SE 3514-SE 3517HS-SE 3518-16"},
    {SlotFamily::AnalogInput, 7, "34015"},
    {SlotFamily::AnalogInput, 12, "3515-12"},
    {SlotFamily::AnalogInput, 2, "34016"},
    {SlotFamily::Counter, 8, "3580 3584 34084"},
    {SlotFamily::Axis, 3, "3590 3593"},
};

// Checked before the model lists, so a listed model such as 3526 with this code on channel 0 is
// still Digital.
constexpr state::Integer kDigitalCode = 0x40;

// Signed 16-bit bounds, shared by most channel keys below.
constexpr qint64 kInt16Low = -32768;
constexpr qint64 kInt16High = 32767;

// What each numeric key may hold: the range codes index the range texts, the COM part's bytes go
// into one byte of the settings frame, the port modes are the panel's codes 0 to 7.
constexpr struct
{
    // Compared case-insensitively with keyBase of a key name. So "34K_DI_Counter_Enable_5" matches
    // only "34K_DI_Counter_Enable_", never "Enable_", and "IPFilterEnable0" matches
    // "IPFilterEnable".
    std::string_view name;
    KeyRange range;
} kKeyRanges[] = {
    {"RangeCode_", {0, 0xFF}},
    {"Offset_", {kInt16Low, kInt16High}},
    {"PowerOnValue_", {kInt16Low, kInt16High}},
    {"SafeValue_", {kInt16Low, kInt16High}},
    {"34K_DI_Counter_Enable_", {kInt16Low, kInt16High}},
    {"DO_PowerONValue_", {kInt16Low, kInt16High}},
    {"DO_SafeValue_", {kInt16Low, kInt16High}},
    {"ChannelMode_", {kInt16Low, kInt16High}},
    {"XOR_", {kInt16Low, kInt16High}},
    {"LPF_Status_", {kInt16Low, kInt16High}},
    {"LPF_Us_", {kInt16Low, kInt16High}},
    {"FreqMode_", {kInt16Low, kInt16High}},
    {"Enable_", {kInt16Low, kInt16High}},
    {"Mode_", {0, 0xFFFF}},
    {"Config", {0, 0xFFFFFFFFLL}},
    {"TotalSlot", {0, state::kMaxSlots}},
    {"AIFilterFIFO", {kInt16Low, kInt16High}},
    {"IPFilterEnable", {kInt16Low, kInt16High}},
    {"NetID", {0, 255}},
    {"StationPerCOMPort", {0, 255}},
    {"TotalCOMPort", {0, kInt16High}},
    {"EnableMode", {0, 7}},
    {"Timeout", {0, 0xFFFF}},
    {"Baudrate", {0, 0xFFFFFFFFLL}},
    {"DataBit", {0, 255}},
    {"Parity", {0, 255}},
    {"StopBit", {0, 255}},
};

// ASCII only: QChar::isDigit would also accept digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

SlotFamily savedFamily(const QString &model, state::Integer rangeCode0)
{
    if (rangeCode0 == kDigitalCode)
        return SlotFamily::Digital;
    // The first list naming the model decides.
    for (const auto &entry : kSavedFamilies)
        if (catalogue::isListedModel(entry.models, model))
            return entry.family;
    // The writer gives such a section `Module` alone.
    return SlotFamily::Other;
}

std::optional<ReadPlan> readPlan(const QString &model)
{
    // Searched in order, and the first list naming the model decides; the table holds no Digital
    // or Other entry.
    for (const auto &entry : kReadPlans)
        if (catalogue::isListedModel(entry.models, model))
            return ReadPlan{entry.family, entry.channels};
    return std::nullopt;
}

int diCounterChannels(const QString &model)
{
    // An exact comparison: every other model, digital or not, gives 16.
    return model == QLatin1String("34040") ? 32 : 16;
}

QString decimalText(qint64 value)
{
    return QString::number(value);
}

QString twoHexDigits(int value)
{
    // Masks to eight bits and pads to two digits: -1 gives "FF", 5 gives "05".
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexText(qint64 value)
{
    if (value < 0)
        value = value >= -32768 ? (value & 0xFFFF) : (value & 0xFFFFFFFFLL);
    return QString::number(value, 16).toUpper();
}

std::optional<qint64> readDecimal(const QString &text)
{
    const QString t = text.trimmed();
    const int start = t.startsWith(u'-') ? 1 : 0;
    // An empty text or a lone "-" is refused. At most 18 digits keeps toLongLong inside qint64,
    // whose largest value has 19 digits.
    if (t.size() <= start || t.size() - start > 18)
        return std::nullopt;
    for (int i = start; i < t.size(); ++i)
        if (!isAsciiDigit(t[i]))
            return std::nullopt;
    return t.toLongLong();
}

std::optional<qint64> readHex(const QString &text)
{
    const QString t = text.trimmed();
    // Eight hexadecimal digits at most, so the value never exceeds 0xFFFFFFFF.
    if (t.isEmpty() || t.size() > 8)
        return std::nullopt;
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, 16);
    // toLongLong accepts a sign, so a signed text is refused here explicitly.
    if (!ok || t.startsWith(u'-') || t.startsWith(u'+'))
        return std::nullopt;
    return value;
}

std::optional<state::Integer> readValue(const QString &text)
{
    const double rounded = platform::roundHalfEven(platform::leadingNumber(text));
    // Checked before the conversion, so the value given always fits 16 bits.
    if (rounded < -32768 || rounded > 32767)
        return std::nullopt;
    return state::Integer(rounded);
}

state::Integer asInteger16(qint64 hex)
{
    // Only the low 16 bits count, so 0x1FFF0 would read like 0xFFF0. hex16 refuses anything above
    // 0xFFFF before it calls this.
    return state::Integer(quint16(hex & 0xFFFF));
}

QString keyBase(const QString &name)
{
    qsizetype end = name.size();
    // "IPFilterStart12" drops to "IPFilterStart". A name of digits alone, such as "123", is
    // returned whole rather than empty.
    while (end > 0 && isAsciiDigit(name[end - 1]))
        --end;
    // "34K_DI_Counter_Enable_5": only the trailing number goes.
    return end == 0 ? name : name.left(end);
}

std::optional<KeyRange> keyRange(const QString &name)
{
    const QString base = keyBase(name);
    for (const auto &entry : kKeyRanges) {
        if (base.compare(QLatin1String(entry.name.data(), qsizetype(entry.name.size())), Qt::CaseInsensitive) == 0)
            return entry.range;
    }
    return std::nullopt;
}

bool inKeyRange(const QString &name, qint64 value)
{
    const std::optional<KeyRange> range = keyRange(name);
    // A key the table does not know passes with any value.
    return !range || (value >= range->low && value <= range->high);
}

int versionNumberOf(const QString &text)
{
    return state::VersionNumber(text);
}

QString exportPath(const QString &path, const QString &extension)
{
    // chopped(4) removes the ".ini" in whatever case it is: "A.INI" with ".txt" gives "A.txt",
    // while "a.cfg" gives "a.cfg.txt".
    if (path.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive))
        return path.chopped(4) + extension;
    return path + extension;
}

} // namespace rigwell::files
