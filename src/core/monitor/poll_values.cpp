#include "core/monitor/poll_values.h"

#include "core/catalogue/value_conversions.h"

#include <QLatin1String>

#include <algorithm>
#include <array>
#include <charconv>

namespace rigwell::monitor {

using io_tables::IoTable;

namespace {

enum class ModelTest : std::uint8_t { Any, Prefix, Exact };

// One line of the AI rule; the first line that fits a row decides. Lines 3 to 5 and 10 of the
// rule are split where a scale's form depends on the code.
struct AiLine
{
    ModelTest modelTest;
    const char *model;
    const char *codes; // space-separated codes; nullptr: any
    const char *modes; // space-separated mode digits (last Comment character); nullptr: any
    bool updateTime;   // only the update-time rows (Slot "ALL")
    ValueForm value, decimal, hex;
    const char *keyPrefix; // converter key: this, then the code
};

using F = ValueForm;
constexpr ModelTest kAny = ModelTest::Any;

constexpr std::array kAiLines = std::to_array<AiLine>({
    {ModelTest::Prefix, "Q-34015", "40 80", nullptr, false, F::Convert, F::Signed, F::Hex, ""},
    {kAny, nullptr, "80", "0 1 4", false, F::Signed32, F::Signed32, F::Hex32, ""},
    {kAny, nullptr, "40", "0 1 4", false, F::Signed32, F::Signed32, F::Hex, ""},
    {kAny, nullptr, "80", "2 3", false, F::Unsigned32, F::Unsigned32, F::Hex32, ""},
    {kAny, nullptr, "40", "2 3", false, F::Unsigned32, F::Unsigned32, F::Hex, ""},
    {kAny, nullptr, "80", nullptr, false, F::Unsigned, F::Unsigned, F::Hex32, ""},
    {kAny, nullptr, "40", nullptr, false, F::Unsigned, F::Unsigned, F::Hex, ""},
    {kAny, nullptr, "93", nullptr, false, F::Signed32, F::Signed32, F::Hex32, ""},
    {kAny, nullptr, "90", nullptr, false, F::Unsigned, F::Unsigned, F::Hex, ""},
    {kAny, nullptr, "50 51", nullptr, false, F::Unsigned32, F::Unsigned32, F::Hex32, ""},
    {kAny, nullptr, nullptr, nullptr, true, F::Signed, F::Signed, F::Hex, ""},
    {ModelTest::Prefix, "Q-34017", "1A 07", nullptr, false, F::Convert, F::Unsigned, F::Hex, "34017_"},
    {ModelTest::Prefix, "Q-34017", "0D", nullptr, false, F::Convert, F::Signed, F::Hex, "34017_"},
    {ModelTest::Exact, "Q-34019", "07", nullptr, false, F::Convert, F::Unsigned, F::Hex, "34017_"},
    {ModelTest::Exact, "Q-34026P", nullptr, nullptr, false, F::ConvertExt, F::Signed, F::Hex, ""},
    {ModelTest::Exact, "Q-34H17", "07", nullptr, false, F::Convert34H17, F::Unsigned, F::Hex, ""},
    {kAny, nullptr, nullptr, nullptr, false, F::Convert, F::Signed, F::Hex, ""},
});

// One line of the AO rule, tested in order like the AI lines.
struct AoLine
{
    ModelTest modelTest;
    const char *model;
    const char *codes;    // space-separated codes; nullptr: any
    const char *prefixes; // space-separated Comment prefixes ("[30]"); nullptr: any
    ValueForm value, decimal, hex;
    const char *key; // converter key; nullptr: the code
};

constexpr std::array kAoLines = std::to_array<AoLine>({
    {ModelTest::Prefix, "Q-3588", "00", nullptr, F::Signed, F::Signed, F::Hex, nullptr},
    {ModelTest::Prefix, "Q-3588", nullptr, nullptr, F::Unsigned32, F::Unsigned32, F::Hex32, nullptr},
    {ModelTest::Exact, "Q-34028U", nullptr, "[30]", F::Convert, F::Unsigned, F::Hex, "34028U_0"},
    {ModelTest::Exact, "Q-34028U", nullptr, "[31]", F::Convert, F::Unsigned, F::Hex, "34028U_1"},
    {ModelTest::Exact, "Q-34028U", nullptr, "[32]", F::Convert, F::Unsigned, F::Hex, "34028U_2"},
    {ModelTest::Exact, "Q-34028U", nullptr, "[34]", F::Convert, F::Unsigned, F::Hex, "34028U_4"},
    {ModelTest::Exact, "Q-34028U", nullptr, "[33] [35]", F::Convert, F::Signed, F::Hex, nullptr},
    {ModelTest::Exact, "Q-34028U", nullptr, nullptr, F::Convert, F::Unsigned, F::Hex, nullptr},
    {ModelTest::Exact, "Q-34024U", nullptr, "[30]", F::Convert, F::Unsigned, F::Hex, "34024U_0"},
    {ModelTest::Exact, "Q-34024U", nullptr, "[31]", F::Convert, F::Unsigned, F::Hex, "34024U_1"},
    {ModelTest::Exact, "Q-34024U", nullptr, "[32]", F::Convert, F::Unsigned, F::Hex, "34024U_2"},
    {ModelTest::Exact, "Q-34024U", nullptr, "[34]", F::Convert, F::Unsigned, F::Hex, "34024U_4"},
    {ModelTest::Exact, "Q-34024U", nullptr, "[33] [35]", F::Convert, F::Signed, F::Hex, nullptr},
    {ModelTest::Exact, "Q-34024U", nullptr, nullptr, F::Convert, F::Unsigned, F::Hex, nullptr},
    {kAny, nullptr, nullptr, nullptr, F::Convert, F::Signed, F::Hex, nullptr},
});

bool modelFits(ModelTest test, const char *model, const QString &module)
{
    switch (test) {
    case ModelTest::Any: return true;
    case ModelTest::Prefix: return module.startsWith(QLatin1String(model));
    case ModelTest::Exact: return module == QLatin1String(model);
    }
    return false;
}

// Whether `text` is one of the space-separated entries of `list`; a null list takes any text.
bool listed(const char *list, QStringView text)
{
    if (!list)
        return true;
    const QLatin1String all(list);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(QLatin1Char(' '), start);
        if (end < 0)
            end = all.size();
        if (all.sliced(start, end - start) == text)
            return true;
        start = end + 1;
    }
    return false;
}

bool isTemperatureModule(const QString &module)
{
    return module.startsWith(QLatin1String("Q-3518")) || module.startsWith(QLatin1String("Q-3515"));
}

// The range code: the second and third characters of the Comment.
QString commentCode(const QString &comment)
{
    return comment.mid(1, 2);
}

const AiLine &aiLine(const QString &module, bool updateTime, const QString &code, QStringView mode)
{
    for (const AiLine &line : kAiLines) {
        if (line.updateTime && !updateTime)
            continue;
        if (modelFits(line.modelTest, line.model, module) && listed(line.codes, code)
            && listed(line.modes, mode))
            return line;
    }
    return kAiLines.back();
}

// Upper-case hexadecimal of a 16-bit value: without leading zeros, or with exactly four digits.
QString hexText(quint16 value, bool fourDigits)
{
    static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
    char16_t text[4];
    int n = 0;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (value >> shift) & 0xF;
        if (n > 0 || digit != 0 || fourDigits || shift == 0)
            text[n++] = kDigits[digit];
    }
    return QString(reinterpret_cast<const QChar *>(text), n);
}

