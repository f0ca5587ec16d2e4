/*
 * Decides what shape of reply a pending console command should get, and judges a reply received so
 * far against that shape. replyFormOf maps the command code to a ReplyForm: named words are
 * checked first, then numeric codes go through numberedForm, and anything else is Free. fitOf
 * sends the bytes to one fitter per form. Each fitter answers Wrong, Partial (keep waiting), Whole
 * (done), Open (may be done, though more may follow) or Pending. The only shared state is the
 * model list built once from the catalogue.
 */
#include "core/link_ethernet/console_reply_form.h"

#include "core/catalogue/address_layout.h"
#include "core/link_ethernet/console_codes.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <initializer_list>

namespace rigwell::link_ethernet {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Many forms take "-1" as a complete reply, so the fitters test for it before anything else.
bool isRefusal(QByteArrayView r)
{
    return r == "-1";
}

// A fixed-width pattern: 'd' a digit, 'a' a letter, any other character itself.
ReplyFit fitPattern(QByteArrayView pattern, QByteArrayView r)
{
    // A reply longer than the pattern can never fit. With "d.d.d", the reply "1.2" is Partial,
    // "1.2.3" is Whole and "1x" is Wrong.
    if (r.size() > pattern.size())
        return ReplyFit::Wrong;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const char p = pattern[i];
        const char c = r[i];
        // Blanks, dots and other characters in a pattern must appear exactly as written.
        const bool ok = p == 'd' ? isDigit(c) : p == 'a' ? isLetter(c) : c == p;
        if (!ok)
            return ReplyFit::Wrong;
    }
    return r.size() == pattern.size() ? ReplyFit::Whole : ReplyFit::Partial;
}

// The best fit among several patterns.
ReplyFit fitAny(std::initializer_list<QByteArrayView> patterns, QByteArrayView r)
{
    // A Whole match returns at once. Otherwise one Partial among the patterns beats Wrong. For
    // "abc 1" against the three date patterns, the first two give Partial and the third gives
    // Wrong, because it expects a blank at index 4, so the result is Partial.
    ReplyFit best = ReplyFit::Wrong;
    for (const QByteArrayView pattern : patterns) {
        const ReplyFit fit = fitPattern(pattern, r);
        if (fit == ReplyFit::Whole)
            return fit;
        if (fit == ReplyFit::Partial)
            best = fit;
    }
    return best;
}

// A fixed form that also takes the refusal "-1".
ReplyFit fitFixed(std::initializer_list<QByteArrayView> patterns, QByteArrayView r)
{
    if (isRefusal(r))
        return ReplyFit::Whole;
    // A lone "-" may still grow into the refusal, even for forms whose patterns have no minus.
    if (r == "-")
        return ReplyFit::Partial;
    return fitAny(patterns, r);
}

// Blanks, an optional minus, digits, an optional fraction (when allowed), blanks.
ReplyFit fitNumber(QByteArrayView r, bool fraction)
{
    qsizetype i = 0;
    const qsizetype n = r.size();
    // Trace: "12 " is Open, "-" and "  " are Partial, "-x" and "12 3" are Wrong, and ".5" is Wrong
    // because a fraction is only taken after at least one digit.
    while (i < n && r[i] == ' ')
        ++i;
    if (i < n && r[i] == '-')
        ++i;
    const qsizetype digitsFrom = i;
    while (i < n && isDigit(r[i]))
        ++i;
    const bool hasDigits = i > digitsFrom;
    if (fraction && hasDigits && i < n && r[i] == '.') {
        ++i;
        while (i < n && isDigit(r[i]))
            ++i;
    }
    // When no digits have come yet, only blanks and a minus can have been read. That is Partial if
    // nothing else is left, and Wrong otherwise.
    if (!hasDigits)
        return i == n ? ReplyFit::Partial : ReplyFit::Wrong;
    while (i < n && r[i] == ' ')
        ++i;
    if (i != n)
        return ReplyFit::Wrong;
    // A whole number is written without leading zeros: a bare 0 goes on with nothing.
    return !fraction && r == "0" ? ReplyFit::Whole : ReplyFit::Open;
}

ReplyFit fitHex(QByteArrayView r)
{
    if (isRefusal(r))
        return ReplyFit::Whole;
    if (r.isEmpty() || r == "-")
        return ReplyFit::Partial;
    // A hexadecimal reply has no fixed length, so up to eight hex digits stay Open, and a ninth
    // character makes the reply Wrong.
    const bool hex = r.size() <= 8 && std::all_of(r.begin(), r.end(), isHex);
    return hex ? ReplyFit::Open : ReplyFit::Wrong;
}

