#pragma once

#include "core/config/set_all.h"

#include <QObject>

#include <functional>

namespace rigwell::gui {

class AnalogPage;
class ModulePages;

// Set All of the analog page: hands core what the page holds and shows the refilled AO boxes.
// Plugs SetAllTCP and SetAllMBRTU into the page hooks (the page's button calls them inside the
// busy lock).
class SetAllView : public QObject
{
    Q_OBJECT
public:
    // `checkedScale` tells which Scale menu item carries the check mark.
    using CheckedScale = std::function<app::DisplayScale()>;
    SetAllView(config::SetAll &setAll, ModulePages &pages, CheckedScale checkedScale,
               QObject *parent = nullptr);

    // The page's rows, boxes and the checked scale as Set All reads them.
    config::SetAllPage pageInput() const;

private:
    config::SetAll &m_setAll;
    AnalogPage &m_page;
    CheckedScale m_checkedScale;
};

} // namespace rigwell::gui
