/*
 * Turns toolbar button keys and drop-down entry keys into actions. Each public click entry calls a
 * private dispatcher inside a try block, so a std::exception thrown by any action becomes a plain
 * prompt and does not leave the handler. Most actions are std::function entries of
 * MainWindowHooks, called through run. The scale keys go to DisplayScaleHandler. Recovery, saving
 * the default file, the manuals and the companion programs use the CoreContext's state, session,
 * paths and platform services. A key that matches no branch does nothing.
 */
#include "gui/app/frame_commands.h"

#include "core/app/core_context.h"
#include "core/app/load_default.h"
#include "gui/app/display_scale_handler.h"
#include "gui/app/main_window_hooks.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace rigwell::gui {

namespace {
// An entry no subsystem filled does nothing.
void run(const std::function<void()> &action)
{
    // Calling an empty std::function would throw std::bad_function_call, which the click entries
    // would then report; the check skips it quietly instead.
    if (action)
        action();
}
} // namespace

// Only references are kept, so the context, hooks and scale handler must outlive this object.
FrameCommands::FrameCommands(CoreContext &ctx, MainWindowHooks &hooks, DisplayScaleHandler &scale)
    : m_ctx(ctx), m_hooks(hooks), m_scale(scale)
{
}

void FrameCommands::Toolbar_ButtonClick(const QString &key)
{
    try {
        buttonClick(key);
    } catch (const std::exception &e) {
        // The description follows the prefix directly, so an exception saying "boom" shows as
        // "Toolbar click:boom".
        m_ctx.platform.prompter.plain(QStringLiteral("Toolbar click:") + QString::fromUtf8(e.what()));
    }
}

void FrameCommands::Toolbar_ButtonMenuClick(const QString &key)
{
    try {
        buttonMenuClick(key);
    } catch (const std::exception &e) {
        m_ctx.platform.prompter.plain(QStringLiteral("Toolbar menu click:")
                                      + QString::fromUtf8(e.what()));
    }
}

// Keys are compared exactly and case-sensitively against the keys MainToolbar gives its buttons.
// The Monitor button calls the same hook as the menu's Monitor > Enable item, and the Help button
// always opens the English manual.
void FrameCommands::buttonClick(const QString &key)
{
    if (key == QLatin1String("Recover"))
        Recover();
    else if (key == QLatin1String("Load"))
        run(m_hooks.mnuFileLoad_Click);
    else if (key == QLatin1String("Save"))
        run(m_hooks.mnuFileSave_Click);
    else if (key == QLatin1String("Help"))
        openManual(Manual::English);
    else if (key == QLatin1String("Trend"))
        run(m_hooks.mnuScope_Click);
    else if (key == QLatin1String("Monitor"))
        run(m_hooks.mnuTimerEnable_Click);
    else if (key == QLatin1String("Log"))
        run(m_hooks.mnuDatalogStart_Click);
    else if (key == QLatin1String("Scale"))
        m_scale.step();
    else if (key == QLatin1String("Exit"))
        run(m_hooks.endProgram);
}

// Keys here are the data of MainToolbar's drop-down entries. LoadFile reuses the Load button's
// hook, while SaveFile goes to the Save As hook rather than the plain Save hook.
void FrameCommands::buttonMenuClick(const QString &key)
{
    if (key == QLatin1String("LoadDefault"))
        LoadDefault();
    else if (key == QLatin1String("LoadFile"))
        run(m_hooks.mnuFileLoad_Click);
    else if (key == QLatin1String("SaveDefault"))
        SaveDefault();
    else if (key == QLatin1String("SaveFile"))
        run(m_hooks.mnuFileSaveAs_Click);
    else if (key == QLatin1String("MonitorEnable"))
        run(m_hooks.mnuTimerEnable_Click);
    else if (key == QLatin1String("MonitorTimeInterval"))
        run(m_hooks.mnuTimerInterval_Click);
    else if (key == QLatin1String("OpenLog"))
        run(m_hooks.mnuDatalogOpen_Click);
    else if (key == QLatin1String("SubScaleVal"))
        m_scale.choose(app::DisplayScale::Value);
    else if (key == QLatin1String("SubScaleDec"))
        m_scale.choose(app::DisplayScale::Decimal);
    else if (key == QLatin1String("SubScaleHex"))
        m_scale.choose(app::DisplayScale::Hexadecimal);
    else if (key == QLatin1String("Help_English"))
        openManual(Manual::English);
    else if (key == QLatin1String("Help_Chinese_Big5"))
        openManual(Manual::Chinese);
    // "Help_Chinese_GB32" has no action.
}

