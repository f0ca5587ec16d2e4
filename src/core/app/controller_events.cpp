/*
 * Sets the communication mode and the library version text, storing each in the session and
 * announcing it through core.events. showOffline emits the off-line control states, drops on-line
 * picks and ends with these two setters.
 */
#include "core/app/controller_events.h"

#include "core/app/core_context.h"
#include "core/state/state_replacement.h"

namespace rigwell::app {

QString modeBoxTextKey(const QString &modeKey)
{
    // An empty key maps to "CommunicationMode". Any unlisted key returns empty, which leads
    // setCommunicationMode to announce an empty text.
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
    // The file is kept only in off-line file mode. For example, kModeOnlineCom with a file stores
    // and shows no file.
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
    // The picks of an on-line session end with it; a file's picks stay with the file.
    if (core.session.Online != 0 && core.session.Edits.any()) {
        QList<int> slotList;
        for (int slot = 0; slot < state::kSlotCount; ++slot)
            if (core.session.Edits.hasSlot(slot))
                slotList << slot;
        core.session.Edits.clear();
        for (int slot : slotList)
            emit e.rangeEditsEnded(slot);
        core.reportStatus(state::droppedPicksLine(slotList, QStringLiteral("the link to the controller ended before "
                                                                        "they were set")));
    }
    // Online is reset only after the check above has read it.
    core.session.Online = 0;
    // A Connect that got no answer leaves the file it was started from shown as a file.
    const std::optional<state::PendingConnect> pending = std::exchange(core.session.ConnectPending, std::nullopt);
    if (pending && pending->mode == state::kModeOfflineFile) {
        setCommunicationMode(core, pending->mode, pending->modeFile);
        showModbusLibVersion(core, core.state.ModbusLibVersion);
    } else {
        setCommunicationMode(core, state::kModeOffline);
        showModbusLibVersion(core, QString());
    }
    // The busy pointer is turned off last, after the mode and the version have been shown.
    emit e.hourglass(false);
}

} // namespace rigwell::app