// A range code is one byte in two digits; "FFFF" stands for none, so "FF" may go on.
ReplyFit fitRangeCode(QByteArrayView r)
{
    if (isRefusal(r))
        return ReplyFit::Whole;
    if (r.isEmpty() || r == "-")
        return ReplyFit::Partial;
    if (r.size() > 4 || !std::all_of(r.begin(), r.end(), isHex))
        return ReplyFit::Wrong;
    switch (r.size()) {
    // "FF" in any case could be the whole byte or the first half of the "FFFF" marker, so it stays
    // Open. Any other two digits, such as "1A", are Whole. Any four hex digits are Whole, and one
    // or three digits are Partial.
    case 2: return r.compare("FF", Qt::CaseInsensitive) == 0 ? ReplyFit::Open : ReplyFit::Whole;
    case 4: return ReplyFit::Whole;
    default: return ReplyFit::Partial;
    }
}

ReplyFit fitText(QByteArrayView r)
{
    return r.isEmpty() ? ReplyFit::Partial : ReplyFit::Open;
}

// Models the catalogue knows: whether one is `r` and whether a longer one starts with it.
struct KnownModel
{
    bool is = false;
    bool startsLonger = false;
};

KnownModel knownModel(QByteArrayView r)
{
    // The list is built once, on first use, from the catalogue's layout models converted to
    // Latin-1. Later calls reuse it.
    static const QList<QByteArray> models = [] {
        QList<QByteArray> list;
        for (const QString &model : catalogue::layoutModels())
            list.append(model.toLatin1());
        return list;
    }();
    KnownModel known;
    // Both flags can be set when `r` names one model and also starts a longer one.
    for (const QByteArray &model : models) {
        if (model == r)
            known.is = true;
        else if (model.startsWith(r))
            known.startsLonger = true;
    }
    return known;
}

// A model the catalogue does not know is taken after the quiet time; the start of a known one
// waits for the rest, and is no name when the gap passes without it.
ReplyFit fitModelName(QByteArrayView r)
{
    if (isRefusal(r))
        return ReplyFit::Whole;
    if (r.isEmpty() || r == "-")
        return ReplyFit::Partial;
    const KnownModel known = knownModel(r);
    // The four outcomes are: known and the start of a longer model gives Open; known only gives
    // Whole; only the start of a known model gives Pending; unknown gives Open.
    if (known.is)
        return known.startsLonger ? ReplyFit::Open : ReplyFit::Whole;
    return known.startsLonger ? ReplyFit::Pending : ReplyFit::Open;
}

// The name rule of the "10Q3KE" family reads characters 7 and 9.
ReplyFit fitControllerName(QByteArrayView r)
{
    constexpr QByteArrayView family = "10Q3KE";
    constexpr qsizetype familyLength = 9;
    // A reply that is still a prefix of "10Q3KE", including the empty reply, waits. So does a
    // reply that starts with the family but has fewer than nine characters, so "10Q3KE12" is
    // Partial and "10Q3KE123" is Open. Any other name is judged as free text.
    if (r.size() < family.size() && family.startsWith(r))
        return ReplyFit::Partial;
    if (r.startsWith(family) && r.size() < familyLength)
        return ReplyFit::Partial;
    return fitText(r);
}

ReplyFit fitAcknowledgement(QByteArrayView r)
{
    // Only "0" and "-1" close an acknowledgement. Any other non-empty text is Open.
    if (r == "0" || isRefusal(r))
        return ReplyFit::Whole;
    return r.isEmpty() || r == "-" ? ReplyFit::Partial : ReplyFit::Open;
}

ReplyFit fitFirmware(QByteArrayView r)
{
    constexpr QByteArrayView open = "!00";
    constexpr QByteArrayView close = "!01";
    if (isRefusal(r))
        return ReplyFit::Whole;
    // "!" and "!0" are prefixes of the opening mark and wait for the rest.
    if (r.isEmpty() || r == "-" || (r.size() < open.size() && open.startsWith(r)))
        return ReplyFit::Partial;
    // A framed text is Whole only once it holds both marks and ends with the closing one. The
    // shortest case is "!00!01", at six characters.
    if (r.startsWith(open))
        return r.size() >= open.size() + close.size() && r.endsWith(close) ? ReplyFit::Whole
                                                                            : ReplyFit::Partial;
    // A frame mark inside a text that does not begin with it: another reply (or its tail) is in
    // front of a framed firmware text.
    if (r.indexOf(open) >= 0 || r.indexOf(close) >= 0)
        return ReplyFit::Wrong;
    // Text with no frame mark in it is taken as unframed firmware text.
    return ReplyFit::Open;
}

ReplyFit fitDiCounterFlags(QByteArrayView r)
{
    // The pattern is sixteen digit-and-blank pairs, 32 characters in all. A refusal or all 32
    // characters is Whole.
    constexpr QByteArrayView flags = "d d d d d d d d d d d d d d d d ";
    const ReplyFit fit = fitFixed({flags}, r);
    // The last blank is not needed to read the sixteenth flag.
    return fit == ReplyFit::Partial && r.size() == flags.size() - 1 ? ReplyFit::Open : fit;
}

