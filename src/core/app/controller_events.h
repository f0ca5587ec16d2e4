#pragma once

#include "core/app/display_scale.h"
#include "core/app/slot_picture.h"

#include <QObject>
#include <QString>

namespace rigwell {
class CoreContext;
}

namespace rigwell::app {

// What any link, file loader or flow asks the main window to show on controls that belong to no
// single link: the slot buttons, the controller caption, the freeze state, the monitoring
// controls, the AI offsets, the communication mode and the slot choice. One object on the
// CoreContext; each signal is connected once, by the class that owns its controls. Every signal
// is emitted on the UI thread, directly from the handler that causes it.
class ControllerEvents : public QObject
{
    Q_OBJECT
public:
    explicit ControllerEvents(QObject *parent = nullptr) : QObject(parent) {}

signals:
    // Slot button `slot` (optSlot) gets `picture` and its Tag (the module name).
    void slotButtonChanged(int slot, rigwell::app::SlotPicture picture, const QString &tag);
    // Slot buttons 0 to totalSlot - 1 shown, the rest hidden; img3431 for 1 and 4 slots,
    // img3831 for 8.
    void slotButtonsShown(int totalSlot);
    // Slot button `slot` switched on, which shows its module's page (optSlot_Click).
    void slotChosen(int slot);
    // The controller frame's caption (fmeController).
    void controllerCaptionShown(const QString &caption);
    // Freeze flag: frozen hides cmdRefresh_3500E, lbRefresh_3500E, cmdMoreInfo_IO_Match_3500E
    // and enables monitoring; not frozen shows them, unchecks mnuTimerEnable and disables
    // monitoring.
    void freezeStateShown(bool frozen);
    // EnableMonitorUI: the Monitor, Log and Trend controls offered or not.
    void monitorUiEnabled(bool enabled);
    // updownAIO_Offset(channel) of the analog page (current slot).
    void aiOffsetShown(int channel, int value);
    // The display scale chosen: the Scale menu's check marks and the Scale button's picture.
    void displayScaleShown(rigwell::app::DisplayScale scale, int picture);
    // The display scale's header of the Value column of the AI and AO tables.
    void valueHeaderShown(const QString &header);
    // The display scale's captions of the AO power-on and safe values (labAOPowerOn1/2,
    // labAOSafe1/2 of the analog page).
    void aoValueCaptionsShown(const QString &powerOn, const QString &safe);
    // Mode box `txtCommunicationMode`: the mode key, its language text (empty: the box keeps
    // its text) and the tool tip (the loaded file's path in off-line file mode).
    void communicationModeShown(const QString &key, const QString &text, const QString &toolTip);
};

// The language key (section "Controller") of the mode box's text for a mode key; empty for a key
// without one.
QString modeBoxTextKey(const QString &modeKey);

// Puts `key` into the mode (ControllerState::CommunicationMode) and announces it. `file` is the
// loaded settings file in off-line file mode (kept and shown as the tool tip); other modes keep
// no file.
void setCommunicationMode(CoreContext &core, const QString &key, const QString &file = QString());

} // namespace rigwell::app
