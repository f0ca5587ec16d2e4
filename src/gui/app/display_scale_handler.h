#pragma once

#include "core/app/display_scale.h"

class QWidget;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainMenus;
class MainToolbar;
struct MainWindowHooks;

// The three scale handlers (mnuScaleValue_Click, mnuScaleDecimal_Click,
// mnuScaleHexadecimal_Click): ScaleMode, the menu's check marks, the Scale button's picture, the
// Value column of the AI and AO tables, the AO power-on and safe captions, the current module
// page built again and config.ini Main/Scale.
class DisplayScaleHandler
{
public:
    DisplayScaleHandler(CoreContext &ctx, MainMenus &menus, MainToolbar &toolbar,
                        QWidget &mainWindow, MainWindowHooks &hooks);

    void choose(app::DisplayScale scale);
    // The Scale button: steps by the picture it shows.
    void step();

private:
    CoreContext &m_ctx;
    MainMenus &m_menus;
    MainToolbar &m_toolbar;
    QWidget &m_mainWindow;
    MainWindowHooks &m_hooks;
};

} // namespace rigwell::gui
