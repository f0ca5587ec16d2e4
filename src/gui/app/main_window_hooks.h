#pragma once

#include <QString>

#include <functional>

class QDialog;

namespace rigwell {
class CoreContext;
}

namespace rigwell::gui {

// The operations of later subsystems that the frame's menus, toolbar and load call. Each starts
// as a stand-in that writes "<name> is not available yet." to the status box; the subsystem that
// implements an operation replaces its entry (MainWindow::hooks()).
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
    PathAction LoadProjectFile;
    PathAction LoadProjectCOMSettings;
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
    // Closes the serial link and puts the window off line.
    Action CloseMBRTUConnection;
    // Disconnect of the serial link: its last mailbox command, then the close (empty: the close
    // alone).
    Action DisconnectMBRTU;

    // Address map and slot panel.
    Action RebuildAddressMapping;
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

    // The stand-ins: status lines through `ctx`, QCoreApplication::exit for endProgram and
    // QDialog::exec for runModal.
    static MainWindowHooks standIns(CoreContext &ctx);
};

} // namespace rigwell::gui