// Twenty fields of six characters, each a right-aligned signed whole number.
ReplyFit fitAiOffsetRow(QByteArrayView r)
{
    constexpr qsizetype kFieldWidth = 6;
    constexpr qsizetype kFields = 20;
    if (isRefusal(r))
        return ReplyFit::Whole;
    if (r.size() > kFieldWidth * kFields)
        return ReplyFit::Wrong;
    // Every complete six-character field must parse as a number that fitNumber calls Open and must
    // not end in a blank. So "  -123" passes, while "  12  " and "      " are Wrong. A trailing
    // field that is still incomplete only needs to not be Wrong, and an empty reply is Partial.
    for (qsizetype from = 0; from < r.size(); from += kFieldWidth) {
        const QByteArrayView field = r.sliced(from, std::min(kFieldWidth, r.size() - from));
        const ReplyFit fit = fitNumber(field, false);
        const bool complete = field.size() == kFieldWidth;
        if (fit == ReplyFit::Wrong || (complete && (fit != ReplyFit::Open || field.endsWith(' '))))
            return ReplyFit::Wrong;
    }
    return r.size() == kFieldWidth * kFields ? ReplyFit::Whole : ReplyFit::Partial;
}

// "row start end enable": the row and the flag whole numbers, the addresses dotted.
ReplyFit fitIpFilterRow(QByteArrayView r)
{
    if (isRefusal(r))
        return ReplyFit::Whole;
    const QList<QByteArrayView> fields = [&] {
        QList<QByteArrayView> parts;
        qsizetype from = 0;
        // The reply is split at every single blank, so two blanks in a row produce an empty field.
        for (qsizetype i = 0; i <= r.size(); ++i) {
            if (i == r.size() || r[i] == ' ') {
                parts.append(r.sliced(from, i - from));
                from = i + 1;
            }
        }
        return parts;
    }();
    if (fields.size() > 4)
        return ReplyFit::Wrong;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QByteArrayView f = fields[i];
        const bool last = i == fields.size() - 1;
        // Fields 1 and 2 are the start and end addresses and may hold dots. Fields 0 and 3 must be
        // digits only. An empty field is accepted only as the last one, where more input is still
        // expected.
        const bool address = i == 1 || i == 2;
        const bool ok = std::all_of(f.begin(), f.end(), [&](char c) { return isDigit(c) || (address && c == '.'); });
        if (!ok || (f.isEmpty() && !last))
            return ReplyFit::Wrong;
    }
    if (fields.size() < 4 || fields[3].isEmpty())
        return ReplyFit::Partial;
    return fields[3].size() == 1 ? ReplyFit::Whole : ReplyFit::Wrong;
}

ReplyForm numberedForm(int code)
{
    using namespace console_code;
    // A code that decodeAxis recognises is settled before the table is read. If its enable is set,
    // the reply is a digit; otherwise it is a whole number.
    if (const auto axis = decodeAxis(code))
        return axis->enable ? ReplyForm::Digit : ReplyForm::Integer;
    static constexpr struct
    {
        CodeRange range;
        ReplyForm form;
    } table[] = {
        {kIdName, ReplyForm::ModelName},
        {kTotalSlot, ReplyForm::Digit},
        {kIdNameReal, ReplyForm::ModelName},
        {kFirmware, ReplyForm::Firmware},
        {kSetRangeCodeOrAxis, ReplyForm::Acknowledgement},
        {kModbusLibVersion, ReplyForm::Version},
        {kModbusLibDate, ReplyForm::Date},
        {kTcpIpLibVersion, ReplyForm::Version},
        {kTcpIpLibDate, ReplyForm::Date},
        {kNetId, ReplyForm::Integer},
        {kReadCjc, ReplyForm::Decimal},
        {kSetCjc, ReplyForm::Acknowledgement},
        {kReadCjcStatus, ReplyForm::Digit},
        {kSetCjcStatus, ReplyForm::Acknowledgement},
        {kGetAiOffset, ReplyForm::AiOffsetRow},
        {kGetFreeze, ReplyForm::FreezeFlags},
        {kSetAiOffset, ReplyForm::Acknowledgement},
        {kSetFreeze, ReplyForm::Acknowledgement},
        {kCounterConfig, ReplyForm::CounterConfig},
        {kSetCounter, ReplyForm::Acknowledgement},
        {kSetCounterDefault, ReplyForm::Acknowledgement},
        {kDiCounterEnable, ReplyForm::DiCounterFlags},
        {kSetDiCounterEnable, ReplyForm::Acknowledgement},
        {kGet3550Config, ReplyForm::HexInteger},
        {kSet3550Config, ReplyForm::Acknowledgement},
        {kDiCounterEnable2, ReplyForm::DiCounterFlags},
        {kGetIpFilterRow, ReplyForm::IpFilterRow},
        {kSetIpFilterRow, ReplyForm::Acknowledgement},
        {kGetIpFilterActive, ReplyForm::Digit},
        {kSetIpFilterActive, ReplyForm::Acknowledgement},
        {kRangeCode.range, ReplyForm::RangeCode},
        {kAoPowerOnEcho.range, ReplyForm::Integer},
        {kAoSafeEcho.range, ReplyForm::Integer},
        {kDoPowerOnEcho, ReplyForm::Integer},
        {kDoSafeEcho, ReplyForm::Integer},
    };
    // The table is searched in order, and the first entry whose range holds the code decides the
    // form. Codes that no entry holds get Free.
    for (const auto &entry : table) {
        if (entry.range.holds(code))
            return entry.form;
    }
    return ReplyForm::Free;
}

} // namespace

