#pragma once

#include <QByteArrayView>
#include <QString>

// The form of a whole console reply, per pending code. The console has no end marker, so the
// link ends a reply as soon as its form says it is whole and the reply handler takes only what
// fits; both ask here.
namespace rigwell::link_ethernet {

enum class ReplyForm {
    Free,            // any text (the OS and virtual-COM versions)
    ControllerName,  // any text; the "10Q3KE" family has at least its 9 characters
    ModelName,       // a model name; a known one is whole unless a longer one starts with it
    Acknowledgement, // "0" or "-1"; another text is shown as it came
    Digit,           // one digit ("19!TotalSlot", flags)
    Integer,         // a decimal whole number, blanks around it allowed
    Decimal,         // a decimal number with an optional fraction
    HexInteger,      // hexadecimal digits ("19!Get3550Config")
    RangeCode,       // two hexadecimal digits, or four ("FFFF")
    Version,         // "d.d.d"
    Date,            // "Mmm d yyyy" or "Mmm dd yyyy"
    Firmware,        // "!00" text "!01"
    FreezeFlags,     // "d d"
    CounterConfig,   // "d d d ddddd d"
    DiCounterFlags,  // sixteen "d " fields (the last blank may be missing)
    AiOffsetRow,     // twenty right-aligned 6-character numbers
    IpFilterRow,     // "row start end enable"
};

// How far the bytes gathered so far fit their form.
enum class ReplyFit {
    Whole,    // complete, and nothing more can belong to it
    Open,     // complete as it is, but more may still belong to it: the quiet time decides
    Pending,  // the start of a longer known reply: waits the gap time for the rest, else unfit
    Partial,  // the start of a reply of this form, not yet a reply
    Wrong,    // can never become a reply of this form
};

// "-1", the controller's refusal, is whole in every form that cannot go on from it.
ReplyForm replyFormOf(const QString &pendingCode);
ReplyFit fitOf(ReplyForm form, QByteArrayView reply);
inline ReplyFit fitOf(ReplyForm form, const QString &reply)
{
    const QByteArray bytes = reply.toLatin1();
    return fitOf(form, QByteArrayView(bytes));
}

// Whether a reply of this fit may be taken as it stands (complete, or likely so).
inline bool canStand(ReplyFit fit)
{
    return fit == ReplyFit::Whole || fit == ReplyFit::Open || fit == ReplyFit::Pending;
}

// Whether a reply, as it stands, may be stored for its code.
inline bool isWholeReply(ReplyForm form, const QString &reply)
{
    return canStand(fitOf(form, reply));
}

// Forms that take any text: nothing in front of such a reply can be told from the reply.
inline bool takesAnyText(ReplyForm form)
{
    return form == ReplyForm::Free || form == ReplyForm::ControllerName;
}

// Whether a reply's form proves nothing of its text: free text, or a module name or firmware text
// that only the quiet time ended (a model a longer one starts with or the catalogue does not know,
// a firmware text without its frame). Such a text is kept only as one answer: whole, and, when it
// needed a second asking, the same both times.
inline bool isAnyText(ReplyForm form, QByteArrayView reply)
{
    if (takesAnyText(form))
        return true;
    return (form == ReplyForm::ModelName || form == ReplyForm::Firmware) && fitOf(form, reply) == ReplyFit::Open;
}

const char *replyFormName(ReplyForm form);

} // namespace rigwell::link_ethernet
