#pragma once

#include "core/state/controller_state.h"

#include <QString>

#include <optional>

namespace rigwell::pages {

// Range code that marks a digital module on its first channel.
inline constexpr int kDigitalModuleCode = 0x40;
// Range codes of a 34082 channel: counter or frequency input.
inline constexpr int kCounterChannelCode = 0x50;
inline constexpr int kFrequencyChannelCode = 0x51;

// Slot buttons optSlot(0 To 7).

// True when `text` matches `pattern` whole, "?" standing for any one character and "*" for any
// run of characters (also none). Case-sensitive, like every comparison of model texts.
bool matchesPattern(const QString &text, const QString &pattern);

// The page families of the module settings pages.
enum class PageFamily {
    Analog,      // fmeRangeCode
    Counter,     // fme3580: 3580, 3584, 34084
    Encoder,     // fme3590: 3590, 3593
    Module34082, // fme34082
    Digital,     // fmeDIO_Setting, fme3K_DI or fme3550, by the module
    NoModule,    // fmeNoModule: empty slot, communication modules, anything else
};

// The page of a slot's module: first match of the model and the range code of its first channel.
PageFamily choosePageFamily(const QString &model, int firstRangeCode);

// The counter page's version gate: 3580 needs Modbus library 131, 3584 I/O library 160, 34084
// I/O library 170. False for any other model.
bool counterPageSupported(const QString &model, const state::ControllerState &state);

// What a page build does with the three page buttons of the analog frame; unset: left as is.
struct PageButtons
{
    std::optional<bool> cmdDOPage;
    std::optional<bool> cmdAIPage;
    std::optional<bool> cmd34KDIOPage;
};
PageButtons pageButtonsFor(PageFamily family, const QString &model);

// Modules of the analog family with digital channels of their own, reached by a page button.
bool hasAnalogDioPage(const QString &model);
// 34026P and 3526: six analog inputs, two outputs, two DI and two DO channels.
bool isMixedModel(const QString &model);

} // namespace rigwell::pages
