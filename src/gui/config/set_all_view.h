#pragma once

#include "core/config/set_all.h"

#include <QObject>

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
    SetAllView(config::SetAll &setAll, ModulePages &pages, QObject *parent = nullptr);

    // The page's rows and boxes as Set All reads them.
    config::SetAllPage pageInput() const;

private:
    config::SetAll &m_setAll;
    AnalogPage &m_page;
};

} // namespace rigwell::gui
