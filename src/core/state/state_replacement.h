#pragma once

#include "core/state/controller_state.h"

#include <QList>
#include <QString>

#include <optional>

namespace rigwell::state {

// What a read-out that has begun and not ended has not read yet: its whole picture.
inline const QString kReadOutNotEnded = QStringLiteral("the controller's read-out, which did not end");
// How an item of Unread names where a cut read-out stopped: "everything from <step> on".
inline const QString kUnreadFrom = QStringLiteral("everything from ");
// What a read-out of the console alone (a Refresh) leaves unread of a read-out cut before it:
// the settings only the settings link reads, until it has read them.
inline const QString kUnreadPortSettings = QStringLiteral("the system and COM port settings (port 502)");

// A Connect replaces the shown state only once its controller has answered: until then the
// file or controller shown stays, in the window and in the next save.
//
//     beginConnect(session, address);           // Connect
//     if (takeAnswer(writer, session)) ...      // the first reply, before it is stored
//     session.ConnectPending.reset();           // nothing answered: the mode shown before
//                                               // comes back (app::showOffline)
void beginConnect(SessionState &session, const std::optional<platform::IpAddress> &address);
// The controller answered the pending Connect: the state is emptied for it (named by the
// Connect's address, marked unread until its read-out ends) and the picks of the picture it
// replaces end. True when it did so; false when no Connect was pending. `droppedPicks` tells
// whether picks were dropped.
bool takeAnswer(ControllerState &s, SessionState &session, bool *droppedPicks = nullptr);

// The slots whose picks were made on another module than the one the state holds there now;
// their picks are dropped.
QList<int> dropPicksOfOtherModules(const ControllerState &s, PageEdits &edits);
// The status line that says picks were dropped and why; "" for no slot.
QString droppedPicksLine(const QList<int> &slotList, const QString &why);

// The refusal of a save of a state that a read-out left part-way or that holds unknown values
// (naming them); "" when the state is whole.
QString unreadRefusal(const ControllerState &s);

} // namespace rigwell::state
