#include "gui/resources/resources.h"

#include "gui/widgets/app_font.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerRigwellResources() { Q_INIT_RESOURCE(rigwell); }

namespace rigwell::gui {

void initResources()
{
    static const bool registered = [] {
        registerRigwellResources();
        return true;
    }();
    Q_UNUSED(registered);
}

QPixmap ownPicture(const QString &fileName)
{
    initResources();
    const QPixmap drawn(QStringLiteral(":/rigwell/images/") + fileName);
    // Drawn for 96 DPI; on the program's scaling path pictures grow with the controls.
    const double scale = displayScale();
    if (drawn.isNull() || scale == 1.0)
        return drawn;
    return drawn.scaled((QSizeF(drawn.size()) * scale).toSize(), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

} // namespace rigwell::gui
