#include "gui/files/recovery_view.h"

#include "core/app/core_context.h"
#include "core/files/recovery.h"
#include "gui/app/main_window.h"
#include "gui/widgets/match_windows.h"

namespace rigwell::gui {

RecoveryView::RecoveryView(files::Recovery &recovery, MainWindow &window, QObject *parent)
    : QObject(parent), m_recovery(recovery), m_window(window)
{
    MainWindowHooks &hooks = m_window.hooks();
    hooks.RecoverFromFile = [this] { m_recovery.RecoverFromFile(); };
    // The window's hooks are read when the recovery ends: subsystems may replace them meanwhile.
    m_recovery.hooks().optSlot_Click = [this](int slot) {
        if (m_window.hooks().optSlot_Click)
            m_window.hooks().optSlot_Click(slot);
    };

    connect(&m_recovery, &files::Recovery::progressShown, this, [this] {
        // A window still open from an earlier recovery starts this one empty too.
        showProgress()->startRun();
        m_progress->raise();
    });
    connect(&m_recovery, &files::Recovery::progressLine, this, [this](int line, const QString &text) {
        // A window the user closed meanwhile is loaded again, with empty lines.
        showProgress()->PrintInfo(line, text);
    });
    connect(&m_recovery, &files::Recovery::modulesDiffer, this, [this] {
        frmMoreInfo_Config_Match_3500E match(m_window.context(), m_recovery.ConfigModuleName(), &m_window);
        if (m_window.hooks().runModal)
            m_window.hooks().runModal(match);
    });
}

frmMoreInfo_Recovery *RecoveryView::showProgress()
{
    if (!m_progress)
        m_progress = new frmMoreInfo_Recovery(&m_window);
    if (!m_progress->isVisible())
        m_progress->show();
    return m_progress;
}

} // namespace rigwell::gui
