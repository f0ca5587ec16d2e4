#pragma once

#include "core/state/controller_state.h"

#include <QString>

namespace rigwell::catalogue {

// Series code of the 34-series I/O modules in the serial controller's module list.
inline constexpr int kSeries34 = 34;

// The model name of a module from the id and series code that the serial controller reports.
// Every id gives a name; what an id of 0 or below means is for the caller to decide.
QString GetModuleName(state::Integer moduleId, state::Integer series);

} // namespace rigwell::catalogue
