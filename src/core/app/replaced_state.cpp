/*
 * Redraws the window after the controller state was replaced whole, from that state as it now
 * stands. When picks or edits were dropped, it ends the range edits of every slot and appends a
 * line saying why to the status box. showEndedState first goes off-line and clears the library
 * version. repeatDroppedEdits writes the Connect line again after the read-out has overwritten the
 * status box.
 */
#include "core/app/replaced_state.h"

#include "core/app/core_context.h"

namespace rigwell::app {

namespace {

void drawReplaced(CoreContext &core)
{
    ControllerEvents &e = core.events;
    const state::ControllerState &s = core.state;
    // Everything the picture before filled is drawn from the state as it is now: what the
    // read-out has not read yet shows empty, never a value of the file or controller before.
    emit e.aliasShown(s.ControllerAlias);
    emit e.controllerCaptionShown(s.ControllerCaption);
    // Every slot button loses its picture; the read-out sets the pictures again as it reads
    // modules.
    for (int slot = 0; slot < state::kMaxSlots; ++slot)
        emit e.slotButtonChanged(slot, SlotPicture::None, QString());
    emit e.configTextButtonVisible(false);
    emit e.watchdogButtonEnabled(false);
    emit e.ipFilterButtonVisible(false);
    for (int row = 0; row < state::kIpFilterRows; ++row)
        emit e.ipFilterRowShown(row, s.ipFilterRow(row));
    emit e.comPortSettingButtonEnabled(false);
    emit e.comPortListShown({}, {}, -1);
    // The mapping view is redrawn through the operations before stateReplaced is announced, so
    // listeners see the new mapping.
    core.operations.ShowReplacedMapping();
    emit e.stateReplaced();
}

QString droppedEditsLine(const QString &why)
{
    return QStringLiteral(" The unsaved edits of the file shown were dropped: %1.").arg(why);
}

const QString kAnotherControllerAnswered = QStringLiteral("another controller answered the Connect");

void endEdits(CoreContext &core, const QString &why)
{
    for (int slot = 0; slot < state::kSlotCount; ++slot)
        emit core.events.rangeEditsEnded(slot);
    core.reportStatus(droppedEditsLine(why));
}

} // namespace

void showReplacedState(CoreContext &core, bool droppedPicks)
{
    drawReplaced(core);
    if (droppedPicks)
        endEdits(core, kAnotherControllerAnswered);
}

void showEndedState(CoreContext &core, bool droppedEdits)
{
    setCommunicationMode(core, state::kModeOffline);
    showModbusLibVersion(core, QString());
    drawReplaced(core);
    if (droppedEdits)
        endEdits(core, QStringLiteral("another controller kind was chosen"));
}

void repeatDroppedEdits(CoreContext &core)
{
    const QString line = droppedEditsLine(kAnotherControllerAnswered);
    // Comparing the end of the status text keeps repeated calls from stacking the same line twice.
    if (!core.status.text().endsWith(line))
        core.addToStatus(line);
}

} // namespace rigwell::app
