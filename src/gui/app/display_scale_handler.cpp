/*
 * Ties the window's scale controls to core: menu picks and the Scale button call
 * app::chooseDisplayScale, and displayScaleShown sets the menu check marks and the button picture,
 * so the view follows what core announces.
 */
#include "gui/app/display_scale_handler.h"

#include "core/app/core_context.h"
#include "gui/app/main_menus.h"
#include "gui/app/main_toolbar.h"

#include <QAction>

namespace rigwell::gui {

DisplayScaleHandler::DisplayScaleHandler(CoreContext &ctx, MainMenus &menus, MainToolbar &toolbar, QObject *parent)
    : QObject(parent), m_ctx(ctx), m_menus(menus), m_toolbar(toolbar)
{
    connect(&ctx.events, &app::ControllerEvents::displayScaleShown, this, &DisplayScaleHandler::show);
}

void DisplayScaleHandler::choose(app::DisplayScale scale) { app::chooseDisplayScale(m_ctx, scale); }

void DisplayScaleHandler::step()
{
    // The next scale is derived from the picture the button shows now, not from a stored scale.
    choose(app::nextScaleForPicture(m_toolbar.picture(MainToolbar::kScale)));
}

void DisplayScaleHandler::show(app::DisplayScale scale, int picture)
{
    m_menus.mnuScaleValue()->setChecked(scale == app::DisplayScale::Value);
    m_menus.mnuScaleDecimal()->setChecked(scale == app::DisplayScale::Decimal);
    m_menus.mnuScaleHexadecimal()->setChecked(scale == app::DisplayScale::Hexadecimal);
    m_toolbar.setPicture(MainToolbar::kScale, picture);
}

} // namespace rigwell::gui
