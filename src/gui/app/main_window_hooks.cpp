/*
 * Builds a MainWindowHooks set in which each operation not yet available only reports its name
 * through the status box's reportNotAvailable. The path and write variants wrap that same report
 * and ignore their argument; the write one always returns true. The link check, page selection,
 * program exit and modal run get working or silent behaviour instead. Every reporting hook holds a
 * reference to the context, so the context must outlive the hooks.
 */
#include "gui/app/main_window_hooks.h"

#include "core/app/core_context.h"

#include <QCoreApplication>
#include <QDialog>

namespace rigwell::gui {

namespace {
MainWindowHooks::Action notYet(CoreContext &ctx, const char *name)
{
    // The context is captured by reference and the name as a pointer, so both must outlive the
    // hook.
    return [&ctx, name] { ctx.status.reportNotAvailable(QLatin1String(name)); };
}

MainWindowHooks::PathAction notYetPath(CoreContext &ctx, const char *name)
{
    // The path is ignored, and only the name is reported.
    return [action = notYet(ctx, name)](const QString &) { action(); };
}

MainWindowHooks::PathWrite notYetWrite(CoreContext &ctx, const char *name)
{
    // Nothing was attempted, so nothing failed.
    return [action = notYet(ctx, name)](const QString &) {
        action();
        // The write is reported as succeeded.
        return true;
    };
}
} // namespace

MainWindowHooks MainWindowHooks::standIns(CoreContext &ctx)
{
    MainWindowHooks h;
    h.mnuFileLoad_Click = notYet(ctx, "mnuFileLoad_Click");
    h.mnuFileSave_Click = notYet(ctx, "mnuFileSave_Click");
    h.mnuFileSaveAs_Click = notYet(ctx, "mnuFileSaveAs_Click");
    h.RecoverFromFile = notYet(ctx, "RecoverFromFile");
    h.LoadProjectFile = notYetPath(ctx, "LoadProjectFile");
    h.LoadProjectCOMSettings = notYetPath(ctx, "LoadProjectCOMSettings");
    h.SaveSettingsFile = notYetWrite(ctx, "SaveSettingsFile");
    h.mnuDatalogFile_Click = notYet(ctx, "mnuDatalogFile_Click");
    h.mnuDatalogStart_Click = notYet(ctx, "mnuDatalogStart_Click");
    h.mnuDatalogOpen_Click = notYet(ctx, "mnuDatalogOpen_Click");
    h.stopDataLog = [] {}; // nothing logs before the data log is plugged in
    h.mnuTimerEnable_Click = notYet(ctx, "mnuTimerEnable_Click");
    h.mnuTimerInterval_Click = notYet(ctx, "mnuTimerInterval_Click");
    h.mnuClearTagDescription_Click = notYet(ctx, "mnuClearTagDescription_Click");
    h.mnuScope_Click = notYet(ctx, "frmScope");
    h.mnuTest_Click = notYet(ctx, "mnuTest_Click");
    h.mnuTestAll_Click = notYet(ctx, "mnuTestAll_Click");
    h.mnuTestStop_Click = notYet(ctx, "mnuTestStop_Click");
    h.mnuUpdateFirmware_Click = notYet(ctx, "frmUpdateFirmware");
    h.cmdConnect_Click = notYet(ctx, "cmdConnect_Click");
    h.cmdDisconnect_Click = notYet(ctx, "cmdDisconnect_Click");
    // No link is ever open here, so switchControllerKind never calls the disconnect hook.
    h.isLinkOpen = [] { return false; };
    h.CloseMBRTUConnection = notYet(ctx, "CloseMBRTUConnection");
    h.RebuildAddressMapping = notYet(ctx, "RebuildAddressMapping");
    // Page building runs at every start and scale change; the main window points it at its slot
    // panel, so the stand-in only serves a window built without one and says nothing.
    h.optSlot_Click = [](int) {};
    // This hook is left empty, so MainWindow::selectSlotButton falls back to optSlot_Click.
    h.selectSlotButton = {};
    h.OpenMBRTUConnection = [&ctx](int) {
        ctx.status.reportNotAvailable(QStringLiteral("OpenMBRTUConnection"));
        // An empty string is returned after the report.
        return QString();
    };
    // This leaves the application's event loop with code 0.
    h.endProgram = [] { QCoreApplication::exit(0); };
    // exec blocks until the dialog is closed.
    h.runModal = [](QDialog &dialog) { dialog.exec(); };
    return h;
}

} // namespace rigwell::gui
