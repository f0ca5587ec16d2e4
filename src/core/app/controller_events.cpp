#include "core/app/controller_events.h"

#include "core/app/core_context.h"

namespace rigwell::app {

QString modeBoxTextKey(const QString &modeKey)
{
    if (modeKey.isEmpty())
        return QStringLiteral("CommunicationMode");
    if (modeKey == state::kModeOnlineEthernet)
        return QStringLiteral("OnlineModeEthernet");
    if (modeKey == state::kModeOffline)
        return QStringLiteral("OfflineMode");
    if (modeKey == state::kModeOnlineCom)
        return QStringLiteral("OnlineModeCom");
    if (modeKey == state::kModeOfflineFile)
        return QStringLiteral("OfflineModeFile");
    return {};
}

void setCommunicationMode(CoreContext &core, const QString &key, const QString &file)
{
    const QString shownFile = key == state::kModeOfflineFile ? file : QString();
    core.state.CommunicationMode = key;
    core.state.CommunicationModeFile = shownFile;
    const QString textKey = modeBoxTextKey(key);
    const QString text = textKey.isEmpty() ? QString()
                                           : core.Lng_Getkey(QStringLiteral("Controller"), textKey);
    emit core.events.communicationModeShown(key, text, shownFile);
}

} // namespace rigwell::app
