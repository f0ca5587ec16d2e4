/*
 * Maps between range codes and the texts shown in range combo boxes, per module model. Fixed
 * tables group model names and list runs of codes. RangeTextToCode tries the fixed-result models
 * first, then the 34026P channel split, then the candidate rules. It answers the first code whose
 * text in the caller's RangeText table equals the given text. rangeComboContent and
 * mixedRangeComboContent expand a rule's runs into combo items through the same table and choose
 * by position or by text. A model named in several groups is handled by the first rule that lists
 * it.
 */
#include "core/catalogue/range_codes.h"

#include "core/catalogue/fixed_text.h"

#include <array>
#include <span>
#include <string_view>

namespace rigwell::catalogue {

// Codes -1 to 255 are masked to a byte and padded to two hex digits, so -1 gives FF and 7 gives
// 07. Any other value is cast to 16 bits and printed unpadded: 256 gives 100 and -2 gives FFFE.
QString rangeCodeText(int code)
{
    if (code < -1 || code > 0xFF)
        return QString::number(quint16(code), 16).toUpper();
    return QStringLiteral("%1").arg(code & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}


namespace {

using std::string_view_literals::operator""sv;
using Models = std::span<const std::string_view>;

constexpr int kCode4To20mA = 0x31;   // text shown for 4 to 20 mA
constexpr int kCode4To20mAIn = 0x07; // code the voltage-and-current inputs report for it

// Codes from `first` to `last`, ascending. `yields`, when set, is the code answered for a match
// in place of the code whose text matched (4 to 20 mA inputs: the text of 31 gives 07).
struct CodeRun
{
    int first;
    int last;
    int yields = -1;
};
using Runs = std::span<const CodeRun>;

// A one-code run that matches the text of 31 but answers 07, for the 4 to 20 mA inputs.
constexpr CodeRun k4To20AsInput{kCode4To20mA, kCode4To20mA, kCode4To20mAIn};

// ---- Model groups ----------------------------------------------------------------------------

constexpr std::array m34005{"34005"sv};
constexpr std::array m34013{"34013"sv};
constexpr std::array m34015{"34015"sv};
constexpr std::array m3515{"3515"sv, "3515-12"sv};
constexpr std::array m34016{"34016"sv};
constexpr std::array m3517{"3517"sv, "3517-SE"sv, "3514"sv, "3514-SE"sv, "3517HS-SE"sv};
constexpr std::array m34017A5{"34017-A5"sv};
constexpr std::array m34017RC{"34017RC"sv};
// The fill group leaves out 34017Z-SE, which has its own fill rule; the code group includes it, so
// both lookups cover that model.
constexpr std::array m34017Fill{"34017"sv, "34017D"sv, "34017D-SE"sv, "34017R"sv, "34017Z"sv};
constexpr std::array m34017Code{"34017"sv,  "34017D"sv, "34017D-SE"sv,
                                "34017R"sv, "34017Z"sv, "34017Z-SE"sv};
constexpr std::array m34017ZSE{"34017Z-SE"sv};
constexpr std::array m34H17{"34H17"sv};
constexpr std::array m34018{"34018"sv, "34018Z"sv, "34018R"sv, "34018P"sv};
constexpr std::array m3518{"3518"sv, "3518-16"sv};
constexpr std::array m34019{"34019"sv, "34019Z"sv, "34019R"sv};
constexpr std::array m3526{"3526"sv};
constexpr std::array m3524U{"3524U"sv};
constexpr std::array m3524{"3524"sv};
constexpr std::array m34024{"34024"sv};
constexpr std::array m30To35Code{"3524U"sv, "34024"sv, "34024U"sv, "34028U"sv};
constexpr std::array m34028U{"34028U"sv, "34024U"sv};
constexpr std::array m34022{"34022"sv, "34026"sv};
constexpr std::array m34028{"34028"sv, "34028C"sv, "34024C"sv};
constexpr std::array m34028V{"34028V"sv};
constexpr std::array m34028V20{"34028V-20"sv};

constexpr std::string_view k3588 = "3588"sv;
constexpr std::string_view k34026P = "34026P"sv;

// ---- Code lists ------------------------------------------------------------------------------

constexpr std::array<CodeRun, 2> r34005{{{0x60, 0x6C}, {0x70, 0x77}}};
constexpr std::array<CodeRun, 3> r34013{{{0x20, 0x2A}, {0x2E, 0x2F}, {0x80, 0x82}}};
constexpr std::array<CodeRun, 2> r34015{{{0x20, 0x2F}, {0x80, 0x82}}};
constexpr std::array<CodeRun, 2> r3515{{{0x20, 0x2F}, {0x80, 0x87}}};
constexpr std::array<CodeRun, 1> r00To06{{{0x00, 0x06}}};
constexpr std::array<CodeRun, 1> r05To09{{{0x05, 0x09}}};
constexpr std::array<CodeRun, 1> r1BTo1C{{{0x1B, 0x1C}}};
constexpr std::array<CodeRun, 2> r34018{{{0x00, 0x06}, {0x0E, 0x19}}};
constexpr std::array<CodeRun, 1> r0ETo19{{{0x0E, 0x19}}};
constexpr std::array<CodeRun, 1> r30To35{{{0x30, 0x35}}};
constexpr std::array<CodeRun, 2> r30And33{{{0x30, 0x30}, {0x33, 0x33}}};
constexpr std::array<CodeRun, 1> r30To32{{{0x30, 0x32}}};
constexpr std::array<CodeRun, 1> r30To31{{{0x30, 0x31}}};

// Candidates of RangeTextToCode where they differ from the combo items.
constexpr std::array<CodeRun, 3> r34017RCCode{{{0x0D, 0x0D}, {0x1A, 0x1A}, k4To20AsInput}};
constexpr std::array<CodeRun, 3> r34017Code{{{0x08, 0x0D}, {0x1A, 0x1A}, k4To20AsInput}};
// firstMatch stops at the first code whose text matches. Where two codes share a text, the earlier
// one in the run wins: "+/- 1.0 V" gives 04, not 0A.
constexpr std::array<CodeRun, 2> r34019Code{{k4To20AsInput, {0x00, 0x1A}}};
constexpr std::array<CodeRun, 2> r34026PInCode{{{0x08, 0x1A}, k4To20AsInput}};
constexpr std::array<CodeRun, 2> r3526Code{{{0x05, 0x09}, {0x30, 0x30}}};

// Combo items where they differ from the candidates.
constexpr std::array<CodeRun, 3> r34017Fill{{{0x08, 0x0D}, {0x1A, 0x1A}, {0x31, 0x31}}};
constexpr std::array<CodeRun, 1> r34017ZSEFill{{{0x08, 0x0C}}};
constexpr std::array<CodeRun, 3> r34017RCFill{{{0x0D, 0x0D}, {0x1A, 0x1A}, {0x31, 0x31}}};
constexpr std::array<CodeRun, 7> r34019Fill{{{0x00, 0x06},
                                             {0x31, 0x31},
                                             {0x08, 0x09},
                                             {0x0C, 0x0C},
                                             {0x05, 0x05},
                                             {0x0E, 0x19},
                                             {0x1A, 0x1A}}};
constexpr std::array<CodeRun, 1> r31Only{{{0x31, 0x31}}};
constexpr std::array<CodeRun, 1> r32Only{{{0x32, 0x32}}};
constexpr std::array<CodeRun, 1> r36Only{{{0x36, 0x36}}};
constexpr std::array<CodeRun, 3> r34026PInFill{{{0x31, 0x31}, {0x08, 0x0D}, {0x1A, 0x1A}}};
constexpr std::array<CodeRun, 4> r3526InFill{
    {{0x08, 0x09}, {0x05, 0x05}, {0x07, 0x07}, {0x06, 0x06}}};
constexpr std::array<CodeRun, 2> r3526OutFill{{{0x08, 0x09}, {0x30, 0x30}}};

// ---- RangeTextToCode -------------------------------------------------------------------------

// Models that answer one code whatever the text (except one text on the 3588).
struct FixedResult
{
    std::string_view model;
    int result;
    std::string_view exceptText = {};
    int exceptResult = 0;
};
// The 3588 answers 1 unless the text is Burst Count, which gives 0, matching the positions of its
// two combo items. The other three models answer their single code whatever the text.
constexpr std::array<FixedResult, 4> kFixedResults{{
    {k3588, 1, "Burst Count"sv, 0},
    {"34H17"sv, kCode4To20mAIn},
    {"34028V"sv, 0x32},
    {"34028V-20"sv, 0x36},
}};

struct CandidateRule
{
    Models models;
    Runs candidates;
};
// Walked in order, and the first rule listing the model decides. A model found nowhere here, nor
// in kFixedResults, nor equal to 34026P gets 0.
constexpr std::array<CandidateRule, 17> kCandidateRules{{
    {m34005, r34005},
    {m34013, r34013},
    {m34015, r34015},
    {m3515, r3515},
    {m34016, r00To06},
    {m3526, r3526Code},
    {m3517, r05To09},
    {m34017A5, r1BTo1C},
    {m34017RC, r34017RCCode},
    {m34017Code, r34017Code},
    {m34018, r34018},
    {m3518, r0ETo19},
    {m34019, r34019Code},
    {m30To35Code, r30To35},
    {m3524, r30And33},
    {m34022, r30To32},
    {m34028, r30To31},
}};

// 34026P picks its list by channel.
constexpr Runs k34026PInputCandidates = r34026PInCode;
// Input channels (below 6) search 08 to 1A and then the 4 to 20 mA run; output channels search 30
// to 35.
constexpr Runs k34026POutputCandidates = r30To35;

// ---- FillRangeCombo --------------------------------------------------------------------------

struct FillRule
{
    Models models;
    Runs items;
    int defaultPosition;       // chosen for code 0, which stands for "no code"
    bool show07As31 = false;   // code 07 is shown with the text of 31 (4 to 20 mA input)
    bool fixedPosition = false; // position 0 whatever the code
};
// Positions count in item order. For example, 3517 with code 0 selects item 3, which is code 08 in
// the run 05 to 09. The three fixedPosition models each show a single item.
constexpr std::array<FillRule, 22> kFillRules{{
    {m34005, r34005, 0},
    {m34013, r34013, 0},
    {m34015, r34015, 0},
    {m3515, r3515, 0},
    {m34016, r00To06, 0},
    {m3517, r05To09, 3},
    {m34017A5, r1BTo1C, 0},
    {m34017Fill, r34017Fill, 0, true},
    {m34017ZSE, r34017ZSEFill, 0},
    {m34017RC, r34017RCFill, 0, true},
    {m34H17, r31Only, 0, false, true},
    {m34018, r34018, 5},
    {m3518, r0ETo19, 1},
    {m34019, r34019Fill, 0, true},
    {m3524U, r30To35, 1},
    {m3524, r30And33, 1},
    {m34024, r30To35, 2},
    {m34022, r30To32, 0},
    {m34028, r30To31, 0},
    {m34028U, r30To35, 0},
    {m34028V, r32Only, 0, false, true},
    {m34028V20, r36Only, 0, false, true},
}};

// The 3588 offers two modes, not ranges; its code is the position.
constexpr std::array k3588Items{"Burst Count"sv, "Continous"sv};

// ---- FillMixedRangeCombo ---------------------------------------------------------------------

struct MixedRule
{
    std::string_view model;
    Runs inputs;
    Runs outputs;
    bool inputs07As31;
};
// 34026P inputs show 31 first so that a held 07 can appear as the 4 to 20 mA text. 3526 inputs
// list 07 as its own text and keep it.
constexpr std::array<MixedRule, 2> kMixedRules{{
    {k34026P, r34026PInFill, r30To35, true},
    {"3526"sv, r3526InFill, r3526OutFill, false},
}};

// ---- Helpers ---------------------------------------------------------------------------------

bool sameName(const QString &name, std::string_view fixed)
{
    // An exact, case-sensitive comparison.
    return name == latin1View(fixed);
}

bool listed(const QString &model, Models models)
{
    for (const std::string_view m : models)
        if (sameName(model, m))
            return true;
    return false;
}

bool isInputChannel(int channel)
{
    // Negative channels count as inputs, since only channels from 6 upward are outputs.
    return channel < kMixedFirstOutputChannel;
}

// Adds one item per code of each run, in run order. An unfilled code still adds an empty item, so
// positions stay aligned with codes.
QStringList itemTexts(const RangeTextTable &texts, Runs runs)
{
    QStringList items;
    for (const CodeRun &run : runs)
        for (int code = run.first; code <= run.last; ++code)
            items << rangeTextAt(texts, code);
    return items;
}

state::Integer firstMatch(const RangeTextTable &texts, Runs runs, const QString &rangeText)
{
    for (const CodeRun &run : runs)
        for (int code = run.first; code <= run.last; ++code)
            if (rangeTextAt(texts, code) == rangeText)
                return static_cast<state::Integer>(run.yields >= 0 ? run.yields : code);
    return 0;
}

// The choice for a code shown by its text; a code outside the table selects nothing.
void selectByText(RangeComboFill &fill, const RangeTextTable &texts, int code, bool show07As31)
{
    // Codes outside 0 to 256 leave select at Nothing.
    if (!isRangeTextIndex(code))
        return;
    fill.select = RangeComboFill::Select::Text;
    // With show07As31, a held 07 selects the text of 31, which is the item those lists carry in
    // its place.
    fill.text = rangeTextAt(texts, (show07As31 && code == kCode4To20mAIn) ? kCode4To20mA : code);
}

} // namespace

state::Integer RangeTextToCode(const RangeTextTable &texts, const QString &model,
                               const QString &rangeText, int channel)
{
    // Fixed-result models answer without consulting the text table.
    for (const FixedResult &fixed : kFixedResults) {
        if (!sameName(model, fixed.model))
            continue;
        if (!fixed.exceptText.empty() && sameName(rangeText, fixed.exceptText))
            return static_cast<state::Integer>(fixed.exceptResult);
        return static_cast<state::Integer>(fixed.result);
    }
    // 34026P is checked before the rules because its candidate list depends on the channel.
    if (sameName(model, k34026P))
        return firstMatch(texts,
                          isInputChannel(channel) ? k34026PInputCandidates
                                                  : k34026POutputCandidates,
                          rangeText);
    for (const CandidateRule &rule : kCandidateRules)
        if (listed(model, rule.models))
            return firstMatch(texts, rule.candidates, rangeText);
    return 0;
}

RangeComboFill rangeComboContent(const RangeTextTable &texts, const QString &model, int code)
{
    RangeComboFill fill;
    // The 3588 items are mode names, not table texts. Code 0 or 1 selects that position; any other
    // code leaves nothing chosen.
    if (sameName(model, k3588)) {
        for (const std::string_view item : k3588Items)
            fill.items << toQString(item);
        if (code >= 0 && code < fill.items.size()) {
            fill.select = RangeComboFill::Select::Position;
            fill.position = code;
        }
        return fill;
    }
    for (const FillRule &rule : kFillRules) {
        if (!listed(model, rule.models))
            continue;
        fill.items = itemTexts(texts, rule.items);
        // Code 0 means no code, so the rule's default position is chosen. Fixed-position models
        // always take item 0.
        if (rule.fixedPosition || code == 0) {
            fill.select = RangeComboFill::Select::Position;
            fill.position = rule.fixedPosition ? 0 : rule.defaultPosition;
        } else {
            selectByText(fill, texts, code, rule.show07As31);
        }
        return fill;
    }
    // An unlisted model ends with no items and Select::Nothing.
    return fill;
}

RangeComboFill mixedRangeComboContent(const RangeTextTable &texts, const QString &model,
                                      int channel, int code)
{
    RangeComboFill fill;
    for (const MixedRule &rule : kMixedRules) {
        if (!sameName(model, rule.model))
            continue;
        // Unlike rangeComboContent, code 0 is selected by its text here too; it has no default
        // position.
        const bool input = isInputChannel(channel);
        fill.items = itemTexts(texts, input ? rule.inputs : rule.outputs);
        // Only input channels of a model whose rule sets inputs07As31 show 07 as 31.
        selectByText(fill, texts, code, input && rule.inputs07As31);
        return fill;
    }
    return fill;
}

} // namespace rigwell::catalogue