ShownValue whole(qint64 value)
{
    return {QString::number(value), double(value)};
}

// The number of a plain decimal text ("-12.345"): every cell of a poll result is read back this
// way, and the locale-free parser of QString costs more than the conversion that made the text.
// Anything else is left to QString, whose reading this matches.
std::optional<double> decimalNumber(const QString &text)
{
    char digits[32] = {};
    const qsizetype n = text.size();
    if (n == 0 || n >= qsizetype(sizeof digits))
        return std::nullopt;
    bool point = false;
    bool digit = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else if (c != u'-' || i != 0)
            return std::nullopt;
        digits[i] = char(c);
    }
    double number = 0;
    const auto [end, error] = std::from_chars(digits, digits + n, number);
    if (!digit || error != std::errc() || end != digits + n)
        return std::nullopt;
    return number;
}

// A converter's text with the number it shows; "N/A" and "" show none.
ShownValue converted(QString text)
{
    if (std::optional<double> number = decimalNumber(text))
        return {std::move(text), number};
    bool ok = false;
    const double number = text.toDouble(&ok);
    return {std::move(text), ok ? std::optional<double>(number) : std::nullopt};
}

ShownValue show(ValueForm form, const QString &key, qint16 raw, qint16 high)
{
    using catalogue::IntegerToUnsigned;
    switch (form) {
    case ValueForm::Convert: return converted(catalogue::ConverBitDec2Value(raw, key));
    case ValueForm::ConvertExt: return converted(catalogue::ConverBitDec2ValueExt(raw, key));
    case ValueForm::Convert34H17: return converted(catalogue::ConverBitDec2Value34H17(raw, key));
    case ValueForm::Convert3911: return converted(catalogue::ConverBitDec2Value_3911(raw, key));
    case ValueForm::Signed: return whole(raw);
    case ValueForm::Unsigned: return whole(IntegerToUnsigned(raw));
    case ValueForm::Signed32: return whole(qint64(high) * 65536 + IntegerToUnsigned(raw));
    case ValueForm::Unsigned32: return whole(qint64(IntegerToUnsigned(high)) * 65536 + IntegerToUnsigned(raw));
    case ValueForm::Hex: return {hexText(quint16(raw), false), double(quint16(raw))};
    case ValueForm::Hex32:
        return {hexText(quint16(high), false) + hexText(quint16(raw), true),
                double(quint16(high)) * 65536 + quint16(raw)};
    }
    return {};
}

