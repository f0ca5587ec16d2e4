#pragma once

#include "core/app/display_scale.h"

#include <QObject>

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

class MainMenus;
class MainToolbar;

// The window's side of the display scale: the three scale handlers (mnuScaleValue_Click,
// mnuScaleDecimal_Click, mnuScaleHexadecimal_Click) and the Scale button run the core's choice
// (app::chooseDisplayScale); the menu's check marks and the button's picture show what core
// announces.
class DisplayScaleHandler : public QObject
{
    Q_OBJECT
public:
    DisplayScaleHandler(CoreContext &ctx, MainMenus &menus, MainToolbar &toolbar, QObject *parent = nullptr);

    void choose(app::DisplayScale scale);
    // The Scale button: steps by the picture it shows.
    void step();

private:
    void show(app::DisplayScale scale, int picture);

    CoreContext &m_ctx;
    MainMenus &m_menus;
    MainToolbar &m_toolbar;
};

} // namespace rigwell::gui
