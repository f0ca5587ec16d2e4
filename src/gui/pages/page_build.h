#pragma once

#include "core/app/core_context.h"
#include "core/app/display_scale.h"

#include <QString>

#include <optional>

namespace rigwell::gui {

// What every page build reads: the shared services and state, the slot, the model text from the
// slot button's Tag (not ModuleName) and the checked display scale (none: values keep their
// texts).
struct PageBuild
{
    CoreContext &ctx;
    int slot = 0;
    QString model;
    std::optional<app::DisplayScale> scale;

    const state::ControllerState &state() const { return ctx.state; }
};

} // namespace rigwell::gui
