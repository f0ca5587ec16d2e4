// The form of a whole console reply per pending code: when the link may hand a reply on at once,
// when it must wait, and what it never stores.

#include "core/link_ethernet/console_codes.h"
#include "core/link_ethernet/console_reply_form.h"

#include <gtest/gtest.h>

using namespace rigwell::link_ethernet;

namespace {

const char *fitName(ReplyFit fit)
{
    switch (fit) {
    case ReplyFit::Whole: return "Whole";
    case ReplyFit::Open: return "Open";
    case ReplyFit::Pending: return "Pending";
    case ReplyFit::Partial: return "Partial";
    case ReplyFit::Wrong: return "Wrong";
    }
    return "?";
}

TEST(ConsoleReplyForm, EachPendingCodeHasTheFormOfItsReply)
{
    namespace code = console_code;
    const struct
    {
        QString code;
        ReplyForm form;
    } cases[] = {
        {code::kController, ReplyForm::ControllerName},
        {code::kKelvix, ReplyForm::Free},
        {code::kIOLibDate, ReplyForm::Date},
        {code::kGetFilter, ReplyForm::Integer},
        {QString::number(code::kModbusLibVersion.code()), ReplyForm::Version},
        {QString::number(code::kTotalSlot.code()), ReplyForm::Digit},
        {QString::number(code::kIdName.code(7)), ReplyForm::ModelName},
        {QString::number(code::kRangeCode.code(8, 0)), ReplyForm::RangeCode},
        {QString::number(code::axisModeCode(2, 1)), ReplyForm::Integer},
        {QString::number(code::axisEnableCode(2, 1)), ReplyForm::Digit},
        {QString::number(code::counterConfigCode(7, 7)), ReplyForm::CounterConfig},
        {QString::number(code::kGetAiOffset.code(3)), ReplyForm::AiOffsetRow},
        {QString::number(code::kGetIpFilterRow.code(5)), ReplyForm::IpFilterRow},
        {QString::number(code::kSetIpFilterRow.code(5)), ReplyForm::Acknowledgement},
        {QString::number(code::kDoSafeEcho.code(7)), ReplyForm::Integer},
        {QStringLiteral("2000"), ReplyForm::Free},
        {QStringLiteral("Unknown"), ReplyForm::Free},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(replyFormOf(c.code), c.form) << replyFormName(replyFormOf(c.code));
    }
}

TEST(ConsoleReplyForm, TheBytesSoFarAreWholeOpenPendingPartialOrWrong)
{
    using F = ReplyForm;
    using R = ReplyFit;
    const struct
    {
        ReplyForm form;
        const char *reply;
        ReplyFit fit;
    } cases[] = {
        // The refusal is whole wherever no longer reply starts with it.
        {F::Version, "-1", R::Whole},
        {F::Integer, "-1", R::Open},
        {F::Version, "-", R::Partial},
        // Fixed widths: whole at their length, a start waits, anything else never fits.
        {F::Version, "1.7.6", R::Whole},
        {F::Version, "1", R::Partial},
        {F::Version, "1.7.", R::Partial},
        {F::Version, "1.7.6 ", R::Wrong},
        {F::Version, "v1.7.6", R::Wrong},
        {F::Date, "aug 28 2024", R::Whole},
        {F::Date, "Feb 1 2024", R::Whole},
        {F::Date, "Feb  1 2024", R::Whole},
        {F::Date, "Feb 1 20", R::Partial},
        {F::Date, "Feb 1 2024X", R::Wrong},
        {F::FreezeFlags, "0 1", R::Whole},
        {F::FreezeFlags, "0 ", R::Partial},
        {F::FreezeFlags, "01", R::Wrong},
        {F::CounterConfig, "3 1 0 001005", R::Whole},
        {F::CounterConfig, "3 1 0 0010", R::Partial},
        {F::CounterConfig, "3 1 0 00100X", R::Wrong},
        {F::DiCounterFlags, "1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0 ", R::Whole},
        {F::DiCounterFlags, "1 0 1 0 1 0 1 0 1 0 1 0 1 0 1 0", R::Open},
        {F::DiCounterFlags, "1 0 1 0 1 0 1", R::Partial},
        {F::AiOffsetRow, "    12   -17", R::Partial},
        {F::AiOffsetRow, "    12 -17  ", R::Wrong},
        {F::IpFilterRow, "2 10.0.0.1 10.0.0.9 1", R::Whole},
        {F::IpFilterRow, "2 10.0.0.1 10.0.", R::Partial},
        {F::IpFilterRow, "2 10.0.0.1 10.0.0.9 12", R::Wrong},
        {F::IpFilterRow, "ok", R::Wrong},
        {F::Firmware, "!00v1.05!01", R::Whole},
        {F::Firmware, "!00v1.0", R::Partial},
        {F::Firmware, "!0", R::Partial},
        // Text without the frame is any text; a frame behind other text is two replies.
        {F::Firmware, "v1.05", R::Open},
        {F::Firmware, "SE!00v1.05!01", R::Wrong},
        {F::Firmware, "v1.05!01", R::Wrong},
        // A range code is two digits; "FF" may be the start of "FFFF" (none).
        {F::RangeCode, "1A", R::Whole},
        {F::RangeCode, "1", R::Partial},
        {F::RangeCode, "FF", R::Open},
        {F::RangeCode, "FFFF", R::Whole},
        {F::RangeCode, "1AG", R::Wrong},
        {F::Digit, "8", R::Whole},
        {F::Digit, "84", R::Wrong},
        {F::Acknowledgement, "0", R::Whole},
        {F::Acknowledgement, "-", R::Partial},
        {F::Acknowledgement, "busy", R::Open},
        // Widths the form cannot tell wait for the quiet line.
        {F::Integer, " 17 ", R::Open},
        {F::Integer, "0", R::Whole},
        {F::Integer, "1 7", R::Wrong},
        {F::Decimal, "25.50", R::Open},
        {F::Decimal, "0", R::Open},
        {F::HexInteger, "3F", R::Open},
        {F::HexInteger, "3G", R::Wrong},
        {F::Free, "Kelvix 2.3.1", R::Open},
        {F::Free, "", R::Partial},
        // Models the catalogue knows end where no longer known model goes on.
        {F::ModelName, "3580", R::Whole},
        {F::ModelName, "3517-SE", R::Whole},
        {F::ModelName, "34017", R::Open},
        {F::ModelName, "34", R::Pending},
        {F::ModelName, "3517-S", R::Pending},
        {F::ModelName, "9999", R::Open},
        {F::ControllerName, "10Q3KE8 4", R::Open},
        {F::ControllerName, "10Q3K", R::Partial},
        {F::ControllerName, "10Q3KE8", R::Partial},
        {F::ControllerName, "4986", R::Open},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(replyFormName(c.form)) + " \"" + c.reply + '"');
        EXPECT_STREQ(fitName(fitOf(c.form, QString::fromLatin1(c.reply))), fitName(c.fit));
    }
}

} // namespace