void FrameCommands::Recover()
{
    // Recovery runs only when the connected I/O library reports at least kIoRecovery; the hook
    // then does all the work.
    if (m_ctx.state.IOLibVersionNum >= state::version::kIoRecovery) {
        run(m_hooks.RecoverFromFile);
        return;
    }
    // Below that version, the warning is two language-file texts from the Message section, joined
    // by one space.
    const QString section = QStringLiteral("Message");
    m_ctx.platform.prompter.message(
        platform::MessageIcon::Warning, QString(),
        m_ctx.Lng_Getkey(section, QStringLiteral("Please_Update_The_Modbus_Firmware_To_Ver173_Or_Later"))
            + QStringLiteral(" ")
            + m_ctx.Lng_Getkey(section, QStringLiteral("Search_The_Firmware_On_NORVEL_Website")),
        platform::MessageButtons::Ok);
}

void FrameCommands::LoadDefault()
{
    // The loader reads and checks the file before the link is closed.
    app::LoadDefault(m_ctx);
}

void FrameCommands::SaveDefault()
{
    // A refusal from the file-action check ends the command before the path is looked at. An empty
    // default path also ends it, with no status text.
    if (app::fileActionRefused(m_ctx, app::file_action::kSaveDefault))
        return;
    const QString path = m_ctx.session.DefaultSettingsFile;
    if (path.isEmpty())
        return;
    // mkpath also returns true when the folder already exists, so only a real failure to create it
    // is reported.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_ctx.reportStatus(QStringLiteral(" Cannot create the folder ") + folder);
        return;
    }
    // What LoadDefault reads back, written once: a failure leaves the old file.
    // Without a settings file subsystem nothing was attempted, so nothing failed.
    if (m_hooks.SaveSettingsFile && !m_hooks.SaveSettingsFile(path))
        m_ctx.reportStatus(QStringLiteral(" Cannot write the default settings file ") + path);
}

void FrameCommands::openManual(Manual manual)
{
    // Any value other than English selects the Chinese file. The name is resolved through the
    // context's paths before it is opened.
    const char *name = manual == Manual::English ? kEnglishManual : kChineseManual;
    // A missing manual or viewer shows nothing.
    m_ctx.platform.documents.openDocument(m_ctx.paths.resolve(QLatin1String(name)));
}

void FrameCommands::startCompanion(const char *name, const char *failureText)
{
    // A true return means the program was started and nothing is shown. Otherwise failureText is
    // followed directly by the generic sentence, e.g. "Finderly Utility can't open.The program
    // Finderly could not be started."
    if (m_ctx.platform.programs.startCompanion(QLatin1String(name)))
        return;
    m_ctx.platform.prompter.plain(QLatin1String(failureText)
                                  + QStringLiteral("The program %1 could not be started.")
                                        .arg(QLatin1String(name)));
}

void FrameCommands::mnuClientTools_ModbusTCP_Click()
{
    startCompanion("TcpProbe", "Modbus/TCP Client can't open.");
}

void FrameCommands::mnuClientTools_ModbusRTU_Click()
{
    startCompanion("RtuProbe", "Modbus/RTU Client can't open.");
}

void FrameCommands::mnuClientTools_UDPSearch_Click()
{
    startCompanion("Finderly", "Finderly Utility can't open.");
}

} // namespace rigwell::gui