QString rightAligned(const QString &value, qsizetype width)
{
    QString cell(std::max<qsizetype>(0, width - value.size()), u' ');
    cell += value;
    cell += u',';
    return cell;
}

} // namespace

RowRule aiRowRule(const QString &module, const QString &slot, const QString &comment)
{
    const bool updateTime = slot == QLatin1String("ALL");
    const QString code = updateTime ? QString() : commentCode(comment);
    const QStringView mode = updateTime || comment.isEmpty() ? QStringView() : QStringView(comment).last(1);
    const bool temperature = isTemperatureModule(module);
    // A temperature module's code 80 is a range, not a counter: its rows take the last line.
    const AiLine &line = temperature && code == QLatin1String("80") ? kAiLines.back()
                                                                     : aiLine(module, updateTime, code, mode);
    RowRule rule{line.value, line.decimal, line.hex, QLatin1String(line.keyPrefix) + code};
    if (temperature) {
        rule.value = ValueForm::Convert3911;
        rule.key = code;
    }
    return rule;
}

RowRule aoRowRule(const QString &module, const QString &comment)
{
    const QString code = commentCode(comment);
    const QStringView prefix = QStringView(comment).left(4);
    for (const AoLine &line : kAoLines) {
        if (modelFits(line.modelTest, line.model, module) && listed(line.codes, code)
            && listed(line.prefixes, prefix))
            return RowRule{line.value, line.decimal, line.hex,
                           line.key ? QString::fromLatin1(line.key) : code};
    }
    return RowRule{ValueForm::Convert, ValueForm::Signed, ValueForm::Hex, code};
}

std::optional<ShownValue> showValue(const RowRule &rule, int scaleMode, qint16 raw, qint16 high)
{
    switch (scaleMode) {
    case state::kScaleValue: return show(rule.value, rule.key, raw, high);
    case state::kScaleDecimal: return show(rule.decimal, rule.key, raw, high);
    case state::kScaleHex: {
        // The text in hexadecimal, the number as the decimal scale has it: readers (the trend)
        // get the same values in both scales.
        std::optional<ShownValue> shown = show(rule.hex, rule.key, raw, high);
        const std::optional<ShownValue> decimal = show(rule.decimal, rule.key, raw, high);
        if (shown && decimal)
            shown->number = decimal->number;
        return shown;
    }
    default: return std::nullopt;
    }
}

const QString &digitalLogCell(bool on)
{
    static const QString kOff = QStringLiteral("    0,");
    static const QString kOn = QStringLiteral("    1,");
    return on ? kOn : kOff;
}

QString aiLogCell(const QString &value)
{
    return rightAligned(value, 16);
}

QString aoLogCell(const QString &value)
{
    return rightAligned(value, 12);
}

QString LogLinePrefix(const QTime &time, qint32 sampleCount)
{
    return QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(',')
           + QString::number(sampleCount).rightJustified(9, u' ') + QLatin1Char(',');
}

int LogCellOffset(IoTable table, const LogCellTotals &t)
{
    switch (table) {
    case IoTable::DI: return 0;
    case IoTable::DO: return t.di;
    case IoTable::AI: return t.di + t.dout;
    case IoTable::AO: return t.di + t.dout + t.aiRows;
    }
    return 0;
}

std::optional<int> logLineCellCount(IoTable table, const LogCellTotals &t)
{
    switch (table) {
    case IoTable::DI:
        if (t.dout == 0 && t.ai == 0 && t.ao == 0)
            return t.di;
        break;
    case IoTable::DO:
        if (t.ai == 0 && t.ao == 0)
            return t.di + t.dout;
        break;
    case IoTable::AI:
        if (t.ao == 0)
            return t.di + t.dout + t.aiRows; // one column per AI row, as in the log's header
        break;
    case IoTable::AO:
        return t.di + t.dout + t.aiRows + t.ao;
    }
    return std::nullopt;
}

} // namespace rigwell::monitor
