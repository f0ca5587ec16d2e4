#include "core/state/state_replacement.h"

#include <QStringList>

namespace rigwell::state {

void beginConnect(SessionState &session, const std::optional<platform::IpAddress> &address)
{
    // A Connect that replaces one that never got its answer keeps the mode shown before both.
    if (session.ConnectPending) {
        session.ConnectPending->address = address;
        return;
    }
    session.ConnectPending = PendingConnect{address, session.CommunicationMode, session.CommunicationModeFile};
}

bool takeAnswer(ControllerState &s, SessionState &session, bool *droppedPicks)
{
    if (!session.ConnectPending)
        return false;
    const std::optional<platform::IpAddress> address = session.ConnectPending->address;
    session.ConnectPending.reset();
    // Another controller: nothing of the file or controller shown before may pass as its own
    // (no version gate, alias, slot, whitelist or port); what it does not report stays empty.
    s = ControllerState{};
    s.ConnectedAddress = address;
    s.Unread = QStringList{kReadOutNotEnded};
    if (droppedPicks)
        *droppedPicks = session.Edits.any();
    session.Edits.clear();
    // The file saved or loaded for the state before is not this controller's.
    session.ShownFrom = SessionState::Source::Controller;
    session.DefaultSettingsFile = session.KindSettingsFile;
    return true;
}

QList<int> dropPicksOfOtherModules(const ControllerState &s, PageEdits &edits)
{
    QList<int> dropped;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (edits.hasSlot(slot) && edits.Module[std::size_t(slot)] != s.ModuleName[std::size_t(slot)]) {
            edits.clearSlot(slot);
            dropped << slot;
        }
    }
    return dropped;
}

QString droppedPicksLine(const QList<int> &slotList, const QString &why)
{
    if (slotList.isEmpty())
        return QString();
    QStringList names;
    for (int slot : slotList)
        names << QString::number(slot);
    return QStringLiteral(" The unsent edits of slot %1 were dropped: %2.")
        .arg(names.join(QStringLiteral(", ")), why);
}

QString unreadRefusal(const ControllerState &s)
{
    if (!s.Unread.isEmpty())
        return QStringLiteral("the controller's read-out ended part-way, and a save would write values it did not "
                              "read as the controller's. Not read: %1. Connect again to read it whole; "
                              "nothing was written")
            .arg(s.Unread.join(QStringLiteral("; ")));
    if (const QStringList lost = s.lostNames(); !lost.isEmpty())
        return QStringLiteral("a read or a write's read-back got no whole answer, and a save would write values the "
                              "controller did not report as its own. Not known: %1. Refresh or connect again to "
                              "read them; nothing was written")
            .arg(lost.join(QStringLiteral("; ")));
    return QString();
}

} // namespace rigwell::state
