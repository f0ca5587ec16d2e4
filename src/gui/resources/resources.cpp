#include "gui/resources/resources.h"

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
    return QPixmap(QStringLiteral(":/rigwell/images/") + fileName);
}

} // namespace rigwell::gui
