#include "gui/app/display_scale_handler.h"

#include "core/app/app_settings.h"
#include "core/app/core_context.h"
#include "gui/app/control_text.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"
#include "gui/app/main_window_hooks.h"

#include <QAction>
#include <QWidget>

namespace rigwell::gui {

DisplayScaleHandler::DisplayScaleHandler(CoreContext &ctx, MainMenus &menus, MainToolbar &toolbar,
                                         QWidget &mainWindow, MainWindowHooks &hooks)
    : m_ctx(ctx), m_menus(menus), m_toolbar(toolbar), m_mainWindow(mainWindow), m_hooks(hooks)
{
}

void DisplayScaleHandler::choose(app::DisplayScale scale)
{
    const app::ScaleRow &row = app::scaleRow(scale);
    state::ControllerState &s = m_ctx.state;

    s.ScaleMode = state::Integer(row.scaleMode);
    m_menus.mnuScaleValue()->setChecked(scale == app::DisplayScale::Value);
    m_menus.mnuScaleDecimal()->setChecked(scale == app::DisplayScale::Decimal);
    m_menus.mnuScaleHexadecimal()->setChecked(scale == app::DisplayScale::Hexadecimal);
    m_toolbar.setPicture(MainToolbar::kScale, row.picture);
    emit m_ctx.events.valueHeaderShown(QLatin1String(row.header));
    if (s.IOLibVersionNum >= state::version::kIoWatchdogAndPowerOnSafe) {
        const QString section = QStringLiteral("ModuleSettings");
        const QString powerOn = m_ctx.Lng_Getkey(section, QLatin1String(row.powerOnKey));
        const QString safe = m_ctx.Lng_Getkey(section, QLatin1String(row.safeKey));
        emit m_ctx.events.aoValueCaptionsShown(powerOn, safe);
    }
    if (s.ControllerType == state::kTypeSlotController && m_hooks.optSlot_Click)
        m_hooks.optSlot_Click(s.CurrentSlot);
    m_ctx.iniConfig.WriteKey(app::kSectionMain, app::kKeyScale, QLatin1String(row.configText));
}

void DisplayScaleHandler::step()
{
    choose(app::nextScaleForPicture(m_toolbar.picture(MainToolbar::kScale)));
}

} // namespace rigwell::gui
