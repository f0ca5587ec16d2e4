#include "core/app/core_context.h"

namespace rigwell {

CoreContext::CoreContext(const QString &programFolder, const Platform &platformServices)
    : paths(programFolder), platform(platformServices), language(paths, iniConfig)
{
    iniConfig.setFileName(paths.resolve(QStringLiteral("config.ini")));
}

void CoreContext::reportStatus(const QString &message)
{
    status.setText(platform.clock.timeOfDayText() + message);
}

} // namespace rigwell