ReplyForm replyFormOf(const QString &pendingCode)
{
    namespace code = console_code;
    // The entries hold references to the code constants, so those constants must live as long as
    // this static table.
    static const struct
    {
        const QString &code;
        ReplyForm form;
    } words[] = {
        {code::kGetFilter, ReplyForm::Integer},     {code::kSetFilter, ReplyForm::Integer},
        {code::kController, ReplyForm::ControllerName}, {code::kKelvix, ReplyForm::Free},
        {code::kPortlane, ReplyForm::Free},         {code::kIOLibDate, ReplyForm::Date},
        {code::kIOLibVersion, ReplyForm::Version},
    };
    // Named words are compared exactly, before any attempt to read the code as a number.
    for (const auto &word : words) {
        if (pendingCode == word.code)
            return word.form;
    }
    bool isNumber = false;
    const int number = pendingCode.toInt(&isNumber);
    // A code that is neither a known word nor an integer is answered as free text.
    return isNumber ? numberedForm(number) : ReplyForm::Free;
}

ReplyFit fitOf(ReplyForm form, QByteArrayView r)
{
    switch (form) {
    case ReplyForm::Free: return fitText(r);
    case ReplyForm::ControllerName: return fitControllerName(r);
    case ReplyForm::ModelName: return fitModelName(r);
    case ReplyForm::Acknowledgement: return fitAcknowledgement(r);
    case ReplyForm::Digit: return fitFixed({"d"}, r);
    case ReplyForm::Integer: return fitNumber(r, false);
    case ReplyForm::Decimal: return fitNumber(r, true);
    case ReplyForm::HexInteger: return fitHex(r);
    case ReplyForm::RangeCode: return fitRangeCode(r);
    case ReplyForm::Version: return fitFixed({"d.d.d"}, r);
    // The three date patterns cover a one-digit day, a two-digit day and a one-digit day padded
    // with an extra blank.
    case ReplyForm::Date: return fitFixed({"aaa d dddd", "aaa dd dddd", "aaa  d dddd"}, r);
    case ReplyForm::Firmware: return fitFirmware(r);
    case ReplyForm::FreezeFlags: return fitFixed({"d d"}, r);
    case ReplyForm::CounterConfig: return fitFixed({"d d d dddddd"}, r);
    case ReplyForm::DiCounterFlags: return fitDiCounterFlags(r);
    case ReplyForm::AiOffsetRow: return fitAiOffsetRow(r);
    case ReplyForm::IpFilterRow: return fitIpFilterRow(r);
    }
    // This is reached only for a value outside the listed forms, which never fits.
    return ReplyFit::Wrong;
}

const char *replyFormName(ReplyForm form)
{
    switch (form) {
    case ReplyForm::Free: return "text";
    case ReplyForm::ControllerName: return "controller name";
    case ReplyForm::ModelName: return "model name";
    case ReplyForm::Acknowledgement: return "acknowledgement";
    case ReplyForm::Digit: return "one digit";
    case ReplyForm::Integer: return "whole number";
    case ReplyForm::Decimal: return "number";
    case ReplyForm::HexInteger: return "hexadecimal number";
    case ReplyForm::RangeCode: return "range code";
    case ReplyForm::Version: return "version d.d.d";
    case ReplyForm::Date: return "date";
    case ReplyForm::Firmware: return "firmware text";
    case ReplyForm::FreezeFlags: return "freeze flags";
    case ReplyForm::CounterConfig: return "counter settings";
    case ReplyForm::DiCounterFlags: return "sixteen flags";
    case ReplyForm::AiOffsetRow: return "row of offsets";
    case ReplyForm::IpFilterRow: return "whitelist row";
    }
    // Like fitOf, this returns a placeholder for a value outside the listed forms.
    return "?";
}

} // namespace rigwell::link_ethernet
