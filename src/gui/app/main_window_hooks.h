#pragma once

#include <QString>

#include <functional>

class QDialog;

namespace rigwell::gui {

// What the frame's menus and toolbar ask of the subsystems behind the window, and the window's own
// questions (a modal run, the end of the program). The subsystem that implements an entry fills
// it once (MainWindow::hooks()); an empty entry does nothing. Core asks core through
// CoreContext::operations, never through these.
struct MainWindowHooks
{
    using Action = std::function<void()>;
    using PathAction = std::function<void(const QString &)>;
    // True when the file was written; a failure is reported by the caller.
    using PathWrite = std::function<bool(const QString &)>;

    // Settings files, recovery and data log.
    Action mnuFileLoad_Click;
    Action mnuFileSave_Click;
    Action mnuFileSaveAs_Click;
    Action RecoverFromFile;
    // The whole settings file of the controller kind, written once (the default save).
    PathWrite SaveSettingsFile;
    Action mnuDatalogFile_Click;
    Action mnuDatalogStart_Click;
    Action mnuDatalogOpen_Click;
    // Ends data logging with Stop's steps when it runs; EnableMonitorUI calls it as it clears
    // the Log entry's check mark.
    Action stopDataLog;

    // Monitoring and trend.
    Action mnuTimerEnable_Click;
    Action mnuTimerInterval_Click;
    Action mnuClearTagDescription_Click;
    Action mnuScope_Click;     // shows frmScope, not modal
    // The hidden Help items TestOutput, TestTimer and TestStop.
    Action mnuTest_Click;
    Action mnuTestAll_Click;
    Action mnuTestStop_Click;

    // Maintenance: shows frmUpdateFirmware, modal.
    Action mnuUpdateFirmware_Click;

    // Controller link.
    Action cmdConnect_Click;
    Action cmdDisconnect_Click;
    std::function<bool()> isLinkOpen; // a controller link is open (connected or connecting)

    // Slot panel.
    std::function<void(int)> optSlot_Click;     // builds the page of a slot again
    std::function<void(int)> selectSlotButton;  // switches a slot button on (shows its page)

    // Serial link: opens the RTU link to the station the search chose, with the settings the
    // search gave the main master `mbRTU`. Returns the reason when the open failed on an error
    // (the search reports it), else "".
    using OpenLink = std::function<QString(int netId)>;
    OpenLink OpenMBRTUConnection;

    // Ends the process at once, saving nothing.
    Action endProgram;
    // Shows a dialog modally and returns when it is closed (tests answer it without blocking).
    std::function<void(QDialog &)> runModal;

    // The window's own entries: QCoreApplication::exit for endProgram, QDialog::exec for
    // runModal, no link open; the rest empty.
    static MainWindowHooks defaults();
};

} // namespace rigwell::gui
