#pragma once

#include "core/config/set_all.h"

#include <QObject>

namespace rigwell {
class CoreContext;
}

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
    SetAllView(CoreContext &ctx, config::SetAll &setAll, ModulePages &pages, QObject *parent = nullptr);

    // The page's rows and boxes as Set All reads them.
    config::SetAllPage pageInput() const;

private:
    // A Set All starts only when no other flow runs.
    void run(bool serial);

    CoreContext &m_ctx;
    config::SetAll &m_setAll;
    AnalogPage &m_page;
};

} // namespace rigwell::gui
