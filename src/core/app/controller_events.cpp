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
    core.session.CommunicationMode = key;
    core.session.CommunicationModeFile = shownFile;
    const QString textKey = modeBoxTextKey(key);
    const QString text = textKey.isEmpty() ? QString()
                                           : core.Lng_Getkey(QStringLiteral("Controller"), textKey);
    emit core.events.communicationModeShown(key, text, shownFile);
}

void showModbusLibVersion(CoreContext &core, const QString &text)
{
    core.session.ModbusLibVersionText = text;
    emit core.events.modbusLibVersionShown(text);
}

void showOffline(CoreContext &core, bool connectOffered)
{
    ControllerEvents &e = core.events;
    emit e.disconnectEnabled(false);
    emit e.connectEnabled(connectOffered);
    emit e.aliasButtonVisible(false);
    emit e.restoreEnabled(false);
    emit e.settingsWriteEnabled(false);
    emit e.windowMenusEnabled(true);
    emit e.scopeUnloadRequested();
    emit e.monitorUiEnabled(false);
    core.session.Online = 0;
    setCommunicationMode(core, state::kModeOffline);
    showModbusLibVersion(core, QString());
    emit e.hourglass(false);
}

} // namespace rigwell::app
