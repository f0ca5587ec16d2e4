#pragma once

#include "core/platform/number_text.h"

#include <optional>

#include <QString>

#include <cstdint>

namespace rigwell::link_ethernet {

// Reasons a console reply cannot be used, as the status line names them.
inline const QString kTypeMismatch = QStringLiteral("Type mismatch");
inline const QString kOverflow = QStringLiteral("Overflow");
inline const QString kOutOfRange = QStringLiteral("Subscript out of range");

// A value read from reply text, or the reason it could not be read.
template <typename T>
struct Converted
{
    T value{};
    QString error;   // empty when the value is good
    bool ok() const { return error.isEmpty(); }
};

using platform::roundHalfEven;

// "integer of a text": the whole text (blanks around it allowed) as a number, rounded, that must
// fit a signed 16-bit integer.
Converted<std::int16_t> integerOf(const QString &text);

// "hex integer of a text": hexadecimal digits (blanks around them allowed) as a signed 16-bit
// number (FFFF gives -1) or as a signed 32-bit number (FFFFFFFF gives -1).
Converted<std::int16_t> hexInteger16(const QString &text);
Converted<std::int32_t> hexInteger32(const QString &text);

using platform::leadingNumber;

// The leading number rounded, that must lie in [low, high]; Overflow otherwise.
Converted<std::int64_t> leadingInteger(const QString &text, std::int64_t low, std::int64_t high);

// Characters `first` to `first + count - 1` of `text`, counted from 1; what lies beyond the end
// is missing, not an error.
QString chars(const QString &text, int first, int count = 1);

// The version number of "vA.B.C": its 2nd, 4th and 6th characters must each be a digit.
Converted<int> strictVersionNumber(const QString &versionText);

// The controller name rules applied to the reply of "10": `name` and `com2Available` are changed
// as the first fitting rule says (rule 1 may leave both unchanged); carriage returns are then
// removed from the name.
void applyControllerNameRules(const QString &reply, QString &name, bool &com2Available);

// The controller type a name stands for: the gateway controller ("MBTCP_4E") for a name that
// begins with "Q-4" or "vKRT", else a controller with slots ("MBTCP_3E").
QString controllerTypeOfName(const QString &name);

} // namespace rigwell::link_ethernet
